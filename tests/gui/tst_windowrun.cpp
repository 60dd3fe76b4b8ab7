// Whole runs seen from the window: the real encoder program and FFmpeg on
// short generated clips, the rows selected as they run, the controls, the
// Convert caption, the finish question and the failure dialog.
#include "TestUtil.h"

#include "engine/program/Errors.h"
#include "engine/program/IniFile.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"
#include "engine/program/Templates.h"
#include "gui/DesktopLinks.h"
#include "gui/MainWindow.h"
#include "gui/UnsupportedFormatDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using TestUtil::setBox;

using TestUtil::ModalWatch;

namespace {

// What the window looked like whenever an encoder started or ended.
struct JobWatch
{
    QObject context;
    QList<int> startedRows;
    QList<qint64> pids;
    QList<bool> listEnabledWhileRunning, addEnabledWhileRunning, convertEnabledWhileRunning;
    QStringList captionsWhileRunning;
    QMap<int, QStringList> statusTexts;
    QMap<int, int> maxBar;
    std::function<void(int)> onEnded;
    std::function<void(int, const QString &)> onOutput;

    JobWatch()
    {
        MainWindow *w = mainWindow();
        Runner *runner = w->runner();
        QObject::connect(runner, &Runner::encoderStarted, &context, [this, w](quint64, qint64 pid) {
            startedRows << TestUtil::selectedRow();
            pids << pid;
            listEnabledWhileRunning << TestUtil::control<QTreeView>("queueView")->isEnabled();
            addEnabledWhileRunning << TestUtil::action("addFilesAction")->isEnabled();
            convertEnabledWhileRunning << TestUtil::action("convertAction")->isEnabled();
            captionsWhileRunning << TestUtil::action("convertAction")->text();
        });
        QObject::connect(runner, &Runner::busyChanged, &context, [this, w](bool busy) {
            if (!busy && onEnded)
                onEnded(TestUtil::selectedRow());
        });
        QObject::connect(runner, &Runner::jobProgress, &context, [this, w](quint64 id, const JobProgress &) {
            const int row = w->queue()->rowOf(id);
            statusTexts[row] << TestUtil::control<QLabel>("statusLine")->text();
            maxBar[row] = qMax(maxBar.value(row), TestUtil::control<QProgressBar>("progressBar")->value());
        });
        QObject::connect(runner, &Runner::jobOutput, &context, [this, w](quint64 id, const QString &text) {
            if (onOutput)
                onOutput(w->queue()->rowOf(id), text);
        });
    }
};

} // namespace

class TestWindowRun : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_dir, m_clips, m_out;
    QString m_a, m_b, m_c, m_long;

    QString out(const QString &name) const { return m_out + QLatin1Char('/') + name; }
    static MainWindow *w() { return mainWindow(); }

    // The boxes of an AVI job with MPEG-4 video and MP2 audio.
    void setSettings(const QString &size, const QString &rate)
    {
        TestUtil::selectFormat(QStringLiteral("avi_mpeg4_mp3.pf"));
        setBox(TestUtil::box("videoCodecCombo"), QStringLiteral("mpeg4"));
        setBox(TestUtil::box("videoBitrateCombo"), QStringLiteral("200"));
        setBox(TestUtil::box("frameRateCombo"), rate);
        setBox(TestUtil::box("videoSizeCombo"), size);
        setBox(TestUtil::box("aspectCombo"), QStringLiteral("auto"));
        setBox(TestUtil::box("audioCodecCombo"), QStringLiteral("mp2"));
        setBox(TestUtil::box("audioBitrateCombo"), QStringLiteral("64"));
        setBox(TestUtil::box("sampleRateCombo"), QStringLiteral("22050"));
        setBox(TestUtil::box("channelsCombo"), QStringLiteral("1"));
    }

    void enqueue(const QStringList &paths)
    {
        mainWindow()->queue()->clear();
        for (const QString &p : paths)
            mainWindow()->queue()->addFile(p);
        QCOMPARE(w()->queue()->count(), paths.size());
    }

    void setLogging(int value)
    {
        Ini::writeInteger(w()->settings().configFile(), QStringLiteral("setting"), QStringLiteral("logfile"), value);
    }

    // Presses Convert and waits until the run it started has ended and the
    // window has finished with it (question asked, dialog shown).
    bool convert()
    {
        return TestUtil::runToEnd([] { TestUtil::action("convertAction")->trigger(); }, false);
    }

    void verifyIdle()
    {
        QVERIFY(!w()->runner()->isRunning());
        QVERIFY(!w()->runner()->isEncoding());
        QVERIFY(TestUtil::control<QTreeView>("queueView")->isEnabled());
        QVERIFY(TestUtil::action("addFilesAction")->isEnabled());
    }

    void interruptSecondJob(JobWatch &jobs, std::function<void()> interrupt);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void emptyQueueDoesNothing();
    void threeClipsInOrder();
    void failedInputsAreReported();
    void refusedSettingIsNamed();
    void unsupportedFormatsGetTheCodecsDialog();
    void checksBeforeTheRun_data();
    void checksBeforeTheRun();
    void profileLocksSurviveARun();
    void errorEndsRun_data();
    void errorEndsRun();
    void convertBetweenJobsStartsNoSecondRun();
    void stopDuringSecondJob();
    void closingWindowEndsRun(); // last: closing ends the program's windows
};

void TestWindowRun::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_dir = TestUtil::makeProgramDir(m_tmp, true);
    TestUtil::writeFile(m_dir + QStringLiteral("config.ini"), "[setting]\r\ndisplayHelpDialog=0\r\nlogfile=0\r\n");
    m_clips = m_tmp.filePath(QStringLiteral("clips"));
    m_out = m_tmp.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(m_clips));
    m_a = m_clips + QStringLiteral("/a.avi");
    m_b = m_clips + QStringLiteral("/b clip 'x'.avi");
    m_c = m_clips + QStringLiteral("/c.mkv");
    m_long = m_clips + QStringLiteral("/long.avi");
    const QString shortVideo = QStringLiteral("testsrc=size=160x120:rate=10:duration=1");
    const QString shortAudio = QStringLiteral("sine=frequency=440:duration=1");
    TestUtil::makeClip(m_a, shortVideo, shortAudio);
    TestUtil::makeClip(m_b, shortVideo, shortAudio);
    TestUtil::makeClip(m_c, shortVideo, shortAudio);
    // Ten minutes at one frame a second: cheap to make, slow to convert
    // to a large frame size at 25 frames a second.
    TestUtil::makeClip(m_long, QStringLiteral("testsrc=size=160x120:rate=1:duration=600"));

    TestUtil::startProgram(m_dir);
    QVERIFY(w());
    w()->show();
    QVERIFY(QTest::qWaitForWindowExposed(w()));
    DesktopLinks::openHook() = nullptr;
}

void TestWindowRun::cleanupTestCase()
{
    DesktopLinks::openHook() = nullptr;
    TestUtil::stopProgram();
}

void TestWindowRun::init()
{
    QDir(m_out).removeRecursively();
    QVERIFY(QDir().mkpath(m_out));
    TestUtil::control<QLineEdit>("outputFolderEdit")->setText(m_out);
    setSettings(QStringLiteral("auto"), QStringLiteral("auto"));
    setLogging(0);
    w()->runner()->planner().setRememberedAnswer(OutputPlanner::Skip);
    DesktopLinks::openHook() = [](const QString &) {};
}

void TestWindowRun::cleanup()
{
    if (w() && TestUtil::dialog<UnsupportedFormatDialog>())
        TestUtil::dialog<UnsupportedFormatDialog>()->hide();
}

void TestWindowRun::emptyQueueDoesNothing()
{
    ModalWatch modals(QStringLiteral("No"));
    JobWatch jobs;
    mainWindow()->queue()->clear();
    TestUtil::writeFile(w()->settings().logFilePath(), "kept\r\n");
    QVERIFY(convert());
    QCOMPARE(TestUtil::readFile(w()->settings().logFilePath()), QByteArray("kept\r\n"));
    QVERIFY(jobs.startedRows.isEmpty());
    QVERIFY(modals.texts.isEmpty());
}

void TestWindowRun::threeClipsInOrder()
{
    TestUtil::ErrorRecorder errors;
    QStringList opened;
    DesktopLinks::openHook() = [&](const QString &p) { opened << p; };
    ModalWatch modals(QStringLiteral("Yes"));
    JobWatch jobs;
    enqueue({m_a, m_b, m_c});
    setLogging(1);
    TestUtil::writeFile(w()->settings().logFilePath(), "record of an earlier run\r\n");
    QVERIFY(!m_out.endsWith(QLatin1Char('/')));

    QVERIFY(convert());
    QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join('\n')));

    // One job per row, in list order, each row selected while it ran, the
    // queue open for more files and Convert offering to stop.
    QCOMPARE(jobs.startedRows, (QList<int>{0, 1, 2}));
    QCOMPARE(jobs.listEnabledWhileRunning, (QList<bool>{true, true, true}));
    QCOMPARE(jobs.addEnabledWhileRunning, (QList<bool>{true, true, true}));
    QCOMPARE(jobs.convertEnabledWhileRunning, (QList<bool>{true, true, true}));
    QCOMPARE(jobs.captionsWhileRunning, QStringList(3, TestUtil::mainText("StringStopCaption")));

    // The status line followed each job.
    const QStringList paths{m_a, m_b, m_c};
    for (int row = 0; row < 3; ++row) {
        const QString expected = Templates::format(TestUtil::mainText("msgStatusRun"), QStringLiteral("%1/3").arg(row + 1)) +
                                 QStringLiteral(" [00:00:00-00:00:01] ") + paths[row];
        QVERIFY2(jobs.statusTexts[row].contains(expected), qPrintable(jobs.statusTexts[row].join('\n')));
        QCOMPARE(jobs.maxBar[row], 99);
    }

    // The finish question, answered Yes: the folder opens with its separator.
    QCOMPARE(modals.texts, QStringList{TestUtil::mainText("msgFolderView") + QStringLiteral("\r\n\r\n") + TestUtil::mainText("msgFinishInfo")});
    QCOMPARE(modals.titles, QStringList{ZendrelApplication::title()});
    QCOMPARE(opened, QStringList{m_out + QLatin1Char('/')});
    QCOMPARE(TestUtil::control<QLabel>("statusLine")->text(), TestUtil::mainText("msgStatusReady"));
    QCOMPARE(TestUtil::control<QProgressBar>("progressBar")->value(), 0);
    QCOMPARE(TestUtil::action("convertAction")->text(), TestUtil::mainText("StringStartCaption"));
    verifyIdle();

    // Quick jobs that converted well are no failures.
    QVERIFY(!TestUtil::dialog<UnsupportedFormatDialog>()->isVisible());
    for (const QString &name : {QStringLiteral("a.avi"), QStringLiteral("b clip 'x'.avi"), QStringLiteral("c.avi")}) {
        const QByteArray p = TestUtil::probe(out(name));
        QVERIFY2(p.contains("codec_type=\"video\"") && p.contains("codec_name=\"mpeg4\""), p.constData());
        QVERIFY2(p.contains("codec_type=\"audio\""), p.constData());
        const int at = p.indexOf("format.duration=\"");
        QVERIFY(at >= 0);
        const double seconds = p.mid(at + 17, 8).toDouble();
        QVERIFY2(seconds > 0.5 && seconds < 1.5, p.constData());
    }

    // The log holds this run only: each job's command, in order.
    const QString log = QString::fromUtf8(TestUtil::readFile(w()->settings().logFilePath()));
    QVERIFY(!log.contains(QStringLiteral("earlier run")));
    const QString program = m_dir + QStringLiteral("libm9s.exe -i ");
    const int first = log.indexOf(program + m_a);
    const int second = log.indexOf(program + m_b);
    const int third = log.indexOf(program + m_c);
    QVERIFY2(first >= 0 && first < second && second < third, qPrintable(log.left(2000)));
}

void TestWindowRun::failedInputsAreReported()
{
    TestUtil::ErrorRecorder errors;
    JobWatch jobs;
    const QString notMedia = m_clips + QStringLiteral("/broken.mpg");
    const QString damaged = m_clips + QStringLiteral("/damaged.wmv");
    const QString gone = m_clips + QStringLiteral("/gone.mkv");
    TestUtil::writeFile(notMedia, QByteArray(4096, 'z'));
    QFile::remove(damaged);
    QFile::remove(gone);
    QVERIFY(QFile::copy(m_a, damaged));
    QVERIFY(QFile::copy(m_a, gone));
    enqueue({m_a, notMedia, gone, damaged});
    // The probes run in the background; a file that is not media is marked
    // as such and passed over, the others wait as they are.
    const auto allProbed = [] {
        for (int row = 0; row < w()->queue()->count(); ++row)
            if (!w()->queue()->at(row).probed)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allProbed(), 20000);
    QCOMPARE(w()->queue()->at(1).state, JobState::Unreadable);
    QCOMPARE(w()->queue()->at(2).state, JobState::Waiting);
    // Files that change after they were added fail in the encoder: one is
    // gone, one is now a folder (a file the encoder cannot decode would be a
    // format it cannot handle: the codecs dialog).
    QFile::remove(gone);
    QFile::remove(damaged);
    QVERIFY(QDir().mkpath(damaged));

    // Broken inputs are failed jobs, not missing codecs: one box says how
    // the run went and gives each file with the encoder's reason.
    QString text, details;
    TestUtil::answerNextModal(QStringLiteral("OK"), [&](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            text = box->text();
            details = box->detailedText();
        }
    });
    QVERIFY(convert());

    QCOMPARE(jobs.startedRows, (QList<int>{0, 2, 3}));
    // One converted, two failed, none skipped, one unreadable, none left.
    QCOMPARE(text, TestUtil::mainText("msgRunTally").arg(1).arg(2).arg(0).arg(1).arg(0));
    const QStringList lines = details.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(gone + QStringLiteral(": ")) && lines[0].contains(QStringLiteral("No such file")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(damaged + QStringLiteral(": ")), qPrintable(lines[1]));
    QCOMPARE(w()->queue()->at(1).state, JobState::Unreadable);
    QVERIFY(!TestUtil::dialog<UnsupportedFormatDialog>()->isVisible());
    QCOMPARE(TestUtil::control<QLabel>("statusLine")->text(), TestUtil::mainText("msgStatusReady"));
    QVERIFY(errors.texts.isEmpty());
    verifyIdle();
    QVERIFY(TestUtil::probe(out(QStringLiteral("a.avi"))).contains("codec_type=\"video\""));
    // Nothing of a failed job stays under its output name.
    for (const QString &name : {QStringLiteral("broken.avi"), QStringLiteral("gone.avi"), QStringLiteral("damaged.avi")})
        QVERIFY2(!QFileInfo::exists(out(name)), qPrintable(name));
    QVERIFY(QDir(damaged).removeRecursively());
}

// A setting the output format cannot take is the user's to change: the
// message names it and offers no codecs to download.
void TestWindowRun::refusedSettingIsNamed()
{
    TestUtil::ErrorRecorder errors;
    TestUtil::selectFormat(QStringLiteral("mp3.pf"));
    setBox(TestUtil::box("sampleRateCombo"), QStringLiteral("12345"));
    QCOMPARE(TestUtil::box("sampleRateCombo")->currentText(), QStringLiteral("12345"));
    enqueue({m_a});
    QString boxName, text, info, details;
    TestUtil::answerNextModal(QStringLiteral("OK"), [&](QWidget *w) {
        boxName = w->objectName();
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            text = box->text();
            info = box->informativeText();
            details = box->detailedText();
        }
    });
    QVERIFY(convert());

    QCOMPARE(boxName, QStringLiteral("failedJobsBox"));
    QCOMPARE(text, TestUtil::mainText("msgRunTally").arg(0).arg(1).arg(0).arg(0).arg(0));
    QVERIFY2(info.startsWith(TestUtil::mainText("msgOutputRefused").section(QStringLiteral("%1"), 0, 0)) &&
                 info.contains(QStringLiteral("sample rate 12345")),
             qPrintable(info));
    QVERIFY(!info.contains(TestUtil::mainText("msgFailedJobs")));
    QVERIFY2(details.startsWith(m_a + QStringLiteral(": ")), qPrintable(details));
    QVERIFY(!TestUtil::dialog<UnsupportedFormatDialog>()->isVisible());
    QVERIFY(!QFileInfo::exists(out(QStringLiteral("a.mp3"))));
    QVERIFY(errors.texts.isEmpty());
    verifyIdle();
}

void TestWindowRun::unsupportedFormatsGetTheCodecsDialog()
{
    TestUtil::ErrorRecorder errors;
    ModalWatch modals(QStringLiteral("No"));
    // Video of a kind no decoder knows: the tag is all that names it.
    const QString unknown = m_clips + QStringLiteral("/unknown.MPG");
    QVERIFY(TestUtil::run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", m_a, "-map", "0:v", "-c",
                                                    "copy", "-tag:v", "ZZZZ", "-strict", "-1", "-f", "avi", unknown}));
    enqueue({m_a, unknown});
    QFile::remove(w()->settings().logFilePath());
    QVERIFY(convert());

    QVERIFY(modals.texts.isEmpty()); // no finish question
    QVERIFY(TestUtil::dialog<UnsupportedFormatDialog>()->isVisible());
    QVERIFY(!TestUtil::dialog<UnsupportedFormatDialog>()->isModal());
    QCOMPARE(TestUtil::dialog<UnsupportedFormatDialog>()->formats(), QStringLiteral(".MPG"));
    // Without a log, the box shows what the encoder said of each failure.
    const QString shown = TestUtil::inDialog<QTextEdit>(TestUtil::dialog<UnsupportedFormatDialog>(), "reportTextEdit")->toPlainText();
    QVERIFY2(shown.startsWith(unknown + QStringLiteral(": ")), qPrintable(shown));
    QVERIFY(errors.texts.isEmpty());
    verifyIdle();
}

void TestWindowRun::errorEndsRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("output folder is a file") << "folder";
    QTest::newRow("encoder missing") << "encoder";
}

void TestWindowRun::errorEndsRun()
{
    QFETCH(QString, kind);
    ModalWatch modals(QStringLiteral("Yes"));
    JobWatch jobs;
    enqueue({m_a, m_b});
    const QString encoder = m_dir + QStringLiteral("libm9s.exe");
    const QString logPath = w()->settings().logFilePath();
    QString expectedError;
    if (kind == QLatin1String("folder")) {
        const QString file = m_tmp.filePath(QStringLiteral("plain-file"));
        TestUtil::writeFile(file, "x");
        TestUtil::control<QLineEdit>("outputFolderEdit")->setText(file + QStringLiteral("/sub"));
        expectedError = QStringLiteral("The output folder %1 is not a folder.").arg(file + QStringLiteral("/sub"));
    } else {
        QVERIFY(QFile::rename(encoder, encoder + QStringLiteral(".away")));
        expectedError = QStringLiteral("Cannot run %1: No such file or directory").arg(encoder);
    }
    TestUtil::control<QLabel>("statusLine")->setText(QStringLiteral("last text"));

    TestUtil::ErrorRecorder errors;
    QVERIFY(convert());

    if (kind == QLatin1String("encoder"))
        QVERIFY(QFile::rename(encoder + QStringLiteral(".away"), encoder));

    // The error is shown, nothing else is started or asked, nothing is
    // written under an output's name.
    QCOMPARE(errors.texts, QStringList{expectedError});
    QVERIFY(jobs.startedRows.isEmpty());
    QVERIFY(modals.texts.isEmpty());
    QVERIFY(!TestUtil::dialog<UnsupportedFormatDialog>()->isVisible());
    QCOMPARE(TestUtil::control<QLabel>("statusLine")->text(), QStringLiteral("last text"));
    QVERIFY(!QFile::exists(out(QStringLiteral("a.avi"))));
    QVERIFY(!QFile::exists(out(QStringLiteral("b clip 'x'.avi"))));
    verifyIdle();

    // A new run can start at once.
    TestUtil::control<QLineEdit>("outputFolderEdit")->setText(m_out);
    QVERIFY(convert());
    QCOMPARE(errors.texts, QStringList{expectedError});
    QCOMPARE(jobs.startedRows, (QList<int>{0, 1}));
    QCOMPARE(modals.texts.size(), 1);
    QVERIFY(TestUtil::probe(out(QStringLiteral("a.avi"))).contains("codec_type=\"video\""));
}

void TestWindowRun::convertBetweenJobsStartsNoSecondRun()
{
    TestUtil::ErrorRecorder errors;
    ModalWatch modals(QStringLiteral("No"));
    JobWatch jobs;
    enqueue({m_a, m_b});
    // Convert pressed right as the first job ends: no encoder runs, the
    // caption offers to start, but the run is not over.
    int presses = 0;
    jobs.onEnded = [&](int row) {
        if (row == 0 && presses++ == 0) {
            QVERIFY(!w()->runner()->isEncoding());
            QCOMPARE(TestUtil::action("convertAction")->text(), TestUtil::mainText("StringStartCaption"));
            TestUtil::action("convertAction")->trigger();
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
// is in, `interrupt` runs from the event loop, as a click would.
void TestWindowRun::interruptSecondJob(JobWatch &jobs, std::function<void()> interrupt)
{
    setSettings(QStringLiteral("1280x720"), QStringLiteral("25"));
    enqueue({m_a, m_long, m_c});
    bool done = false;
    jobs.onOutput = [&](int row, const QString &text) {
        if (row == 1 && !done && text.contains(QStringLiteral("=ffmpeg_release_time"))) {
            done = true;
            QTimer::singleShot(0, w(), interrupt);
        }
    };
    QVERIFY(convert());
    QVERIFY(done);
    QCOMPARE(jobs.startedRows, (QList<int>{0, 1}));
    QVERIFY(!QFile::exists(out(QStringLiteral("c.avi"))));
    // Neither the encoder nor anything it started is left running.
    QVERIFY(jobs.pids.value(1) > 0);
    QVERIFY(TestUtil::processGroupGone(jobs.pids.value(1)));
}

void TestWindowRun::stopDuringSecondJob()
{
    TestUtil::ErrorRecorder errors;
    ModalWatch modals(QStringLiteral("Yes"));
    JobWatch jobs;
    interruptSecondJob(jobs, [] { TestUtil::action("convertAction")->trigger(); });
    QVERIFY(modals.texts.isEmpty()); // the run ends without a word
    QVERIFY(!TestUtil::dialog<UnsupportedFormatDialog>()->isVisible());
    QVERIFY(errors.texts.isEmpty());
    QVERIFY(TestUtil::probe(out(QStringLiteral("a.avi"))).contains("codec_type=\"video\""));
    QVERIFY(!QFile::exists(out(QStringLiteral("long.avi")))); // a stopped job leaves nothing
    QCOMPARE(TestUtil::action("convertAction")->text(), TestUtil::mainText("StringStartCaption"));
    QCOMPARE(TestUtil::control<QLabel>("statusLine")->text(), TestUtil::mainText("msgStatusReady"));
    verifyIdle();
}

// What is wrong before the run is said before it starts: a typed value the
// encoder cannot take names its box; a missing output folder is offered to
// be made; an unwritable log is said once and the run goes on.
void TestWindowRun::checksBeforeTheRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("bit rate abc") << "bitrate";
    QTest::newRow("missing folder, not made") << "folder no";
    QTest::newRow("missing folder, made") << "folder yes";
    QTest::newRow("log cannot be written") << "log";
}

void TestWindowRun::checksBeforeTheRun()
{
    QFETCH(QString, kind);
    TestUtil::ErrorRecorder errors;
    enqueue({m_a});
    const QString missing = m_tmp.filePath(QStringLiteral("new folder/deeper"));
    QDir(m_tmp.filePath(QStringLiteral("new folder"))).removeRecursively();
    const QString logPath = w()->settings().logFilePath();
    if (kind == QLatin1String("bitrate")) {
        setBox(TestUtil::box("videoBitrateCombo"), QStringLiteral("abc"));
    } else if (kind.startsWith(QLatin1String("folder"))) {
        TestUtil::control<QLineEdit>("outputFolderEdit")->setText(missing);
    } else {
        setLogging(1);
        QFile::remove(logPath);
        QVERIFY(QDir().mkpath(logPath)); // a folder where the log belongs
    }
    JobWatch jobs;
    ModalWatch modals(kind == QLatin1String("folder no") ? QStringLiteral("No") : QStringLiteral("Yes"));
    QVERIFY(convert());

    if (kind == QLatin1String("bitrate")) {
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts.first().contains(QStringLiteral("\"abc\"")) &&
                     errors.texts.first().contains(TestUtil::control<QLabel>("videoBitrateLabel")->text().remove(QLatin1Char(':'))),
                 qPrintable(errors.texts.first()));
        QVERIFY(jobs.startedRows.isEmpty());
    } else if (kind == QLatin1String("folder no")) {
        QCOMPARE(modals.texts, QStringList{TestUtil::mainText("msgFolderMissing").arg(missing)});
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(jobs.startedRows.isEmpty());
        QVERIFY(errors.texts.isEmpty());
    } else if (kind == QLatin1String("folder yes")) {
        QCOMPARE(modals.texts.value(0), TestUtil::mainText("msgFolderMissing").arg(missing));
        QVERIFY(QFileInfo(missing).isDir());
        QCOMPARE(jobs.startedRows, QList<int>{0});
        QVERIFY(TestUtil::probe(missing + QStringLiteral("/a.avi")).contains("codec_type=\"video\""));
    } else {
        QDir(logPath).removeRecursively();
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts.first().startsWith(QStringLiteral("Cannot write the encoder log %1").arg(logPath)),
                 qPrintable(errors.texts.first()));
        QCOMPARE(jobs.startedRows, QList<int>{0});
        QVERIFY(TestUtil::probe(out(QStringLiteral("a.avi"))).contains("codec_type=\"video\""));
    }
    verifyIdle();
}

// A box the format fixes is still fixed after a run, and a run with a file
// passed over does not claim that all files were converted.
void TestWindowRun::profileLocksSurviveARun()
{
    TestUtil::selectFormat(QStringLiteral("mkv_copy.pf"));
    QVERIFY(!TestUtil::box("videoCodecCombo")->isEnabled());
    enqueue({m_a, m_b});
    TestUtil::writeFile(out(QStringLiteral("b clip 'x'.mkv")), "already there");
    w()->runner()->planner().setRememberedAnswer(OutputPlanner::SkipAll);
    ModalWatch modals(QStringLiteral("No"));
    QVERIFY(convert());
    QVERIFY(!TestUtil::box("videoCodecCombo")->isEnabled());
    QVERIFY(TestUtil::box("formatCombo")->isEnabled());
    QCOMPARE(modals.texts.size(), 1);
    QVERIFY2(modals.texts.first().startsWith(TestUtil::mainText("msgRunTally").arg(1).arg(0).arg(1).arg(0).arg(0)),
             qPrintable(modals.texts.first()));
    QCOMPARE(TestUtil::readFile(out(QStringLiteral("b clip 'x'.mkv"))), QByteArray("already there"));
}

void TestWindowRun::closingWindowEndsRun()
{
    TestUtil::ErrorRecorder errors;
    ModalWatch modals(QStringLiteral("Yes"));
    JobWatch jobs;
    setSettings(QStringLiteral("1280x720"), QStringLiteral("25"));
    enqueue({m_a, m_long, m_c});
    bool closed = false;
    jobs.onOutput = [&](int row, const QString &text) {
        if (row == 1 && !closed && text.contains(QStringLiteral("=ffmpeg_release_time"))) {
            closed = true;
            QTimer::singleShot(0, w(), [] { mainWindow()->close(); });
        }
    };
    TestUtil::action("convertAction")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(closed && !w()->isVisible(), 60000);
    // Closing during a run asks first (answered Yes); then the queue is
    // empty, the encoders are gone, nothing else was asked or shown.
    QCOMPARE(modals.texts, QStringList{TestUtil::mainText("msgCloseDuringRun")});
    QCOMPARE(w()->queue()->count(), 0);
    QVERIFY(!w()->runner()->isRunning());
    QVERIFY(jobs.pids.value(1) > 0);
    QVERIFY(TestUtil::processGroupGone(jobs.pids.value(1)));
    QVERIFY(!QFile::exists(out(QStringLiteral("c.avi"))));
    QVERIFY(!QFile::exists(out(QStringLiteral("long.avi")))); // nothing half done
    QVERIFY(!TestUtil::dialog<UnsupportedFormatDialog>()->isVisible());
    QVERIFY(errors.texts.isEmpty());
}

ZENDREL_TEST_MAIN(TestWindowRun)
#include "tst_windowrun.moc"
