// The queue as a user follows it in the main window: the status column, a
// row's context menu, the queue's figures in the status box, pause and
// several conversions at once, the window's size, the remembered choices and
// the queue kept across a restart. Real encodes of short generated clips.
#include "TestUtil.h"

#include "engine/program/IniFile.h"
#include "engine/queue/JobQueue.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/running/OutputPlanner.h"
#include "engine/running/Runner.h"
#include "gui/DesktopLinks.h"
#include "gui/MainWindow.h"
#include "gui/TrimPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>

using TestUtil::ModalWatch;

namespace {

MainWindow *w()
{
    return mainWindow();
}

// The queue as the list shows it.
QAbstractItemModel *shown()
{
    return TestUtil::control<QTreeView>("queueView")->model();
}

QString fileOf(int row)
{
    return QFileInfo(w()->queue()->at(row).inputPath).fileName();
}

int rowOf(const QString &fileName)
{
    for (int row = 0; row < w()->queue()->count(); ++row)
        if (fileOf(row) == fileName)
            return row;
    return -1;
}

QString statusText(int row)
{
    return shown()->index(row, JobQueue::StatusColumn).data().toString();
}

QString statusTip(int row)
{
    return shown()->index(row, JobQueue::StatusColumn).data(Qt::ToolTipRole).toString();
}

// Each row as the user sees it: file, start, duration, status and the
// status hint, by file name.
QMap<QString, QStringList> rowsSeen()
{
    QMap<QString, QStringList> rows;
    for (int row = 0; row < w()->queue()->count(); ++row) {
        QStringList cells;
        for (int column = 0; column < JobQueue::ColumnCount; ++column)
            cells << shown()->index(row, column).data().toString();
        cells << statusTip(row);
        rows.insert(fileOf(row), cells);
    }
    return rows;
}

bool allProbed()
{
    for (int row = 0; row < w()->queue()->count(); ++row)
        if (!w()->queue()->at(row).probed)
            return false;
    return true;
}

// What the window showed while a run went on.
struct RunWatch
{
    QObject context;
    QStringList started;  // files whose encoder started, in order
    QList<qint64> pids;
    int mostAtOnce = 0;   // encoders running at one moment
    int mostConverting = 0; // rows reading "Converting N %" at one moment
    int progressReports = 0;
    QHash<QString, QStringList> convertingTexts; // a file's status texts while it ran
    QStringList rowsWithOwnPercent; // rows whose text did not show their own percentage
    QStringList titles;  // the status box's title after each report and each job's end
    std::function<void(const QString &file)> onProgress;

    RunWatch()
    {
        Runner *runner = w()->runner();
        QObject::connect(runner, &Runner::encoderStarted, &context, [this, runner](quint64 id, qint64 pid) {
            started << fileOf(w()->queue()->rowOf(id));
            pids << pid;
            mostAtOnce = qMax(mostAtOnce, runner->encodingCount());
        });
        // Connected after the window's own handlers: the window has shown
        // the report when these run.
        QObject::connect(runner, &Runner::jobProgress, &context, [this](quint64 id, const JobProgress &) {
            ++progressReports;
            const int row = w()->queue()->rowOf(id);
            int converting = 0;
            for (int r = 0; r < w()->queue()->count(); ++r) {
                if (w()->queue()->at(r).state != JobState::Running)
                    continue;
                ++converting;
                const QString text = statusText(r);
                if (!text.contains(QStringLiteral(" %1 %").arg(w()->queue()->at(r).progress.percent)))
                    rowsWithOwnPercent << text;
            }
            mostConverting = qMax(mostConverting, converting);
            convertingTexts[fileOf(row)] << statusText(row);
            titles << TestUtil::control<QGroupBox>("statusBox")->title();
            if (onProgress)
                onProgress(fileOf(row));
        });
        QObject::connect(runner, &Runner::jobFinished, &context,
                         [this](quint64, JobState) { titles << TestUtil::control<QGroupBox>("statusBox")->title(); });
    }
};

} // namespace

class TestQueueWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_dir, m_clips, m_out;
    QString m_a, m_b, m_c, m_notMedia, m_gone, m_busy, m_busy2;
    QStringList m_opened; // what would have opened on the desktop
    bool m_mixedReady = false;
    QStringList m_busyTexts; // the busy row's status while it converted in the mixed run

    QString out(const QString &name) const { return m_out + QLatin1Char('/') + name; }

    void freshOutput()
    {
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
        TestUtil::control<QLineEdit>("outputFolderEdit")->setText(m_out);
    }

    // A value picked from a box's list, or typed where the box takes that.
    static void choose(QComboBox *box, const QString &text)
    {
        const int item = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0)
            box->setCurrentIndex(item);
        else if (box->isEditable())
            box->setEditText(text);
        QVERIFY2(box->currentText() == text, qPrintable(box->objectName() + QStringLiteral(": ") + text));
    }

    // An AVI job with MPEG-4 video at 1080p: the busy clips take seconds.
    void setSettings()
    {
        TestUtil::selectFormat(QStringLiteral("avi_mpeg4_mp3.pf"));
        choose(TestUtil::box("videoCodecCombo"), QStringLiteral("mpeg4"));
        choose(TestUtil::box("videoBitrateCombo"), QStringLiteral("200"));
        choose(TestUtil::box("frameRateCombo"), QStringLiteral("25"));
        choose(TestUtil::box("videoSizeCombo"), QStringLiteral("1920x1080"));
        choose(TestUtil::box("aspectCombo"), QStringLiteral("auto"));
        choose(TestUtil::box("audioBitrateCombo"), QStringLiteral("96"));
        choose(TestUtil::box("channelsCombo"), QStringLiteral("1"));
    }

    void enqueue(const QStringList &paths)
    {
        m_mixedReady = false;
        mainWindow()->queue()->clear();
        for (const QString &p : paths)
            mainWindow()->queue()->addFile(p);
        QCOMPARE(w()->queue()->count(), paths.size());
    }

    static bool convert()
    {
        return TestUtil::runToEnd([] { TestUtil::action("convertAction")->trigger(); });
    }

    // Right-clicks a row (after scrolling to it), or the list with nothing
    // selected for -1, and returns the context menu once it shows.
    static QMenu *openRowMenu(int row, int waitMs = 2000)
    {
        QTreeView *view = TestUtil::control<QTreeView>("queueView");
        QPoint at(10, view->viewport()->height() - 4);
        if (row >= 0) {
            view->scrollTo(shown()->index(row, 0));
            at = view->visualRect(shown()->index(row, 0)).center();
            QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        } else {
            view->clearSelection();
        }
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        QMenu *menu = TestUtil::control<QMenu>("queueContextMenu");
        return QTest::qWaitFor([menu] { return menu->isVisible(); }, waitMs) ? menu : nullptr;
    }
    static void clickEntry(QMenu *menu, QAction *entry)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }

    // Starts the program again from its folder, as a user would after
    // closing it (closing first when asked), and shows the window.
    void restart(bool closeFirst)
    {
        if (closeFirst)
            w()->close();
        TestUtil::stopProgram();
        m_mixedReady = false;
        TestUtil::startProgram(m_dir);
        QVERIFY(w());
        w()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w()));
    }

    void makeMixedQueue();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void statusColumn_data();
    void statusColumn();
    void statesFollowMovedRows();
    void rowMenuEntries_data();
    void rowMenuEntries();
    void openEntriesOpenTheRowsOutput_data();
    void openEntriesOpenTheRowsOutput();
    void showOutputShowsTheEncoderOutput_data();
    void showOutputShowsTheEncoderOutput();
    void queueComesBackAfterRestart();
    void convertAgainConvertsOnlyThatRow();
    void queueStaysOpenDuringARun_data();
    void queueStaysOpenDuringARun();
    void removeFinishedKeepsUnfinishedRows();
    void queueFiguresInTheStatusBox();
    void pauseHoldsTheRunAndResumeContinues();
    void twoConversionsAtOnce();
    void enlargedWindow_data();
    void enlargedWindow();
    void rememberedChoicesComeBack();
    void badRememberedChoicesFallBack_data();
    void badRememberedChoicesFallBack();
    void runningJobComesBackStopped();
};

void TestQueueWindow::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_dir = TestUtil::makeProgramDir(m_tmp, true);
    TestUtil::writeFile(m_dir + QStringLiteral("config.ini"), "[setting]\r\ndisplayHelpDialog=0\r\nlogfile=0\r\n");
    m_clips = m_tmp.filePath(QStringLiteral("clips"));
    m_out = m_tmp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(m_clips));
    m_a = m_clips + QStringLiteral("/a.avi");
    m_b = m_clips + QStringLiteral("/b.avi");
    m_c = m_clips + QStringLiteral("/c.mkv");
    m_notMedia = m_clips + QStringLiteral("/notes.mpg");
    m_gone = m_clips + QStringLiteral("/gone.mkv");
    m_busy = m_clips + QStringLiteral("/busy.avi");
    m_busy2 = m_clips + QStringLiteral("/busy2.avi");
    const QString shortVideo = QStringLiteral("testsrc=size=160x120:rate=10:duration=1");
    const QString shortAudio = QStringLiteral("sine=frequency=440:duration=1");
    TestUtil::makeClip(m_a, shortVideo, shortAudio);
    TestUtil::makeClip(m_b, shortVideo, shortAudio);
    TestUtil::makeClip(m_c, QStringLiteral("testsrc=size=160x120:rate=10:duration=3"), shortAudio);
    // Ten seconds of noise: a few seconds of work at 1080p.
    TestUtil::makeClip(m_busy, QStringLiteral("testsrc2=size=320x240:rate=25:duration=10,noise=alls=60:allf=t"));
    QVERIFY(QFile::copy(m_busy, m_busy2));
    TestUtil::writeFile(m_notMedia, QByteArray(4096, 'z'));

    DesktopLinks::openHook() = [this](const QString &target) { m_opened << target; };
    TestUtil::startProgram(m_dir);
    QVERIFY(w());
    w()->show();
    QVERIFY(QTest::qWaitForWindowExposed(w()));
}

void TestQueueWindow::cleanupTestCase()
{
    TestUtil::stopProgram();
    DesktopLinks::openHook() = nullptr;
}

void TestQueueWindow::init()
{
    m_opened.clear();
    if (!m_mixedReady) {
        freshOutput();
        setSettings();
    }
    // An output already there is passed over without a question.
    w()->runner()->planner().setRememberedAnswer(OutputPlanner::SkipAll);
}

void TestQueueWindow::cleanup()
{
    if (!w())
        return;
    TestUtil::control<QMenu>("queueContextMenu")->hide();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("jobOutputDialog"))
            top->close();
    if (w()->runner()->isRunning()) {
        // A failed check left a run going: end it before the next test.
        w()->runner()->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w()->runner()->isRunning(), 10000);
    }
}

// One run that leaves a row in every state: a, notes (not media), gone (fails
// in the encoder), b (its output exists: passed over), busy (stopped while it
// converts), c (never reached).
void TestQueueWindow::makeMixedQueue()
{
    if (m_mixedReady)
        return;
    freshOutput();
    setSettings();
    TestUtil::writeFile(out(QStringLiteral("b.avi")), "an older b");
    QFile::remove(m_gone);
    QVERIFY(QFile::copy(m_a, m_gone));
    enqueue({m_a, m_notMedia, m_gone, m_b, m_busy, m_c});
    QTRY_VERIFY_WITH_TIMEOUT(allProbed(), 20000);
    // What is no media is marked as soon as it has been looked at.
    QCOMPARE(statusText(rowOf(QStringLiteral("notes.mpg"))), QStringLiteral("Unreadable"));
    QCOMPARE(statusText(rowOf(QStringLiteral("a.avi"))), QStringLiteral("Waiting"));
    QFile::remove(m_gone); // fails in the encoder now

    ModalWatch modals(QStringLiteral("No"));
    RunWatch watch;
    bool stopping = false;
    watch.onProgress = [&](const QString &file) {
        if (file == QLatin1String("busy.avi") && !stopping) {
            stopping = true;
            QTimer::singleShot(0, w(), [] { TestUtil::action("convertAction")->trigger(); });
        }
    };
    QVERIFY(convert());
    QVERIFY(stopping);
    QCOMPARE(watch.started, (QStringList{"a.avi", "gone.mkv", "busy.avi"}));
    QVERIFY(modals.texts.isEmpty()); // a stopped run ends without a word
    m_busyTexts = watch.convertingTexts.value(QStringLiteral("busy.avi"));
    m_mixedReady = true;
}

void TestQueueWindow::statusColumn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint"); // a part of the status hint
    QTest::newRow("converted") << "a.avi" << "Done" << QString::fromUtf8("160×120");
    QTest::newRow("no media") << "notes.mpg" << "Unreadable" << "";
    QTest::newRow("failed: the encoder's last error line") << "gone.mkv" << "Failed" << "No such file or directory";
    QTest::newRow("output exists") << "b.avi" << "Skipped" << "";
    QTest::newRow("stopped while converting") << "busy.avi" << "Stopped" << "";
    QTest::newRow("not reached") << "c.mkv" << "Waiting" << "";
}

void TestQueueWindow::statusColumn()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    makeMixedQueue();
    QVERIFY(m_mixedReady);
    // The status column comes after the three the queue always had.
    QCOMPARE(w()->queue()->columnCount(), 4);
    QCOMPARE(w()->queue()->headerData(JobQueue::StatusColumn, Qt::Horizontal).toString(), QStringLiteral("Status"));
    QVERIFY(!TestUtil::control<QTreeView>("queueView")->isColumnHidden(JobQueue::StatusColumn));
    QVERIFY(TestUtil::control<QTreeView>("queueView")->columnWidth(JobQueue::StatusColumn) > 40);

    const int row = rowOf(file);
    QVERIFY(row >= 0);
    QCOMPARE(statusText(row), text);
    const QString tip = statusTip(row);
    QVERIFY2(tip.contains(hint), qPrintable(tip));
    const Job &job = w()->queue()->at(row);
    if (text == QLatin1String("Failed")) {
        // The hint is the encoder's own last error line, word for word.
        QCOMPARE(tip, job.failureReason);
        QVERIFY2(!tip.contains(QLatin1Char('\n')) && job.output.contains(tip), qPrintable(job.output.right(500)));
    } else if (text == QLatin1String("Unreadable")) {
        QVERIFY(!tip.isEmpty()); // why it is no media
        QVERIFY(job.output.isEmpty()); // never handed to the encoder
    } else if (text == QLatin1String("Stopped")) {
        // It showed its percentage while it converted.
        QVERIFY(!m_busyTexts.isEmpty());
        for (const QString &seen : std::as_const(m_busyTexts))
            QVERIFY2(QRegularExpression(QStringLiteral("^Converting \\d{1,2} %$")).match(seen).hasMatch(), qPrintable(seen));
        QVERIFY(!QFileInfo::exists(job.outputPath));
    }
}

void TestQueueWindow::statesFollowMovedRows()
{
    makeMixedQueue();
    const QMap<QString, QStringList> before = rowsSeen();
    const QStringList order{"a.avi", "notes.mpg", "gone.mkv", "b.avi", "busy.avi", "c.mkv"};
    for (int row = 0; row < order.size(); ++row)
        QCOMPARE(fileOf(row), order[row]);
    // The last row to the top, then the failed one to the bottom.
    TestUtil::selectRow(5);
    for (int k = 0; k < 5; ++k)
        TestUtil::action("moveUpAction")->trigger();
    TestUtil::selectRow(rowOf(QStringLiteral("gone.mkv")));
    for (int k = 0; k < 5; ++k)
        TestUtil::action("moveDownAction")->trigger();
    const QStringList moved{"c.mkv", "a.avi", "notes.mpg", "b.avi", "busy.avi", "gone.mkv"};
    for (int row = 0; row < moved.size(); ++row)
        QCOMPARE(fileOf(row), moved[row]);
    QCOMPARE(rowsSeen(), before);
}

void TestQueueWindow::rowMenuEntries_data()
{
    QTest::addColumn<QString>("file"); // empty: no row selected
    QTest::addColumn<bool>("openFolder");
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("showOutput");
    QTest::addColumn<bool>("convertAgain");
    QTest::newRow("converted") << "a.avi" << true << true << true << false;
    QTest::newRow("failed") << "gone.mkv" << true << false << true << true;
    QTest::newRow("stopped") << "busy.avi" << true << false << true << true;
    QTest::newRow("passed over") << "b.avi" << false << false << false << false;
    QTest::newRow("no media") << "notes.mpg" << false << false << false << false;
    QTest::newRow("waiting") << "c.mkv" << false << false << false << false;
    QTest::newRow("no row") << "" << false << false << false << false;
}

void TestQueueWindow::rowMenuEntries()
{
    QFETCH(QString, file);
    QFETCH(bool, openFolder);
    QFETCH(bool, play);
    QFETCH(bool, showOutput);
    QFETCH(bool, convertAgain);
    makeMixedQueue();
    QMenu *menu = openRowMenu(file.isEmpty() ? -1 : rowOf(file));
    QVERIFY(menu);
    QCOMPARE(TestUtil::selectedRow(), file.isEmpty() ? -1 : rowOf(file));
    const QList<QAction *> entries = menu->actions();
    for (QAction *entry : {TestUtil::action("openOutputFolderAction"), TestUtil::action("playOutputAction"), TestUtil::action("showOutputAction"),
                           TestUtil::action("convertAgainAction"), TestUtil::action("removeFinishedAction")})
        QVERIFY2(entries.contains(entry) && entry->isVisible(), qPrintable(entry->objectName()));
    QCOMPARE(TestUtil::action("openOutputFolderAction")->isEnabled(), openFolder);
    QCOMPARE(TestUtil::action("playOutputAction")->isEnabled(), play);
    QCOMPARE(TestUtil::action("showOutputAction")->isEnabled(), showOutput);
    QCOMPARE(TestUtil::action("convertAgainAction")->isEnabled(), convertAgain);
    QVERIFY(TestUtil::action("removeFinishedAction")->isEnabled()); // the queue has finished rows and no run goes on
    // A disabled entry does nothing when clicked.
    if (!play) {
        clickEntry(menu, TestUtil::action("playOutputAction"));
        QTest::qWait(50);
        QVERIFY(m_opened.isEmpty());
    }
    menu->hide();
}

void TestQueueWindow::openEntriesOpenTheRowsOutput_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("opened"); // under the output folder
    QTest::newRow("folder of a converted row") << "a.avi" << "openOutputFolderAction" << "";
    QTest::newRow("play a converted row") << "a.avi" << "playOutputAction" << "/a.avi";
    QTest::newRow("folder of a failed row") << "gone.mkv" << "openOutputFolderAction" << "";
}

void TestQueueWindow::openEntriesOpenTheRowsOutput()
{
    QFETCH(QString, file);
    QFETCH(QString, entry);
    QFETCH(QString, opened);
    makeMixedQueue();
    QMenu *menu = openRowMenu(rowOf(file));
    QVERIFY(menu);
    auto *action = w()->findChild<QAction *>(entry);
    QVERIFY(action);
    clickEntry(menu, action);
    QTRY_COMPARE(m_opened, QStringList{m_out + opened});
    QVERIFY(!menu->isVisible());
    if (!opened.isEmpty())
        QVERIFY(TestUtil::probe(m_opened.first()).contains("codec_type=\"video\""));
}

void TestQueueWindow::showOutputShowsTheEncoderOutput_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shows");
    QTest::newRow("converted") << "a.avi" << "Output #0";
    QTest::newRow("failed") << "gone.mkv" << "No such file or directory";
}

void TestQueueWindow::showOutputShowsTheEncoderOutput()
{
    QFETCH(QString, file);
    QFETCH(QString, shows);
    makeMixedQueue();
    QMenu *menu = openRowMenu(rowOf(file));
    QVERIFY(menu);
    clickEntry(menu, TestUtil::action("showOutputAction"));
    QWidget *dialog = nullptr;
    const auto shownDialog = [&dialog] {
        for (QWidget *d : w()->findChildren<QWidget *>(QStringLiteral("jobOutputDialog")))
            if (d->isVisible())
                dialog = d;
        return dialog != nullptr;
    };
    QTRY_VERIFY(shownDialog());
    QCOMPARE(dialog->windowTitle(), file);
    auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("jobOutputText"));
    QVERIFY(text);
    QVERIFY(text->isReadOnly());
    const QString shown = text->toPlainText();
    QVERIFY2(shown.contains(shows), qPrintable(shown.right(1000)));
    // The job's command first, then the encoder's lines, each whole: a
    // progress marker is a line of its own, never run into FFmpeg's.
    const QStringList lines = shown.split(QLatin1Char('\n'));
    QVERIFY2(lines.first().startsWith(m_dir + QStringLiteral("libm9s.exe ")) &&
                 lines.first().contains(m_clips + QLatin1Char('/') + file),
             qPrintable(lines.first()));
    const QRegularExpression marker(QStringLiteral("^ffmpeg_release_time=\\d+\\.\\d\\d=ffmpeg_release_time$"));
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("ffmpeg_release_time")))
            QVERIFY2(marker.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1Char('\r')), qPrintable(line));
    }
    // The output of that job only.
    for (const QString &other : {QStringLiteral("a.avi"), QStringLiteral("gone.mkv")})
        if (other != file)
            QVERIFY(!shown.contains(m_clips + QLatin1Char('/') + other));
    dialog->close();
}

void TestQueueWindow::convertAgainConvertsOnlyThatRow()
{
    makeMixedQueue();
    QVERIFY(QFile::copy(m_a, m_gone)); // the failed input is back
    QMap<QString, QStringList> before = rowsSeen();
    ModalWatch modals(QStringLiteral("No"));
    RunWatch watch;
    QMenu *menu = openRowMenu(rowOf(QStringLiteral("gone.mkv")));
    QVERIFY(menu);
    QVERIFY(TestUtil::action("convertAgainAction")->isEnabled());
    QVERIFY(TestUtil::runToEnd([&] { clickEntry(menu, TestUtil::action("convertAgainAction")); }));

    QCOMPARE(watch.started, QStringList{"gone.mkv"});
    QCOMPARE(statusText(rowOf(QStringLiteral("gone.mkv"))), QStringLiteral("Done"));
    QVERIFY(TestUtil::probe(out(QStringLiteral("gone.avi"))).contains("codec_type=\"video\""));
    // Every other row is as it was; nothing else was written.
    QMap<QString, QStringList> after = rowsSeen();
    before.remove(QStringLiteral("gone.mkv"));
    after.remove(QStringLiteral("gone.mkv"));
    QCOMPARE(after, before);
    QVERIFY(!QFileInfo::exists(out(QStringLiteral("c.avi"))));
    QVERIFY(!QFileInfo::exists(out(QStringLiteral("busy.avi"))));
    QCOMPARE(TestUtil::readFile(out(QStringLiteral("b.avi"))), QByteArray("an older b"));
    // The finish question, as after any run, counts the rows still to
    // convert (busy stopped, c never reached): not all were converted.
    QCOMPARE(modals.texts.size(), 1);
    QVERIFY2(modals.texts.first().startsWith(TestUtil::mainText("msgRunTally").arg(1).arg(0).arg(0).arg(0).arg(2)),
             qPrintable(modals.texts.first()));
}

void TestQueueWindow::queueStaysOpenDuringARun_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("handed over by a second start") << "second start";
    QTest::newRow("dropped on the window") << "drop";
    QTest::newRow("added as a folder") << "folder";
}

// While the first file converts, a file arrives, a waiting row is removed,
// the converting one cannot be, and the new row is moved to the top: the
// new row is converted in the same run, the removed one never.
void TestQueueWindow::queueStaysOpenDuringARun()
{
    QFETCH(QString, source);
    freshOutput();
    const QString lateFolder = m_tmp.filePath(QStringLiteral("late"));
    const QString late = lateFolder + QStringLiteral("/late.avi");
    if (!QFileInfo::exists(late)) {
        QVERIFY(QDir().mkpath(lateFolder));
        QVERIFY(QFile::copy(m_a, late));
    }
    enqueue({m_busy, m_c});
    QTRY_VERIFY_WITH_TIMEOUT(allProbed(), 20000);

    ModalWatch modals(QStringLiteral("No"));
    RunWatch watch;
    bool handed = false, moved = false;
    bool busyRemovable = true, listEnabled = false;
    int rowsAfterRemoves = -1;
    watch.onProgress = [&](const QString &file) {
        if (file != QLatin1String("busy.avi"))
            return;
        if (!handed) {
            handed = true;
            QTimer::singleShot(0, w(), [&] {
                if (source == QLatin1String("second start")) {
                    w()->openFiles({late});
                } else if (source == QLatin1String("drop")) {
                    auto *data = new QMimeData;
                    data->setUrls({QUrl::fromLocalFile(late)});
                    QWidget *list = TestUtil::control<QTreeView>("queueView");
                    const QPoint at = list->mapTo(w(), list->rect().center());
                    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
                    QApplication::sendEvent(w(), &enter);
                    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
                    QApplication::sendEvent(w(), &drop);
                    delete data;
                } else {
                    w()->addFolder(lateFolder, false, QStringLiteral("avi"));
                }
                listEnabled = TestUtil::control<QTreeView>("queueView")->isEnabled();
                // Remove (the Delete key) on the waiting row removes it ...
                TestUtil::selectRow(rowOf(QStringLiteral("c.mkv")));
                TestUtil::action("removeAction")->trigger();
                // ... but the converting row stays, its Remove greyed.
                TestUtil::selectRow(rowOf(QStringLiteral("busy.avi")));
                busyRemovable = TestUtil::action("removeAction")->isEnabled();
                TestUtil::action("removeAction")->trigger();
                rowsAfterRemoves = rowOf(QStringLiteral("late.avi")) >= 0 ? w()->queue()->count() - 1
                                                                           : w()->queue()->count();
            });
        } else if (!moved && rowOf(QStringLiteral("late.avi")) == 1) {
            moved = true;
            TestUtil::selectRow(1);
            TestUtil::action("moveUpAction")->trigger();
        }
    };
    QVERIFY(convert());

    QVERIFY(listEnabled);
    QVERIFY(!busyRemovable);
    QCOMPARE(rowsAfterRemoves, 1); // c gone, busy kept
    QVERIFY(moved);
    QCOMPARE(watch.started, (QStringList{"busy.avi", "late.avi"}));
    QCOMPARE(w()->queue()->count(), 2);
    QCOMPARE(fileOf(0), QStringLiteral("late.avi"));
    QCOMPARE(statusText(0), QStringLiteral("Done"));
    QCOMPARE(statusText(1), QStringLiteral("Done"));
    QVERIFY(TestUtil::probe(out(QStringLiteral("late.avi"))).contains("codec_type=\"video\""));
    QVERIFY(!QFileInfo::exists(out(QStringLiteral("c.avi"))));
    // The late file counted in the run's figures, and the run ended as one
    // that converted every row.
    QCOMPARE(w()->estimator()->snapshot().filesTotal, 2);
    QCOMPARE(w()->estimator()->snapshot().filesDone, 2);
    QCOMPARE(modals.texts,
             QStringList{TestUtil::mainText("msgFolderView") + QStringLiteral("\r\n\r\n") + TestUtil::mainText("msgFinishInfo")});
}

void TestQueueWindow::removeFinishedKeepsUnfinishedRows()
{
    makeMixedQueue();
    // The rows left are the ones still to convert, in their order.
    QStringList kept;
    for (int row = 0; row < w()->queue()->count(); ++row)
        if (!QStringList{"Done", "Skipped", "Unreadable"}.contains(statusText(row)))
            kept << fileOf(row) + QLatin1Char(' ') + statusText(row);
    QVERIFY(kept.size() >= 2 && kept.size() < w()->queue()->count());
    QMenu *menu = openRowMenu(rowOf(QStringLiteral("c.mkv")));
    QVERIFY(menu);
    clickEntry(menu, TestUtil::action("removeFinishedAction"));
    m_mixedReady = false;
    QStringList left;
    for (int row = 0; row < w()->queue()->count(); ++row)
        left << fileOf(row) + QLatin1Char(' ') + statusText(row);
    QCOMPARE(left, kept);
    // Removing a row removes nothing on disk.
    QVERIFY(QFileInfo::exists(out(QStringLiteral("a.avi"))));
    QVERIFY(QFileInfo::exists(m_notMedia));
}

void TestQueueWindow::queueFiguresInTheStatusBox()
{
    enqueue({m_busy, m_notMedia, m_a, m_c});
    QTRY_VERIFY_WITH_TIMEOUT(allProbed(), 20000);
    const QString idleTitle = TestUtil::control<QGroupBox>("statusBox")->title();
    QCOMPARE(idleTitle, TestUtil::mainText("groupBoxStatus"));
    ModalWatch modals(QStringLiteral("No"));
    RunWatch watch;
    QList<int> bar;
    watch.onProgress = [&](const QString &) { bar << TestUtil::control<QProgressBar>("progressBar")->value(); };
    // The run's time as the test saw it, up to the last file's end (the
    // finish question comes after).
    QElapsedTimer clock;
    double runSeconds = 0;
    connect(w()->runner(), &Runner::jobFinished, &watch.context, [&] { runSeconds = clock.elapsed() / 1000.0; });
    clock.start();
    QVERIFY(convert());

    // "Progress — 1/3 files, 40 %, 0:00:02 elapsed, 0:00:03 left, 1.4x real time"
    const QString clockOrDash = QStringLiteral("(\\d+:\\d\\d:\\d\\d|–)");
    const QStringList fields{QStringLiteral("(\\d+)"), QStringLiteral("(\\d+)"), QStringLiteral("(\\d+)"),
                             clockOrDash, clockOrDash, QStringLiteral("(\\d+\\.\\d)")};
    QString pattern;
    const QStringList pieces = TestUtil::mainText("msgQueueStatus").split(QRegularExpression(QStringLiteral("%[1-6]")));
    const QRegularExpression placeholders(QStringLiteral("%([1-6])"));
    auto it = placeholders.globalMatch(TestUtil::mainText("msgQueueStatus"));
    for (const QString &piece : pieces) {
        pattern += QRegularExpression::escape(piece);
        if (it.hasNext())
            pattern += fields.at(it.next().captured(1).toInt() - 1);
    }
    const QRegularExpression figures(QStringLiteral("^") + QRegularExpression::escape(idleTitle) +
                                     QStringLiteral(" — ") + pattern + QStringLiteral("$"));
    QVERIFY(figures.isValid());
    auto seconds = [](const QString &text) {
        const QStringList parts = text.split(QLatin1Char(':'));
        return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt() : -1;
    };
    QVERIFY(watch.titles.size() >= 4);
    int lastDone = 0, lastElapsed = 0;
    bool remainingShown = false;
    for (const QString &title : std::as_const(watch.titles)) {
        const QRegularExpressionMatch m = figures.match(title);
        QVERIFY2(m.hasMatch(), qPrintable(title));
        QCOMPARE(m.captured(2).toInt(), 3); // the file that is no media is not one to convert
        const int done = m.captured(1).toInt();
        QVERIFY2(done >= lastDone && done <= 3, qPrintable(title));
        QVERIFY2(m.captured(3).toInt() <= 100, qPrintable(title));
        QVERIFY2(seconds(m.captured(4)) >= lastElapsed, qPrintable(title));
        lastDone = done;
        lastElapsed = seconds(m.captured(4));
        if (done == 0 && m.captured(5) != QStringLiteral("–") && m.captured(6).toDouble() > 0)
            remainingShown = true;
    }
    // During the first file, the time left and the speed were shown.
    QVERIFY(remainingShown);
    // At the last file's end: all done, nothing left, the whole time.
    const QRegularExpressionMatch end = figures.match(watch.titles.last());
    QCOMPARE(end.captured(1), QStringLiteral("3"));
    QCOMPARE(end.captured(3), QStringLiteral("100"));
    QCOMPARE(end.captured(5), QStringLiteral("0:00:00"));
    QVERIFY2(qAbs(seconds(end.captured(4)) - runSeconds) <= 2, qPrintable(watch.titles.last()));
    QVERIFY(end.captured(6).toDouble() > 0);
    // The current file's bar went on beside the figures; idle, the box is
    // as before.
    QVERIFY(!bar.isEmpty() && *std::max_element(bar.begin(), bar.end()) > 0);
    QCOMPARE(TestUtil::control<QGroupBox>("statusBox")->title(), idleTitle);
    QCOMPARE(TestUtil::control<QProgressBar>("progressBar")->value(), 0);
    QCOMPARE(modals.texts.size(), 1);
}

void TestQueueWindow::pauseHoldsTheRunAndResumeContinues()
{
    QAction *pause = TestUtil::action("pauseAction");
    QVERIFY(TestUtil::control<QMenu>("fileMenu")->actions().contains(pause));
    QVERIFY(!pause->isEnabled()); // nothing to hold while idle
    QCOMPARE(pause->text(), TestUtil::mainText("N_Pause"));
    QVERIFY(TestUtil::mainText("N_Pause") != TestUtil::mainText("StringResumeCaption"));
    enqueue({m_busy, m_a});

    ModalWatch modals(QStringLiteral("No"));
    RunWatch watch;
    int reportsWhileHeld = -1;
    QString textWhileHeld, statesWhileHeld, captionWhileHeld, buttonWhileHeld, statusLineWhileHeld;
    bool menuAllowedChanges = true;
    watch.onProgress = [&](const QString &file) {
        if (file != QLatin1String("busy.avi") || reportsWhileHeld >= 0)
            return;
        reportsWhileHeld = 0;
        QTimer::singleShot(0, w(), [&] {
            QVERIFY(pause->isEnabled());
            // The Pause button beside Convert holds the run.
            QTest::mouseClick(TestUtil::control<QPushButton>("pauseButton"), Qt::LeftButton);
            captionWhileHeld = pause->text();
            buttonWhileHeld = TestUtil::control<QPushButton>("pauseButton")->text();
            // Held once every process of the group is; what the pipe held
            // before may still arrive, then it is quiet.
            QVERIFY(QTest::qWaitFor([&] {
                const QString states = TestUtil::processGroupStates(watch.pids.value(0));
                return !states.isEmpty() && states.count(QLatin1Char('T')) == states.size();
            }, 10000));
            QTest::qWait(500);
            const int before = watch.progressReports;
            textWhileHeld = statusText(0);
            statusLineWhileHeld = TestUtil::control<QLabel>("statusLine")->text();
            QTest::qWait(1000);
            reportsWhileHeld = watch.progressReports - before;
            statesWhileHeld = TestUtil::processGroupStates(watch.pids.value(0));
            QVERIFY(textWhileHeld == statusText(0));
            // The list stays open during a run, but the converting row can
            // be neither converted again nor removed.
            if (QMenu *menu = openRowMenu(0)) {
                menuAllowedChanges = TestUtil::action("convertAgainAction")->isEnabled() || TestUtil::action("removeAction")->isEnabled();
                menu->hide();
            }
            pause->trigger();
        });
    };
    QVERIFY(convert());

    QCOMPARE(captionWhileHeld, TestUtil::mainText("StringResumeCaption"));
    QCOMPARE(buttonWhileHeld, TestUtil::mainText("StringResumeCaption"));
    QCOMPARE(reportsWhileHeld, 0);
    // The row and the status line say so while it is held.
    QCOMPARE(textWhileHeld, TestUtil::mainText("StatusPaused"));
    QVERIFY2(statusLineWhileHeld.startsWith(TestUtil::mainText("StatusPaused")) &&
                 statusLineWhileHeld.contains(QStringLiteral("busy.avi")),
             qPrintable(statusLineWhileHeld));
    QVERIFY2(!statesWhileHeld.isEmpty() && statesWhileHeld.count(QLatin1Char('T')) == statesWhileHeld.size(),
             qPrintable(statesWhileHeld));
    QVERIFY(!menuAllowedChanges); // nor removing the converting row during a run
    // Resumed: the run went to its end and every row converted in full.
    QCOMPARE(watch.started, (QStringList{"busy.avi", "a.avi"}));
    QCOMPARE(statusText(0), QStringLiteral("Done"));
    QCOMPARE(statusText(1), QStringLiteral("Done"));
    const QByteArray busy = TestUtil::probe(out(QStringLiteral("busy.avi")));
    QVERIFY2(busy.contains("format.duration=\"10.0") || busy.contains("format.duration=\"9.9"), busy.constData());
    QVERIFY(!pause->isEnabled());
    QCOMPARE(pause->text(), TestUtil::mainText("N_Pause"));
    QCOMPARE(modals.texts.size(), 1);
}

void TestQueueWindow::twoConversionsAtOnce()
{
    const QList<QAction *> counts = TestUtil::parallelActions();
    QCOMPARE(counts.size(), qMax(1, QThread::idealThreadCount()));
    for (int n = 0; n < counts.size(); ++n) {
        QVERIFY(TestUtil::control<QMenu>("parallelMenu")->actions().contains(counts[n]));
        QCOMPARE(counts[n]->text(), QString::number(n + 1));
    }
    if (counts.size() < 2)
        QSKIP("one core: one conversion at a time is all the menu offers");
    counts[0]->trigger();
    QVERIFY(counts[0]->isChecked());
    enqueue({m_busy, m_busy2, m_a});

    // Switched to two once the first conversion is under way.
    ModalWatch modals(QStringLiteral("No"));
    RunWatch watch;
    int startedBeforeSwitch = -1;
    watch.onProgress = [&](const QString &) {
        if (startedBeforeSwitch < 0) {
            startedBeforeSwitch = int(watch.started.size());
            QTimer::singleShot(0, w(), [&] { counts[1]->trigger(); });
        }
    };
    QVERIFY(convert());
    QCOMPARE(startedBeforeSwitch, 1);
    QCOMPARE(watch.mostAtOnce, 2);
    QCOMPARE(watch.started, (QStringList{"busy.avi", "busy2.avi", "a.avi"}));
    // Both rows read "Converting", each with its own percentage.
    QCOMPARE(watch.mostConverting, 2);
    QVERIFY2(watch.rowsWithOwnPercent.isEmpty(), qPrintable(watch.rowsWithOwnPercent.join(QLatin1Char('\n'))));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(statusText(row), QStringLiteral("Done"));
    QVERIFY(counts[1]->isChecked() && !counts[0]->isChecked());
    QCOMPARE(w()->runner()->maxParallel(), 2);
    QCOMPARE(modals.texts.size(), 1);
    // Kept for the next start (checked in rememberedChoicesComeBack).
    QCOMPARE(Ini::readInteger(w()->settings().configFile(), QStringLiteral("choices"), QStringLiteral("parallel"), 0), 2);
    counts[0]->trigger();
}

void TestQueueWindow::enlargedWindow_data()
{
    QTest::addColumn<QSize>("grow"); // negative: a remembered size below the design
    QTest::newRow("taller and wider") << QSize(200, 150);
    QTest::newRow("wider only") << QSize(300, 0);
    QTest::newRow("remembered smaller than the design") << QSize(-100, -50);
}

void TestQueueWindow::enlargedWindow()
{
    QFETCH(QSize, grow);
    // Opens at its design size, the smallest it can be made (how the
    // controls follow a larger window: tst_windowlayout).
    const QSize design = w()->minimumSize();
    QCOMPARE(w()->centralWidget()->size(), QSize(472, 495));
    if (grow.width() < 0) {
        const QString config = w()->settings().configFile();
        w()->close();
        Ini::writeInteger(config, QStringLiteral("window"), QStringLiteral("width"), design.width() + grow.width());
        Ini::writeInteger(config, QStringLiteral("window"), QStringLiteral("height"), design.height() + grow.height());
        restart(false);
        QCOMPARE(w()->size(), design);
        return;
    }
    w()->resize(design + grow);
    QTRY_COMPARE(w()->size(), design + grow);
    const QRect list = TestUtil::control("queueView")->geometry();
    // The next start opens at that size, the list as large as it was.
    restart(true);
    QCOMPARE(w()->size(), design + grow);
    QCOMPARE(TestUtil::control("queueView")->geometry(), list);
    w()->resize(design);
}

void TestQueueWindow::rememberedChoicesComeBack()
{
    // Chosen by hand, then the program is closed without converting.
    TestUtil::selectFormat(QStringLiteral("avi_mpeg4_mp3.pf"));
    const QString format = TestUtil::box("formatCombo")->currentText();
    const QHash<QComboBox *, QString> chosen{
        {TestUtil::box("videoCodecCombo"), "msmpeg4v2"}, {TestUtil::box("videoBitrateCombo"), "777"}, {TestUtil::box("frameRateCombo"), "29.97"},
        {TestUtil::box("videoSizeCombo"), "640x480"},    {TestUtil::box("aspectCombo"), "16:9"},      {TestUtil::box("audioCodecCombo"), "ac3"},
        {TestUtil::box("audioBitrateCombo"), "192"},     {TestUtil::box("sampleRateCombo"), "48000"}, {TestUtil::box("channelsCombo"), "1"}};
    QHash<QString, QString> byName;
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it) {
        choose(it.key(), it.value());
        byName.insert(it.key()->objectName(), it.value());
    }
    QVERIFY(TestUtil::box("videoBitrateCombo")->findText(QStringLiteral("777")) < 0); // typed, not picked
    TestUtil::parallelActions().value(1, TestUtil::parallelActions().first())->trigger();
    const int parallel = w()->runner()->maxParallel();

    restart(true);
    QCOMPARE(TestUtil::box("formatCombo")->currentText(), format);
    QCOMPARE(TestUtil::settingsPanel()->currentExtension(), QStringLiteral("avi"));
    for (QComboBox *box : w()->findChildren<QComboBox *>())
        if (byName.contains(box->objectName()))
            QVERIFY2(box->currentText() == byName.value(box->objectName()),
                     qPrintable(box->objectName() + QStringLiteral(": ") + box->currentText()));
    QCOMPARE(w()->runner()->maxParallel(), parallel);
    QVERIFY(TestUtil::parallelActions().at(parallel - 1)->isChecked());
    // What a run is given is what the boxes show.
    QCOMPARE(TestUtil::settingsPanel()->jobSettings().videoBitrate, QStringLiteral("777"));
    QCOMPARE(TestUtil::settingsPanel()->jobSettings().aspect, QStringLiteral("16:9"));
    TestUtil::parallelActions().first()->trigger();
}

void TestQueueWindow::badRememberedChoicesFallBack_data()
{
    QTest::addColumn<QByteArray>("choices"); // the [choices] section; empty: none at all
    QTest::addColumn<QString>("format");     // profile file shown after the start
    QTest::addColumn<QString>("box");        // a box that shows its format's own default
    QTest::newRow("config.ini from before") << QByteArray() << "mp4_h264_aac.pf" << "videoBitrateCombo";
    QTest::newRow("format no longer there") << QByteArray("format=gone_format\r\nvideoBitrateCombo=999\r\n")
                                            << "mp4_h264_aac.pf" << "videoBitrateCombo";
    QTest::newRow("codec the box does not offer")
        << QByteArray("format=avi_mpeg4_mp3\r\nvideoCodecCombo=nonesuch\r\n") << "avi_mpeg4_mp3.pf"
        << "videoCodecCombo";
    QTest::newRow("aspect the box does not offer") << QByteArray("format=avi_mpeg4_mp3\r\naspectCombo=21:9\r\n")
                                                   << "avi_mpeg4_mp3.pf" << "aspectCombo";
    QTest::newRow("more conversions than cores") << QByteArray("parallel=999\r\n") << "mp4_h264_aac.pf" << "";
    QTest::newRow("conversions not a number") << QByteArray("parallel=two\r\n") << "mp4_h264_aac.pf" << "";
}

void TestQueueWindow::badRememberedChoicesFallBack()
{
    QFETCH(QByteArray, choices);
    QFETCH(QString, format);
    QFETCH(QString, box);
    w()->close();
    QByteArray config = "[setting]\r\ndisplayHelpDialog=0\r\nlogfile=0\r\n";
    if (!choices.isEmpty())
        config += "[choices]\r\n" + choices;
    TestUtil::writeFile(w()->settings().configFile(), config);
    TestUtil::ErrorRecorder errors;
    restart(false);
    QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(QLatin1Char('\n'))));
    QCOMPARE(QFileInfo(TestUtil::box("formatCombo")->currentData().toString()).fileName(), format);
    QVERIFY(TestUtil::action("convertAction")->isEnabled());
    QCOMPARE(w()->runner()->maxParallel(), 1);
    QVERIFY(TestUtil::parallelActions().first()->isChecked());
    if (!box.isEmpty()) {
        auto *shown = w()->findChild<QComboBox *>(box);
        QVERIFY(shown);
        const QString text = shown->currentText();
        // The format's own default, as choosing the format gives it.
        TestUtil::selectFormat(format);
        if (box == QLatin1String("aspectCombo"))
            QCOMPARE(text, QStringLiteral("auto"));
        else
            QCOMPARE(text, shown->currentText());
    }
}

void TestQueueWindow::queueComesBackAfterRestart()
{
    makeMixedQueue();
    // A trim made in the trim panel.
    const int c = rowOf(QStringLiteral("c.mkv"));
    TestUtil::control<TrimPanel>("trimPanel")->openRow(c);
    QVERIFY(TestUtil::control<TrimPanel>("trimPanel")->isVisible());
    TestUtil::control<QLineEdit>("trimStartEdit")->setText(QStringLiteral("00:00:01"));
    TestUtil::control<QLineEdit>("trimDurationEdit")->setText(QStringLiteral("00:00:01"));
    QTest::mouseClick(TestUtil::control<QPushButton>("trimOkButton"), Qt::LeftButton);
    QCOMPARE(w()->queue()->at(c).startTime, QStringLiteral("00:00:01"));
    QCOMPARE(w()->queue()->at(c).duration, QStringLiteral("00:00:01"));
    // Moved, so the order is not the order the files came in.
    TestUtil::selectRow(c);
    TestUtil::action("moveUpAction")->trigger();
    const QMap<QString, QStringList> before = rowsSeen();
    QStringList order;
    for (int row = 0; row < w()->queue()->count(); ++row)
        order << fileOf(row);

    restart(false);
    QCOMPARE(w()->queue()->count(), order.size());
    for (int row = 0; row < order.size(); ++row)
        QCOMPARE(fileOf(row), order[row]);
    QTRY_VERIFY_WITH_TIMEOUT(allProbed(), 20000); // the hints come back with the probes
    const QMap<QString, QStringList> after = rowsSeen();
    QCOMPARE(after.keys(), before.keys());
    for (const QString &file : before.keys()) {
        QStringList expected = before.value(file);
        // A file gone since it was first probed has no length to show now.
        if (file == QLatin1String("gone.mkv"))
            expected[JobQueue::DurationColumn].clear();
        QCOMPARE(file + QLatin1Char(' ') + after.value(file).join(QLatin1Char('|')),
                 file + QLatin1Char(' ') + expected.join(QLatin1Char('|')));
    }
    QVERIFY(!w()->runner()->isRunning());
    // The failed row can be converted again straight away.
    QMenu *menu = openRowMenu(rowOf(QStringLiteral("gone.mkv")));
    QVERIFY(menu);
    QVERIFY(TestUtil::action("convertAgainAction")->isEnabled());
    menu->hide();
    m_mixedReady = true; // the same rows, for the tests that follow
}

void TestQueueWindow::runningJobComesBackStopped()
{
    enqueue({m_busy, m_a});
    RunWatch watch;
    TestUtil::action("convertAction")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(watch.progressReports > 0, 20000);
    const QString output = w()->queue()->at(0).outputPath;
    QCOMPARE(output, out(QStringLiteral("busy.avi")));
    // Being written into the job's own file.
    const QString partial = w()->queue()->at(0).partialPath;
    QVERIFY(QFileInfo::exists(partial));
    const qint64 encoder = watch.pids.value(0);

    // The program ends under the job.
    TestUtil::stopProgram();
    QVERIFY(TestUtil::processGroupGone(encoder));
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY(!QFileInfo::exists(partial));
    // What a crash would have left behind.
    TestUtil::writeFile(partial, "half a video");

    TestUtil::startProgram(m_dir);
    w()->show();
    QVERIFY(QTest::qWaitForWindowExposed(w()));
    QCOMPARE(w()->queue()->count(), 2);
    QCOMPARE(statusText(0), QStringLiteral("Stopped"));
    QCOMPARE(statusText(1), QStringLiteral("Waiting"));
    QVERIFY(!QFileInfo::exists(partial));
    QVERIFY(!QFileInfo::exists(output));
    // Nothing runs until the user says so.
    QTest::qWait(1000);
    QVERIFY(!w()->runner()->isRunning());
    QCOMPARE(statusText(0), QStringLiteral("Stopped"));
    QVERIFY(!QFileInfo::exists(out(QStringLiteral("a.avi"))));
    QVERIFY(TestUtil::action("convertAction")->isEnabled());
    QCOMPARE(TestUtil::action("convertAction")->text(), TestUtil::mainText("StringStartCaption"));
}

ZENDREL_TEST_MAIN(TestQueueWindow)
#include "tst_queuewindow.moc"
