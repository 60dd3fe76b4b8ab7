/*
 * Application object that wraps every event dispatch in notify(). Errors raised by handlers are
 * routed to showError(), which calls a registered sink if there is one and otherwise opens a
 * critical message box. After a dialog is shown, resized or retitled, fitTitle() widens it so the
 * desktop's title bar has room for its title. The title, the error sink and the Qt translator live
 * in function-local statics, which static members share without needing an instance.
 */
#include "gui/ZendrelApplication.h"

#include "engine/program/Errors.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTranslator>

namespace {
QString &titleText()
{
    // A function-local static, so the title exists before any application object and is shared by
    // title(), setTitle() and showError().
    static QString t = QStringLiteral("Zendrel");
    return t;
}

// Room a title bar takes besides the title: the window icon and up to three
// buttons with their margins.
constexpr int TitleBarButtons = 120;
} // namespace

ZendrelApplication::ZendrelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Zendrel"));
    setQuitOnLastWindowClosed(true);
    setFont(defaultFont());
}

bool ZendrelApplication::notify(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A dialog may be gone once the event has been handled.
    QPointer<QDialog> dialog;
    // Only these three events can change a dialog's size or title, so every other event skips the
    // cast.
    if ((type == QEvent::Show || type == QEvent::Resize || type == QEvent::WindowTitleChange) && receiver->isWidgetType())
        dialog = qobject_cast<QDialog *>(receiver);
    try {
        // Both the event and the title fitting run inside the try, so an error raised by either
        // reaches the handlers below.
        const bool handled = QApplication::notify(receiver, event);
        // After the dialog's own sizing: a message box sizes itself as it
        // shows and whenever its contents change.
        if (dialog && dialog->isWindow() && dialog->isVisible())
            fitTitle(dialog);
        return handled;
    } catch (const ZError &e) {
        showError(e.message());
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
    }
    // Reached only after an error has been shown, and reports the event as unhandled.
    return false;
}

QString ZendrelApplication::title()
{
    return titleText();
}

void ZendrelApplication::setTitle(const QString &title)
{
    titleText() = title;
    setApplicationDisplayName(title);
}

std::function<void(const QString &)> &ZendrelApplication::errorSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

void ZendrelApplication::showError(const QString &text)
{
    // With a sink set, no box is opened, so no nested modal loop runs.
    if (errorSink()) {
        errorSink()(text);
        return;
    }
    // Parented to the active window so the box appears over it; exec() blocks in a nested event
    // loop until OK is pressed.
    QMessageBox box(QMessageBox::Critical, titleText(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

QFont ZendrelApplication::defaultFont()
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(11);
    return font;
}

QTranslator *&ZendrelApplication::qtTranslator()
{
    static QTranslator *translator = nullptr;
    return translator;
}

bool ZendrelApplication::loadQtTranslations(const QString &locale)
{
    // The previous translator is removed and deleted first, so at most one is installed. A failed
    // load below therefore leaves Qt's English texts rather than the old language.
    if (QTranslator *old = qtTranslator()) {
        removeTranslator(old);
        delete old;
        qtTranslator() = nullptr;
    }
    if (locale.isEmpty())
        return true;
    auto *translator = new QTranslator;
    // For a locale of "zh_CN" this loads "qtbase_zh_CN" from Qt's translations directory.
    if (!translator->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    installTranslator(translator);
    qtTranslator() = translator;
    return true;
}

QFont ZendrelApplication::titleBarFont()
{
    // Desktops draw titles bold, at about 11 points (15 pixels at 96 dpi).
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(15);
    return font;
}

int ZendrelApplication::titleBarWidth(const QString &title)
{
    // For example, a title whose bold 15 px text advances 200 px needs 200 + 120 = 320 px.
    return QFontMetrics(titleBarFont()).horizontalAdvance(title) + TitleBarButtons;
}

void ZendrelApplication::fitTitle(QWidget *dialog)
{
    int need = titleBarWidth(dialog->windowTitle());
    // The width is capped at 90% of the screen's available width: on a 1920 px screen, at most
    // 1728.
    if (const QScreen *screen = dialog->screen())
        need = qMin(need, screen->availableGeometry().width() * 9 / 10);
    const int width = dialog->width();
    // Dialogs that are already wide enough are left untouched; the 320 px from the example above
    // fits a 363 px dialog.
    if (width >= need)
        return;
    // A fixed-width dialog has its fixed width raised; otherwise only the minimum rises, and the
    // dialog stays resizable.
    if (dialog->minimumWidth() == dialog->maximumWidth())
        dialog->setFixedWidth(need);
    else
        dialog->setMinimumWidth(need);
    // Applies the new width at once and keeps the height.
    dialog->resize(need, dialog->height());
}
