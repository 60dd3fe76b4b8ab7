#pragma once
// Helpers for the window's test programs.

#include "TestFiles.h"
#include "gui/QueuePanel.h"
#include "gui/SettingsPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QTextEdit>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTreeView>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

class MainWindow;
class SplashScreen;

namespace TestUtil {

// Records the texts the general error handler would show.
struct ErrorRecorder
{
    ErrorRecorder();
    ~ErrorRecorder();
    QStringList texts;
};

// Puts a text into a setting box the way a user or a profile would leave it:
// typed into an editable box, the only item of a pick-only one (an empty
// text leaves a pick-only box without items).
void setBox(QComboBox *box, const QString &text);

// Selects the format of a shipped profile file (e.g. "avi_mpeg4_mp3.pf") in
// the main window, as a user picking it would.
void selectFormat(const QString &profileFile);

// The main window's own control or action of that object name (the
// dialogs' controls not counted); null when there is none or several.
QObject *findInWindow(const QString &name);
template <typename T = QWidget>
T *control(const QString &name)
{
    return qobject_cast<T *>(findInWindow(name));
}
template <typename T = QWidget>
T *control(const char *name)
{
    return control<T>(QLatin1String(name));
}
QAction *action(const QString &name);
inline QAction *action(const char *name)
{
    return action(QLatin1String(name));
}
QComboBox *box(const QString &name);
inline QComboBox *box(const char *name)
{
    return box(QLatin1String(name));
}
QueuePanel *queuePanel();
// The entries of Simultaneous conversions, 1 upwards.
QList<QAction *> parallelActions();
SettingsPanel *settingsPanel();
// A dialog of the main window by its class, and a control of it by name.
template <typename D>
D *dialog();
template <typename T = QWidget>
T *inDialog(QDialog *dialog, const char *name)
{
    return dialog ? dialog->findChild<T *>(QLatin1String(name)) : nullptr;
}

// The queue list's selection, as the user sees it.
int selectedRow();
void selectRow(int row);
// The text of a language key the main window holds now.
QString text(const QString &section, const QString &key);
QString mainText(const char *key);

// Installed by ZENDREL_TEST_MAIN: an error box nobody expected is printed
// as a warning instead of waiting for a click that never comes.
void installDefaultErrorSink();

// Presses a button of the next modal dialog or message box that opens,
// chosen by its text or object name; runs a check on it first when given.
void answerNextModal(const QString &buttonTextOrName, std::function<void(QWidget *)> check = {});

// Answers every modal box that opens, for as long as it lives, with the
// given button (or closes it) and remembers what each said and its title.
struct ModalWatch
{
    explicit ModalWatch(const QString &button);
    QString answer;
    QStringList texts, titles;
    QTimer timer;
};

// Does what starts a run in the main window and waits until the run has
// ended and the boxes the window opened at its end have been answered (they
// open without waiting, so an answerer set up before still has to get to
// them). True when the run ended; with mustStart false, also when none began.
bool runToEnd(const std::function<void()> &start, bool mustStart = true);

// Shows an already painted main window again every way a user can: hidden
// and shown, minimised and restored, repainted.
void showMainWindowAgain();

// Creates every window the way start-up does (with the splash fades cut
// short) for the program folder dir, and destroys them again.
void startProgram(const QString &dir);
void stopProgram();
SplashScreen *splash();

} // namespace TestUtil

// The main window startProgram() made, or null.
MainWindow *mainWindow();

template <typename D>
D *TestUtil::dialog()
{
    return mainWindow() ? mainWindow()->template findChild<D *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Like QTEST_MAIN, with Zendrel's application object (its general error
// handler) in place of QApplication.
#include "gui/ZendrelApplication.h"
#include <QTest>
#define ZENDREL_TEST_MAIN(TestObject)                                  \
    int main(int argc, char **argv)                                    \
    {                                                                  \
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM")); \
        ZendrelApplication app(argc, argv);                            \
        app.setAttribute(Qt::AA_Use96Dpi, true);                       \
        TestUtil::installDefaultErrorSink();                           \
        TestObject tc;                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                     \
        return QTest::qExec(&tc, argc, argv);                          \
    }
