/*
 * Test helpers that start the program's windows, find their controls and answer the modal boxes
 * they open. startProgram keeps its Startup in one function-local static, and mainWindow(),
 * splash() and every control lookup read it, so they give null before startProgram and after
 * stopProgram. Lookups go through findInWindow, which skips anything inside a dialog and gives
 * null when a name is ambiguous. Modal answerers poll every 20 ms for the active modal widget,
 * because an open modal blocks its caller in its own event loop. ErrorRecorder redirects the
 * application's error sink for its lifetime.
 */
#include "TestUtil.h"

#include "engine/running/Runner.h"
#include "gui/MainWindow.h"
#include "gui/QueuePanel.h"
#include "gui/SettingsPanel.h"
#include "gui/SplashScreen.h"
#include "gui/Startup.h"
#include "gui/ZendrelApplication.h"

#include <memory>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QProcess>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace TestUtil {


void setBox(QComboBox *box, const QString &text)
{
    // An editable box only gets its edit text changed; the items it already holds stay.
    if (box->isEditable()) {
        box->setEditText(text);
        return;
    }
    // A pick-only box is emptied so the text becomes its one item; an empty text leaves zero items
    // and current index -1.
    box->clear();
    if (!text.isEmpty()) {
        box->addItem(text);
        box->setCurrentIndex(0);
    }
}

void selectFormat(const QString &profileFile)
{
    // Item data holds a path, and only its file name is compared, so "x/avi_mpeg4_mp3.pf" matches
    // "avi_mpeg4_mp3.pf".
    QComboBox *formats = box(QStringLiteral("formatCombo"));
    for (int i = 0; i < formats->count(); ++i) {
        if (QFileInfo(formats->itemData(i).toString()).fileName() == profileFile) {
            formats->setCurrentIndex(i);
            // setCurrentIndex alone does not emit activated, so the handlers for a user's pick
            // would not run without this.
            emit formats->activated(i);
            return;
        }
    }
    // QFAIL returns from this helper only; the calling test goes on unless it checks for failure
    // itself.
    QFAIL(qPrintable(QStringLiteral("no format %1").arg(profileFile)));
}

QObject *findInWindow(const QString &name)
{
    MainWindow *window = mainWindow();
    if (!window)
        return nullptr;
    QObject *found = nullptr;
    for (QObject *o : window->findChildren<QObject *>(name)) {
        // Controls of the dialogs are theirs, not the window's.
        bool inDialog = false;
        // Walks the ancestors up to, but not including, the window; any QDialog among them marks
        // the object as a dialog's.
        for (QObject *up = o->parent(); up && up != window; up = up->parent())
            inDialog = inDialog || qobject_cast<QDialog *>(up);
        if (inDialog || qobject_cast<QDialog *>(o))
            continue;
        // A second match makes the lookup fail instead of picking one of the two.
        if (found)
            return nullptr;
        found = o;
    }
    return found;
}

QAction *action(const QString &name)
{
    return control<QAction>(name);
}

QComboBox *box(const QString &name)
{
    return control<QComboBox>(name);
}

QueuePanel *queuePanel()
{
    return control<QueuePanel>(QStringLiteral("queuePanel"));
}

QList<QAction *> parallelActions()
{
    return control<QMenu>("parallelMenu")->actions();
}

SettingsPanel *settingsPanel()
{
    return control<SettingsPanel>(QStringLiteral("settingsPanel"));
}

int selectedRow()
{
    return queuePanel()->selectedRow();
}

void selectRow(int row)
{
    queuePanel()->selectRow(row);
}

QString text(const QString &section, const QString &key)
{
    return mainWindow()->texts().value(section, key);
}

QString mainText(const char *key)
{
    return text(QStringLiteral("frmMain"), QLatin1String(key));
}

ErrorRecorder::ErrorRecorder()
{
    // The sink captures this, so the destructor must replace it before the recorder is gone.
    ZendrelApplication::errorSink() = [this](const QString &t) { texts << t; };
}

ErrorRecorder::~ErrorRecorder()
{
    // Restores the warning sink, not whatever sink was installed before the recorder.
    installDefaultErrorSink();
}

void installDefaultErrorSink()
{
    ZendrelApplication::errorSink() = [](const QString &t) { qWarning("error box: %s", qPrintable(t)); };
}

void answerNextModal(const QString &button, std::function<void(QWidget *)> check)
{
    // The timer has no parent: it deletes itself once a modal is seen, and keeps polling for as
    // long as none appears.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, button, check] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before the click, so a modal that the click opens is not answered by this same
        // timer.
        timer->stop();
        timer->deleteLater();
        if (check)
            check(modal);
        const auto buttons = modal->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            QString text = b->text();
            // Mnemonic marks are dropped, so "&Yes" matches "Yes".
            text.remove(QLatin1Char('&'));
            if (text == button || b->objectName() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        if (button == QLatin1String("close")) {
            modal->close();
            return;
        }
        // A named button that is not there still closes the modal, so the test is not left
        // blocked.
        qWarning("answerNextModal: no button %s", qPrintable(button));
        modal->close();
    });
    timer->start();
}

ModalWatch::ModalWatch(const QString &button) : answer(button)
{
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A QMessageBox is recorded by its text, any other modal by its object name.
        texts << (box ? box->text() : modal->objectName());
        titles << modal->windowTitle();
        for (QAbstractButton *b : modal->findChildren<QAbstractButton *>()) {
            // Only the button text is matched here, not the object name.
            if (b->text().remove(QLatin1Char('&')) == answer) {
                b->click();
                return;
            }
        }
        modal->close();
    });
    timer.start();
}

bool runToEnd(const std::function<void()> &start, bool mustStart)
{
    bool started = false, finished = false;
    // The connections die with context at return, so the lambdas never outlive the locals they
    // hold by reference.
    QObject context;
    QObject::connect(mainWindow()->runner(), &Runner::runStarted, &context, [&] { started = true; });
    QObject::connect(mainWindow()->runner(), &Runner::runFinished, &context, [&] { finished = true; });
    start();
    QElapsedTimer clock;
    clock.start();
    // Waits only when start() already set started; capped at 60 s.
    while (started && !finished && clock.elapsed() < 60000)
        QTest::qWait(20);
    clock.restart();
    // Then waits up to 10 s for the boxes opened at the end to be answered.
    while (finished && QApplication::activeModalWidget() && clock.elapsed() < 10000)
        QTest::qWait(20);
    // If the run started, the result is whether it finished in time; if it never started, the
    // result is !mustStart.
    return started ? finished : !mustStart;
}

namespace {
std::unique_ptr<Startup> &startup()
{
    static std::unique_ptr<Startup> s;
    return s;
}
} // namespace

void showMainWindowAgain()
{
    MainWindow *w = mainWindow();
    w->hide();
    w->show();
    // QVERIFY returns from this helper only, skipping the remaining steps on failure.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->showMinimized();
    w->showNormal();
    w->repaint();
}

void startProgram(const QString &dir)
{
    // The override is set before Startup exists, so start-up reads that folder.
    Settings::setProgramDirOverride(dir);
    SplashScreen::fadeMilliseconds = 0;
    startup() = std::make_unique<Startup>();
    startup()->start(nullptr);
}

void stopProgram()
{
    // Flushing DeferredDelete events destroys the objects queued with deleteLater now, not at the
    // next event loop.
    startup().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

SplashScreen *splash()
{
    return startup() ? startup()->splash() : nullptr;
}

} // namespace TestUtil

MainWindow *mainWindow()
{
    // Global, as the header declares it, outside the TestUtil namespace.
    return TestUtil::startup() ? TestUtil::startup()->mainWindow() : nullptr;
}
