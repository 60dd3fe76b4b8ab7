#pragma once
// The application object. Its notify() is the one place where an exception
// that leaves an event handler is caught: the text is shown in a message box
// captioned with the application title, and the program goes on. It also
// gives the program its default font, Qt's own texts in the user's language
// and dialogs wide enough for their titles.

#include "engine/program/Errors.h"

#include <QApplication>
#include <QFont>
#include <QString>
#include <functional>

class QTranslator;

class ZendrelApplication : public QApplication
{
    Q_OBJECT
public:
    ZendrelApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The application title (App/Title of the language file): caption of
    // every message box and the program's name on the task bar.
    static QString title();
    static void setTitle(const QString &title);

    // Shows an error text the way the general handler does.
    static void showError(const QString &text);

    // Runs work that may raise an error from a slot or event handler: the
    // error is shown there and false returned, so no exception leaves it.
    template <typename Work>
    static bool attempt(Work &&work)
    {
        try {
            work();
            return true;
        } catch (const ZError &e) {
            showError(e.message());
        } catch (const std::exception &e) {
            showError(QString::fromUtf8(e.what()));
        }
        return false;
    }

    // Tests replace the error box with a sink that records the texts.
    static std::function<void(const QString &)> &errorSink();

    // The font of the skins, used as well while no skin is loaded: the
    // window's fixed layout is made for it.
    static QFont defaultFont();

    // Loads Qt's own translations (file dialogs, message-box buttons) for a
    // locale such as "zh_CN", replacing those loaded before; an empty
    // locale leaves Qt's English. False when they could not be loaded.
    static bool loadQtTranslations(const QString &locale);

    // Title bars are drawn by the desktop, in its own font and with its own
    // buttons; a dialog is made at least this wide so its title is not cut.
    static QFont titleBarFont();
    static int titleBarWidth(const QString &title);
    // Widens a dialog whose title would be cut.
    static void fitTitle(QWidget *dialog);


private:
    static QTranslator *&qtTranslator();
};
