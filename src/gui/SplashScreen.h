#pragma once
// The splash window: fades in, shows the splash bitmap, fades out, and
// then hands over to whatever comes next. Hidden, not destroyed, at the end.

#include <QLabel>
#include <QWidget>

#include <functional>

class QVariantAnimation;

class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(const QString &bitmapPath, QWidget *parent = nullptr);

    QLabel *imageLabel = nullptr;

    // Length of each fade in milliseconds (0: no fades, everything at once).
    static int fadeMilliseconds;

    // Fades in, loads the bitmap, fades out and hides; then calls done.
    // Returns at once; with no fades, done has run when it returns.
    void play(std::function<void()> done);

private:
    void fade(double from, double to, std::function<void()> then);
    void loadBitmap();

    QString m_bitmapPath;
    QVariantAnimation *m_fade = nullptr;
};
