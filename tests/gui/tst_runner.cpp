// Whole runs: the real window, the real encoder program and FFmpeg on short
// generated clips.
#include "TestUtil.h"

#include "engine/Errors.h"
#include "engine/IniFile.h"
#include "gui/DesktopLinks.h"
#include "engine/Templates.h"
#include "gui/MainWindow.h"
#include "engine/Profile.h"
#include "run/TConsoleIO.h"
#include "gui/UnsupportedFormatDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <memory>

using TestUtil::run;
using TestUtil::setBox;

namespace {

// Makes a clip with FFmpeg from lavfi generator sources: video always, audio only when given,
// encoded as mpeg4 with mp2 audio at 64k. -y overwrites an earlier file and -v error limits the
// log to errors. qFatal prints that log and ends the whole run, since later tests need every clip.
void makeClip(const QString &path, const QString &video, const QString &audio)
{
    QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i", video};
    if (!audio.isEmpty())
        args << QStringList{"-f", "lavfi", "-i", audio, "-c:a", "mp2", "-b:a", "64k"};
    args << QStringList{"-c:v", "mpeg4", path};
    QByteArray log;
    if (!run(QStringLiteral("ffmpeg"), args, &log))
        qFatal("cannot make %s: %s", qPrintable(path), log.constData());
}

// True while some process of the group (the encoder and what it started)
// is alive; zombies do not count.
bool groupAlive(qint64 pgid)
{
    // Every numeric entry under /proc is a process. Other entries, and processes gone before their
    // stat file opens, are skipped.
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool isPid = false;
        it.fileName().toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(it.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        // The command name in parentheses may itself hold spaces or ')', so fields are split only
        // after the last ')'.
        const int close = s.lastIndexOf(')');
        if (close < 0)
            continue;
        // Skipping ") " leaves the state as f[0], the parent pid as f[1] and the process group as
        // f[2]. Processes in state Z (zombie) or X (dead) do not count as alive.
        const QList<QByteArray> f = s.mid(close + 2).split(' ');
        if (f.size() > 2 && f[2].toLongLong() == pgid && f[0] != "Z" && f[0] != "X")
            return true;
    }
    return false;
}

// Polls the group every 20 ms. Returns true once no member is left, or false if some member is
// still alive after about three seconds.
bool groupGone(qint64 pgid)
{
    QElapsedTimer t;
    t.start();
    while (groupAlive(pgid)) {
        if (t.elapsed() > 3000)
            return false;
        QTest::qSleep(20);
    }
    return true;
}

// Answers every modal box that opens and remembers what it said.
struct ModalWatch
{
    // The button text to click, compared with '&' mnemonics removed, so "Yes" matches "&Yes".
    QString answer;
    QStringList texts, titles;
    QTimer timer;
    // The timer polls every 20 ms for the whole lifetime of the watch. Its lambda captures this,
    // so the watch must stay where it was built, as a local of the test.
    explicit ModalWatch(const QString &button) : answer(button)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            auto *box = qobject_cast<QMessageBox *>(modal);
            // A box that is not a QMessageBox is recorded by its object name instead.
            texts << (box ? box->text() : modal->objectName());
            titles << modal->windowTitle();
            for (QAbstractButton *b : modal->findChildren<QAbstractButton *>()) {
                if (b->text().remove(QLatin1Char('&')) == answer) {
                    b->click();
                    return;
                }
            }
            // A box without the wanted button is closed, so a run never waits on it.
            modal->close();
        });
        timer.start();
    }
};

// What the window looked like whenever an encoder started or ended.
struct JobWatch
{
    // Connections made with context as receiver end when the watch is destroyed, so the lambdas
    // that capture this never outlive it.
    QObject context;
    // Per-job lists appended each time an encoder starts; entry i describes the i-th job of the
    // test.
    QList<int> startedRows;
    QList<qint64> pids;
    QList<bool> listEnabledWhileRunning, addEnabledWhileRunning, convertEnabledWhileRunning;
    QStringList captionsWhileRunning;
    // Keyed by the queue row selected when output or error text arrived, or -1 when nothing was
    // selected.
    QMap<int, QStringList> statusTexts;
    // The highest progress bar value seen for each row.
    QMap<int, int> maxBar;
    // Optional hooks: onEnded gets the selected row when an encoder stops, and onOutput gets the
    // row and the text of each output or error signal.
    std::function<void(int)> onEnded;
    std::function<void(int, const QString &)> onOutput;

    // Returns the row of the first selected top-level item in the queue, or -1 when nothing is
    // selected.
    static int selectedRow()
    {
        const auto sel = mainWindow()->queueView->selectedItems();
        return sel.isEmpty() ? -1 : mainWindow()->queueView->indexOfTopLevelItem(sel.first());
    }

    JobWatch()
    {
        TConsoleIO *io = mainWindow()->ConsoleIO;
        // On start, the window's state is sampled into the lists; on stop, only onEnded runs, and
        // only if it is set.
        QObject::connect(io, &TConsoleIO::OnProcessStatusChange, &context, [this, io](bool running) {
            if (running) {
                startedRows << selectedRow();
                pids << io->ProcessId();
                listEnabledWhileRunning << mainWindow()->queueView->isEnabled();
                addEnabledWhileRunning << mainWindow()->addFilesAction->isEnabled();
                convertEnabledWhileRunning << mainWindow()->convertAction->isEnabled();
                captionsWhileRunning << mainWindow()->convertAction->text();
            } else if (onEnded) {
                onEnded(selectedRow());
            }
        });
        // Output and error are handled alike, so a job's status line and bar are sampled whichever
        // stream the encoder writes to.
        auto seen = [this](const QString &text) {
            const int row = selectedRow();
            statusTexts[row] << mainWindow()->statusLine->text();
            maxBar[row] = qMax(maxBar.value(row), mainWindow()->progressBar->value());
            if (onOutput)
                onOutput(row, text);
        };
        QObject::connect(io, &TConsoleIO::OnReceiveOutput, &context, seen);
        QObject::connect(io, &TConsoleIO::OnReceiveError, &context, seen);
    }
};

} // namespace

// One program instance and its main window serve every test in declaration order. init and cleanup
// restore the settings, the output folder and the dialog state that each test relies on.
class TestRunner : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_dir, m_clips, m_out;
    // m_b's name holds spaces and single quotes, and m_c is an .mkv input that becomes c.avi.
    // m_long is the slow clip the interruption tests need.
    QString m_a, m_b, m_c, m_long;

    // Path of a file inside the output folder.
    QString out(const QString &name) const { return m_out + QLatin1Char('/') + name; }

    // Small fixed encoder settings, with only the frame size and rate varied. Format and extension
    // are set to avi through the references the window returns, so outputs are named .avi, as
    // c.avi shows.
    void setSettings(const QString &size, const QString &rate)
    {
        setBox(mainWindow()->videoCodecCombo, QStringLiteral("mpeg4"));
        setBox(mainWindow()->videoBitrateCombo, QStringLiteral("200"));
        setBox(mainWindow()->frameRateCombo, rate);
        setBox(mainWindow()->videoSizeCombo, size);
        setBox(mainWindow()->aspectCombo, QStringLiteral("auto"));
        setBox(mainWindow()->audioCodecCombo, QStringLiteral("mp2"));
        setBox(mainWindow()->audioBitrateCombo, QStringLiteral("64"));
        setBox(mainWindow()->sampleRateCombo, QStringLiteral("22050"));
        setBox(mainWindow()->channelsCombo, QStringLiteral("1"));
        mainWindow()->currentFormat() = QStringLiteral("avi");
        mainWindow()->currentExtension() = QStringLiteral("avi");
        mainWindow()->profile().hasVideo = true;
    }

    // The count check shows each path became exactly one row.
    void enqueue(const QStringList &paths)
    {
        mainWindow()->clearQueue();
        for (const QString &p : paths)
            mainWindow()->addFile(p);
        QCOMPARE(mainWindow()->queueView->topLevelItemCount(), paths.size());
    }

    // Writes the logfile key of [setting] in the program's config file; the tests use 1 for a run
    // with a log and 0 for one without.
    void setLogging(int value)
    {
        Ini::writeInteger(mainWindow()->settings().configFile(), QStringLiteral("setting"), QStringLiteral("logfile"), value);
    }

    // Presses Convert the way a click does (through the event loop, so an
    // error reaches the general handler) and waits for the handler to return.
    bool convert()
    {
        // Shared, because the queued lambda may still run after a timeout has already returned
        // from convert.
        auto done = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            mainWindow(),
            [done] {
                // Mark's destructor sets the flag when the lambda's scope is left, however the
                // call to trigger ends.
                struct Mark
                {
                    std::shared_ptr<bool> d;
                    ~Mark() { *d = true; }
                } mark{done};
                mainWindow()->convertAction->trigger();
            },
            Qt::QueuedConnection);
        QElapsedTimer t;
        t.start();
        // Events keep flowing while waiting, for up to one minute; false means the handler had not
        // returned by then.
        while (!*done && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return *done;
    }

    // ffprobe's flat output lists each stream's type and codec, plus the format duration. A failed
    // run is not reported, so callers check the text itself.
    QByteArray probe(const QString &path)
    {
        QByteArray text;
        run(QStringLiteral("ffprobe"),
            {"-v", "error", "-show_entries", "stream=codec_type,codec_name:format=duration", "-of", "flat", path},
            &text);
        return text;
    }

    // The state after a run has fully ended: nothing running, the queue and Add enabled, the run
    // timer stopped and KeepRunning left true.
    void verifyIdle()
    {
        QVERIFY(!mainWindow()->RunActive);
        QVERIFY(mainWindow()->KeepRunning);
        QVERIFY(!mainWindow()->ConsoleIO->IsRunning());
        QVERIFY(mainWindow()->queueView->isEnabled());
        QVERIFY(mainWindow()->addFilesAction->isEnabled());
        QVERIFY(!mainWindow()->TimerRunTime->isActive());
    }

    void interruptSecondJob(JobWatch &jobs, std::function<void()> interrupt);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void emptyQueueDoesNothing();
    void threeClipsInOrder();
    void failedInputsGiveUnsupportedFormats();
    void errorEndsRun_data();
    void errorEndsRun();
    void convertBetweenJobsStartsNoSecondRun();
    void stopDuringSecondJob();
    void closingWindowEndsRun(); // last: closing ends the program's windows
};

void TestRunner::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // m_dir is joined to file names without a separator, so it ends with one.
    m_dir = TestUtil::makeProgramDir(m_tmp, true);
    // Written before the program starts, with the help dialog and logging both off.
    TestUtil::writeFile(m_dir + QStringLiteral("config.ini"), "[setting]\r\ndisplayHelpDialog=0\r\nlogfile=0\r\n");
    m_clips = m_tmp.filePath(QStringLiteral("clips"));
    m_out = m_tmp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(m_clips));
    m_a = m_clips + QStringLiteral("/a.avi");
    m_b = m_clips + QStringLiteral("/b clip 'x'.avi");
    m_c = m_clips + QStringLiteral("/c.mkv");
    m_long = m_clips + QStringLiteral("/long.avi");
    // One second of 160x120 test pattern at 10 frames a second, with a 440 Hz tone; small enough
    // to convert quickly.
    const QString shortVideo = QStringLiteral("testsrc=size=160x120:rate=10:duration=1");
    const QString shortAudio = QStringLiteral("sine=frequency=440:duration=1");
    makeClip(m_a, shortVideo, shortAudio);
    makeClip(m_b, shortVideo, shortAudio);
    makeClip(m_c, shortVideo, shortAudio);
    // Ten minutes at one frame a second: cheap to make, slow to convert
    // to a large frame size at 25 frames a second.
    makeClip(m_long, QStringLiteral("testsrc=size=160x120:rate=1:duration=600"), QString());

    TestUtil::startProgram(m_dir);
    QVERIFY(mainWindow());
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    // openHook is cleared here and in cleanupTestCase; init sets it to a no-op before every test.
    DesktopLinks::openHook() = nullptr;
}

void TestRunner::cleanupTestCase()
{
    DesktopLinks::openHook() = nullptr;
    TestUtil::stopProgram();
}

// Each test starts with an empty output folder, default settings, logging off, OverwriteChoice 0
// and an open hook that does nothing, so a finished run opens no real folder.
void TestRunner::init()
{
    QDir(m_out).removeRecursively();
    QVERIFY(QDir().mkpath(m_out));
    mainWindow()->outputFolderEdit->setText(m_out);
    setSettings(QStringLiteral("auto"), QStringLiteral("auto"));
    setLogging(0);
    mainWindow()->OverwriteChoice = 0;
    DesktopLinks::openHook() = [](const QString &) {};
}

void TestRunner::cleanup()
{
    // Hidden so that the next test's visibility checks start from a hidden dialog. The pointer is
    // checked because closingWindowEndsRun allows it to be null.
    if (mainWindow()->unsupportedFormatDialog)
        mainWindow()->unsupportedFormatDialog->hide();
}

void TestRunner::emptyQueueDoesNothing()
{
    // Any box would be answered No and recorded; none is expected.
    ModalWatch modals(QStringLiteral("No"));
    JobWatch jobs;
    mainWindow()->clearQueue();
    // The log is filled beforehand to show that an empty queue leaves it as it was.
    TestUtil::writeFile(mainWindow()->LogFilePath(), "kept\r\n");
    QVERIFY(convert());
    QCOMPARE(TestUtil::readFile(mainWindow()->LogFilePath()), QByteArray("kept\r\n"));
    QVERIFY(jobs.startedRows.isEmpty());
    QVERIFY(modals.texts.isEmpty());
}

void TestRunner::threeClipsInOrder()
{
    TestUtil::ErrorRecorder errors;
    QStringList opened;
    DesktopLinks::openHook() = [&](const QString &p) { opened << p; };
    // Yes answers the finish question, which opens the output folder through the hook.
    ModalWatch modals(QStringLiteral("Yes"));
    JobWatch jobs;
    enqueue({m_a, m_b, m_c});
    setLogging(1);
    // Earlier log content that the run must replace; this is checked further down.
    TestUtil::writeFile(mainWindow()->LogFilePath(), "record of an earlier run\r\n");
    // With no trailing separator here, the '/' in the opened path must come from the window.
    QVERIFY(!m_out.endsWith(QLatin1Char('/')));

    QVERIFY(convert());
    QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join('\n')));

    // One job per row, in list order, each row selected while it ran, the
    // editing controls disabled and Convert offering to stop.
    QCOMPARE(jobs.startedRows, (QList<int>{0, 1, 2}));
    QCOMPARE(jobs.listEnabledWhileRunning, (QList<bool>{false, false, false}));
    QCOMPARE(jobs.addEnabledWhileRunning, (QList<bool>{false, false, false}));
    QCOMPARE(jobs.convertEnabledWhileRunning, (QList<bool>{true, true, true}));
    QCOMPARE(jobs.captionsWhileRunning, QStringList(3, mainWindow()->stopCaption));

    // The status line followed each job.
    const QStringList paths{m_a, m_b, m_c};
    for (int row = 0; row < 3; ++row) {
        // For row 1, for example, the template is formatted with "2/3", followed by "
        // [00:00:00-00:00:01] " and b's path.
        const QString expected = Templates::format(mainWindow()->statusRunTemplate, QStringLiteral("%1/3").arg(row + 1)) +
                                 QStringLiteral(" [00:00:00-00:00:01] ") + paths[row];
        QVERIFY2(jobs.statusTexts[row].contains(expected), qPrintable(jobs.statusTexts[row].join('\n')));
        // The bar peaks at 99 for each job, not at 100.
        QCOMPARE(jobs.maxBar[row], 99);
    }

    // The finish question, answered Yes: the folder opens with its separator.
    QCOMPARE(modals.texts, QStringList{mainWindow()->folderViewQuestion + QStringLiteral("\r\n\r\n") + mainWindow()->finishInfoText});
    QCOMPARE(modals.titles, QStringList{ZendrelApplication::title()});
    QCOMPARE(opened, QStringList{m_out + QLatin1Char('/')});
    QCOMPARE(mainWindow()->statusLine->text(), mainWindow()->statusReadyText);
    QCOMPARE(mainWindow()->progressBar->value(), 0);
    QCOMPARE(mainWindow()->convertAction->text(), mainWindow()->startCaption);
    verifyIdle();

    // Quick jobs that converted well are no failures.
    QVERIFY(!mainWindow()->unsupportedFormatDialog->isVisible());
    for (const QString &name : {QStringLiteral("a.avi"), QStringLiteral("b clip 'x'.avi"), QStringLiteral("c.avi")}) {
        const QByteArray p = probe(out(name));
        QVERIFY2(p.contains("codec_type=\"video\"") && p.contains("codec_name=\"mpeg4\""), p.constData());
        QVERIFY2(p.contains("codec_type=\"audio\""), p.constData());
        // The value begins after the 17 characters of format.duration=", and eight characters
        // cover a value such as "1.000000", read as 1.0.
        const int at = p.indexOf("format.duration=\"");
        QVERIFY(at >= 0);
        const double seconds = p.mid(at + 17, 8).toDouble();
        QVERIFY2(seconds > 0.5 && seconds < 1.5, p.constData());
    }

    // The log holds this run only: each job's command, in order.
    const QString log = QString::fromUtf8(TestUtil::readFile(mainWindow()->LogFilePath()));
    QVERIFY(!log.contains(QStringLiteral("earlier run")));
    // Each job's command line starts with the encoder's full path and -i, followed by the input
    // path.
    const QString program = m_dir + QStringLiteral("libm9s.exe -i ");
    const int first = log.indexOf(program + m_a);
    const int second = log.indexOf(program + m_b);
    const int third = log.indexOf(program + m_c);
    QVERIFY2(first >= 0 && first < second && second < third, qPrintable(log.left(2000)));
}

void TestRunner::failedInputsGiveUnsupportedFormats()
{
    TestUtil::ErrorRecorder errors;
    ModalWatch modals(QStringLiteral("No"));
    JobWatch jobs;
    // Two inputs exist but hold content that is not a video. The third is removed after it is
    // queued, so its row points at nothing.
    const QString brokenMpg = m_clips + QStringLiteral("/broken.mpg");
    const QString brokenWmv = m_clips + QStringLiteral("/damaged.wmv");
    const QString gone = m_clips + QStringLiteral("/gone.mkv");
    TestUtil::writeFile(brokenMpg, QByteArray(4096, 'z'));
    TestUtil::writeFile(brokenWmv, "not a video at all\n");
    TestUtil::writeFile(gone, "soon gone");
    enqueue({m_a, brokenMpg, gone, brokenWmv});
    QFile::remove(gone);

    QVERIFY(convert());

    QCOMPARE(jobs.startedRows, (QList<int>{0, 1, 2, 3}));
    QVERIFY(modals.texts.isEmpty()); // no finish question
    // The failures bring up the dialog, not modal, in place of the finish question.
    QVERIFY(mainWindow()->unsupportedFormatDialog->isVisible());
    QVERIFY(!mainWindow()->unsupportedFormatDialog->isModal());
    // One extension per failed job in queue order, the vanished input's
    // empty, the last "," removed.
    QCOMPARE(mainWindow()->unsupportedFormatDialog->formats, QStringLiteral(".mpg,,.wmv"));
    QCOMPARE(mainWindow()->statusLine->text(), mainWindow()->statusReadyText);
    QVERIFY(errors.texts.isEmpty());
    verifyIdle();
    QVERIFY(probe(out(QStringLiteral("a.avi"))).contains("codec_type=\"video\""));
}

void TestRunner::errorEndsRun_data()
{
    // Each row breaks one thing the run needs before its first job starts.
    QTest::addColumn<QString>("kind");
    QTest::newRow("output folder is a file") << "folder";
    QTest::newRow("log cannot be written") << "log";
    QTest::newRow("encoder missing") << "encoder";
}

void TestRunner::errorEndsRun()
{
    QFETCH(QString, kind);
    ModalWatch modals(QStringLiteral("Yes"));
    JobWatch jobs;
    enqueue({m_a, m_b});
    const QString encoder = m_dir + QStringLiteral("libm9s.exe");
    QString expectedError;
    if (kind == QLatin1String("folder")) {
        // A folder under a plain file cannot be created.
        const QString file = m_tmp.filePath(QStringLiteral("plain-file"));
        TestUtil::writeFile(file, "x");
        mainWindow()->outputFolderEdit->setText(file + QStringLiteral("/sub"));
        expectedError = Errors::inOut(2).message();
    } else if (kind == QLatin1String("log")) {
        setLogging(1);
        QFile::remove(mainWindow()->LogFilePath());
        QVERIFY(QDir().mkpath(mainWindow()->LogFilePath())); // a folder where the log belongs
        expectedError = Errors::inOut(5).message();
    } else {
        // The encoder is moved aside so that starting it fails; it is moved back after the run.
        QVERIFY(QFile::rename(encoder, encoder + QStringLiteral(".away")));
        expectedError = QStringLiteral("Cannot run %1: No such file or directory").arg(encoder);
    }
    // A text set before the run; the failed run must leave it unchanged.
    mainWindow()->statusLine->setText(QStringLiteral("last text"));
    // Set true so that verifyIdle below checks the failed run left it true.
    mainWindow()->KeepRunning = true;

    TestUtil::ErrorRecorder errors;
    QVERIFY(convert());

    // The log folder and the encoder are restored before any check, so a failing check here cannot
    // break the tests that follow.
    if (kind == QLatin1String("log"))
        QDir(mainWindow()->LogFilePath()).removeRecursively();
    if (kind == QLatin1String("encoder"))
        QVERIFY(QFile::rename(encoder + QStringLiteral(".away"), encoder));

    // The error is shown, nothing else is started or asked, the placeholder stays.
    QCOMPARE(errors.texts, QStringList{expectedError});
    QVERIFY(jobs.startedRows.isEmpty());
    QVERIFY(modals.texts.isEmpty());
    QVERIFY(!mainWindow()->unsupportedFormatDialog->isVisible());
    QCOMPARE(mainWindow()->statusLine->text(), QStringLiteral("last text"));
    // In the log and encoder cases, the run still left a.avi holding "temp\r\n" before failing;
    // b's output is never created in any case.
    if (kind != QLatin1String("folder"))
        QCOMPARE(TestUtil::readFile(out(QStringLiteral("a.avi"))), QByteArray("temp\r\n"));
    QVERIFY(!QFile::exists(out(QStringLiteral("b clip 'x'.avi"))));
    verifyIdle();

    // A new run can start at once.
    mainWindow()->outputFolderEdit->setText(m_out);
    setLogging(0);
    mainWindow()->OverwriteChoice = 4; // overwrite the placeholder without asking
    // The same queue now succeeds: both jobs start, the error list holds only the earlier entry,
    // and one finish question is asked.
    QVERIFY(convert());
    QCOMPARE(errors.texts, QStringList{expectedError});
    QCOMPARE(jobs.startedRows, (QList<int>{0, 1}));
    QCOMPARE(modals.texts.size(), 1);
    QVERIFY(probe(out(QStringLiteral("a.avi"))).contains("codec_type=\"video\""));
    mainWindow()->OverwriteChoice = 0;
}

void TestRunner::convertBetweenJobsStartsNoSecondRun()
{
    TestUtil::ErrorRecorder errors;
    ModalWatch modals(QStringLiteral("No"));
    JobWatch jobs;
    enqueue({m_a, m_b});
    // Convert pressed right as the first job ends: no encoder runs, the
    // caption offers to start, but the run is not over.
    int presses = 0;
    // Fires on the first encoder stop for row 0. The check confirms no encoder is running, then
    // Convert is triggered in that gap; presses limits this to one trigger.
    jobs.onEnded = [&](int row) {
        if (row == 0 && presses++ == 0) {
            QVERIFY(!mainWindow()->ConsoleIO->IsRunning());
            mainWindow()->convertAction->trigger();
        }
    };
    QVERIFY(convert());
    QCOMPARE(presses, 1);
    QCOMPARE(jobs.startedRows, (QList<int>{0, 1}));
    QCOMPARE(modals.texts.size(), 1); // one finish question, one run
    QVERIFY(errors.texts.isEmpty());
    verifyIdle();
}

// Runs a, the long clip and c; once the long clip's first progress report
// is in, `interrupt` runs inside the run's wait, as a click would.
void TestRunner::interruptSecondJob(JobWatch &jobs, std::function<void()> interrupt)
{
    // 1280x720 at 25 frames a second from a ten-minute clip keeps the second job running long
    // enough to be interrupted.
    setSettings(QStringLiteral("1280x720"), QStringLiteral("25"));
    enqueue({m_a, m_long, m_c});
    bool done = false;
    jobs.onOutput = [&](int row, const QString &text) {
        // The interrupt waits for the second job's first output text that holds this marker.
        if (row == 1 && !done && text.contains(QStringLiteral("=ffmpeg_release_time"))) {
            done = true;
            // A zero-delay single shot defers the interrupt to the event loop, outside the output
            // signal's handler.
            QTimer::singleShot(0, mainWindow(), interrupt);
        }
    };
    QVERIFY(convert());
    QVERIFY(done);
    QCOMPARE(jobs.startedRows, (QList<int>{0, 1}));
    // c's job never starts, so its output never appears.
    QVERIFY(!QFile::exists(out(QStringLiteral("c.avi"))));
    // Neither the encoder nor anything it started is left running.
    QVERIFY(jobs.pids.value(1) > 0);
    QVERIFY(groupGone(jobs.pids.value(1)));
}

void TestRunner::stopDuringSecondJob()
{
    TestUtil::ErrorRecorder errors;
    ModalWatch modals(QStringLiteral("Yes"));
    JobWatch jobs;
    // While a job runs, Convert carries the stop caption, so triggering it here ends the run.
    interruptSecondJob(jobs, [] { mainWindow()->convertAction->trigger(); });
    QVERIFY(modals.texts.isEmpty()); // the run ends without a word
    QVERIFY(!mainWindow()->unsupportedFormatDialog->isVisible());
    QVERIFY(errors.texts.isEmpty());
    QVERIFY(probe(out(QStringLiteral("a.avi"))).contains("codec_type=\"video\""));
    QCOMPARE(mainWindow()->convertAction->text(), mainWindow()->startCaption);
    verifyIdle();
}

void TestRunner::closingWindowEndsRun()
{
    TestUtil::ErrorRecorder errors;
    ModalWatch modals(QStringLiteral("Yes"));
    JobWatch jobs;
    // The window is closed mid-run; the queue must then be empty, with no box or dialog showing.
    interruptSecondJob(jobs, [] { mainWindow()->close(); });
    QCOMPARE(mainWindow()->queueView->topLevelItemCount(), 0);
    QVERIFY(modals.texts.isEmpty());
    QVERIFY(!mainWindow()->unsupportedFormatDialog || !mainWindow()->unsupportedFormatDialog->isVisible());
    QVERIFY(errors.texts.isEmpty());
    QVERIFY(!mainWindow()->RunActive);
    QVERIFY(!mainWindow()->ConsoleIO->IsRunning());
}

ZENDREL_TEST_MAIN(TestRunner)
#include "tst_runner.moc"
