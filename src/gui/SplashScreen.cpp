/*
 * Shows a frameless, always-on-top window centred on the primary screen and drives it through two
 * opacity animations. play starts the fade-in, and the end of the fade-in loads the bitmap and
 * starts the fade-out. The end of the fade-out hides the window and calls the caller's callback. A
 * failed bitmap load reports an error, but the sequence still runs to its end.
 */
#include "gui/SplashScreen.h"

#include "gui/ZendrelApplication.h"

#include <QBitmap>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QVariantAnimation>

// Shared by every splash window; zero or less makes fade run its continuation synchronously.
int SplashScreen::fadeMilliseconds = 1000;

SplashScreen::SplashScreen(const QString &bitmapPath, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_bitmapPath(bitmapPath)
{
    setObjectName(QStringLiteral("splashScreen"));
    setFixedSize(420, 300);
    imageLabel = new QLabel(this);
    imageLabel->setObjectName(QStringLiteral("imageLabel"));
    // The label fills the whole fixed 420 by 300 window, so the bitmap lines up with the mask set
    // on the window.
    imageLabel->setGeometry(0, 0, 420, 300);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void SplashScreen::fade(double from, double to, std::function<void()> then)
{
    setWindowOpacity(from);
    // With no animation, the end opacity is set and the continuation runs before fade returns.
    if (fadeMilliseconds <= 0) {
        setWindowOpacity(to);
        then();
        return;
    }
    delete m_fade;
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(from);
    m_fade->setEndValue(to);
    m_fade->setDuration(fadeMilliseconds);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setWindowOpacity(value.toDouble()); });
    connect(m_fade, &QVariantAnimation::finished, this, std::move(then));
    m_fade->start();
}

void SplashScreen::play(std::function<void()> done)
{
    show();
    // The bitmap is loaded only after the fade-in, so it is seen while the
    // window fades out.
    fade(0.0, 1.0, [this, done] {
        update();
        activateWindow();
        loadBitmap();
        repaint();
        // Starts from the opacity actually reached rather than from 1.0.
        fade(windowOpacity(), 0.0, [this, done] {
            hide();
            done();
        });
    });
}

void SplashScreen::loadBitmap()
{
    QFile file(m_bitmapPath);
    QString reason;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        QImageReader reader(&file);
        const QImage image = reader.read();
        if (image.isNull()) {
            reason = reader.errorString();
        } else {
            QPixmap pixmap = QPixmap::fromImage(image);
            imageLabel->setPixmap(pixmap);
            // Grey 128/128/128 is transparent.
            setMask(pixmap.createMaskFromColor(QColor(128, 128, 128), Qt::MaskInColor));
            return;
        }
    }
    // Reached on either failure, with the file's or the reader's reason; play still fades the
    // window out afterwards.
    ZendrelApplication::showError(QStringLiteral("Cannot open file \"%1\". %2").arg(m_bitmapPath, reason));
}
