// Pausing a run with the real encoder program and FFmpeg: every encoder's
// process group is held and writes nothing, no job starts while paused, the
// run goes on to its end after resume(), a stop while paused leaves nothing
// behind, and the time paused is not counted in a job's speed.
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using RunFixture::RunWatch;
using RunFixture::states;

namespace {

// True when the encoder and the FFmpeg it started are both there and held.
bool groupHeld(qint64 pgid)
{
    const QString found = TestUtil::processGroupStates(pgid);
    return found.size() >= 2 && found.count(QLatin1Char('T')) == found.size();
}

// A moving picture at 25 frames a second: each frame costs the encoder,
// so a job lasts long enough to be caught while FFmpeg runs.
void makeMovingClip(const QString &path, int seconds)
{
    TestUtil::makeClip(path, QStringLiteral("testsrc2=size=320x240:rate=25:duration=%1").arg(seconds),
                       QStringLiteral("sine=frequency=440:duration=%1").arg(seconds));
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

class TestRunnerPause : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_encoderDir, m_out;
    QStringList m_shortJobs; // a second or so each
    QString m_long, m_long2; // half a minute or more each

    QString out(const QString &name) const { return m_out + QLatin1Char('/') + name; }

    void enqueue(JobQueue &queue, const QStringList &paths)
    {
        for (const QString &p : paths)
            QVERIFY2(queue.addFile(p), qPrintable(p));
    }

    void prepare(Runner &runner)
    {
        runner.setProgramDir(m_encoderDir);
        runner.setLogPath(m_tmp.filePath(QStringLiteral("logFile.txt")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_encoderDir = QFileInfo(TestUtil::encoderPath()).absolutePath() + QLatin1Char('/');
        m_out = m_tmp.filePath(QStringLiteral("out"));
        const QString clips = m_tmp.filePath(QStringLiteral("clips/"));
        QVERIFY(QDir().mkpath(clips));
        m_shortJobs = QStringList{clips + "a.avi", clips + "b clip 'x'.avi", clips + "c.mkv"};
        for (const QString &path : std::as_const(m_shortJobs))
            makeMovingClip(path, 10);
        m_long = clips + QStringLiteral("long.avi");
        m_long2 = clips + QStringLiteral("long2.avi");
        makeMovingClip(m_long, 300);
        QVERIFY(QFile::copy(m_long, m_long2));
    }

    void init()
    {
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
    }

    void pauseHoldsEveryEncoder_data()
    {
        QTest::addColumn<int>("maxParallel");
        QTest::addColumn<int>("raisedTo"); // while paused; 0: unchanged
        QTest::newRow("one at a time") << 1 << 0;
        QTest::newRow("two at a time") << 2 << 0;
        QTest::newRow("more allowed while paused") << 1 << 3;
    }

    // Paused once FFmpeg runs for every job taken up: each encoder's whole
    // process group is held and none ends, no job starts in a second (a job
    // takes about that long), and resume() goes on until every row is done.
    void pauseHoldsEveryEncoder()
    {
        QFETCH(int, maxParallel);
        QFETCH(int, raisedTo);
        JobQueue queue;
        enqueue(queue, m_shortJobs);
        Runner runner(&queue);
        prepare(runner);
        runner.setMaxParallel(maxParallel);
        RunWatch watch(runner, queue);
        QSignalSpy pausedChanged(&runner, &Runner::pausedChanged);
        QSet<quint64> readingInput; // FFmpeg has told the input's length
        connect(&runner, &Runner::jobOutput, &watch.context, [&](quint64 id, const QString &text) {
            if (!text.contains(QStringLiteral("=ffmpeg_release_duration")))
                return;
            readingInput.insert(id);
            if (readingInput.size() == maxParallel && pausedChanged.isEmpty())
                QTimer::singleShot(0, &runner, [&] { runner.pause(); }); // as a click would
        });

        QVERIFY(runner.start(m_out, RunFixture::slowSettings()));
        QTRY_VERIFY(runner.isPaused());
        QCOMPARE(runner.encodingCount(), maxParallel);
        QCOMPARE(watch.pids.size(), maxParallel);
        if (raisedTo)
            runner.setMaxParallel(raisedTo);
        for (const qint64 pid : std::as_const(watch.pids))
            QTRY_VERIFY2_WITH_TIMEOUT(groupHeld(pid), qPrintable(TestUtil::processGroupStates(pid)), 2000);

        const QStringList boundaries = watch.jobBoundaries();
        QTest::qWait(1000);
        QCOMPARE(watch.jobBoundaries(), boundaries);
        QCOMPARE(runner.encodingCount(), maxParallel);
        QStringList expected{"Running", "Running", "Waiting"};
        if (maxParallel == 1)
            expected[1] = QStringLiteral("Waiting");
        QCOMPARE(states(queue), expected);
        for (const char *name : {"a.avi", "b clip 'x'.avi", "c.avi"})
            QVERIFY2(!QFileInfo::exists(out(QString::fromUtf8(name))), name);
        QVERIFY(runner.isRunning());

        runner.resume();
        QVERIFY(!runner.isPaused());
        QVERIFY(watch.waitFinished());
        QCOMPARE(pausedChanged.size(), 2);
        QCOMPARE(pausedChanged[0][0].toBool(), true);
        QCOMPARE(pausedChanged[1][0].toBool(), false);
        QCOMPARE(states(queue), (QStringList{"Done", "Done", "Done"}));
        QCOMPARE(watch.summaries.first().converted, 3);
        QVERIFY(!watch.summaries.first().stopped);
        QCOMPARE(watch.maxEncoding, qMin(3, qMax(maxParallel, raisedTo)));
        for (const char *name : {"a.avi", "b clip 'x'.avi", "c.avi"})
            QVERIFY2(TestUtil::probe(out(QString::fromUtf8(name))).contains("codec_name=\"mpeg4\""), name);
    }

    // A long job paused once it has written something: its file does not
    // grow while it is held, it goes on after resume(), and its speed counts
    // only the time it was not paused.
    void pausedJobWritesNothingAndIsNotTimed()
    {
        JobQueue queue;
        enqueue(queue, {m_long});
        Runner runner(&queue);
        prepare(runner);
        RunWatch watch(runner, queue);
        QElapsedTimer sinceEncoderStarted;
        connect(&runner, &Runner::encoderStarted, &watch.context, [&] { sinceEncoderStarted.start(); });
        // Each report with how long the job had run by the clock.
        QList<QPair<JobProgress, qint64>> reports;
        connect(&runner, &Runner::jobProgress, &watch.context,
                [&](quint64, const JobProgress &p) { reports.append({p, sinceEncoderStarted.elapsed()}); });
        QVERIFY(runner.start(m_out, RunFixture::slowSettings()));
        // The job's own file, which the encoder writes into.
        const QString partFile = queue.at(0).partialPath;
        QVERIFY(partFile.startsWith(m_out + QStringLiteral("/.long.")));
        QTRY_VERIFY_WITH_TIMEOUT(fileSize(partFile) > 0 && !reports.isEmpty() && reports.last().first.secondsDone > 0,
                                 30000);
        const JobProgress beforePause = reports.last().first;
        QElapsedTimer pausedFor;
        pausedFor.start();
        runner.pause();
        QTRY_VERIFY_WITH_TIMEOUT(groupHeld(watch.pids.value(0)), 2000);
        QTest::qWait(100); // what the encoder wrote before it was held arrives
        const qint64 heldSize = fileSize(partFile);
        const double heldSeconds = reports.last().first.secondsDone;
        QTest::qWait(2000);
        QCOMPARE(fileSize(partFile), heldSize);
        QCOMPARE(reports.last().first.secondsDone, heldSeconds);
        QCOMPARE(queue.at(0).state, JobState::Running);

        runner.resume();
        const qint64 pausedMs = pausedFor.elapsed();
        const int firstAfter = int(reports.size());
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() > firstAfter && reports.last().first.secondsDone > heldSeconds
                                     && reports.last().second > reports[firstAfter].second + 1000,
                                 30000);
        QTRY_VERIFY(fileSize(partFile) > heldSize);

        // Output seconds a second of running, the pause left out: counted in,
        // the speed would be (run time) / (run time + pause), here about half.
        const auto [after, ranMs] = reports.last();
        const double unpausedSeconds = (ranMs - pausedMs) / 1000.0;
        const double ratio = after.speed * unpausedSeconds / after.secondsDone;
        qInfo("speed %.2f before the pause, %.2f after a pause of %lld ms; by the clock without the pause %.2f",
              beforePause.speed, after.speed, pausedMs, after.secondsDone / unpausedSeconds);
        QVERIFY2(ratio > 0.8 && ratio < 1.25, qPrintable(QString::number(ratio)));

        runner.stop();
        QVERIFY(watch.waitFinished());
        QCOMPARE(queue.at(0).state, JobState::Stopped);
        QVERIFY(!QFileInfo::exists(partFile));
        QVERIFY(TestUtil::processGroupGone(watch.pids.value(0)));
    }

    void stopWhilePaused_data()
    {
        QTest::addColumn<bool>("shutdown");
        QTest::addColumn<int>("raisedTo"); // while paused; 0: unchanged
        QTest::newRow("stop") << false << 0;
        QTest::newRow("stop after more were allowed") << false << 3;
        QTest::newRow("shutdown") << true << 0;
    }

    // Two long jobs held, then stopped: both end as Stopped with nothing
    // written, no process of theirs stays, the third row is never taken up.
    // A shutdown does the same before it returns, without a word.
    void stopWhilePaused()
    {
        QFETCH(bool, shutdown);
        QFETCH(int, raisedTo);
        JobQueue queue;
        enqueue(queue, {m_long, m_long2, m_shortJobs.first()});
        Runner runner(&queue);
        prepare(runner);
        runner.setMaxParallel(2);
        RunWatch watch(runner, queue);
        QVERIFY(runner.start(m_out, RunFixture::slowSettings()));
        const QStringList parts{queue.at(0).partialPath, queue.at(1).partialPath};
        QTRY_VERIFY_WITH_TIMEOUT(fileSize(parts[0]) > 0 && fileSize(parts[1]) > 0, 30000);
        runner.pause();
        for (const qint64 pid : std::as_const(watch.pids))
            QTRY_VERIFY_WITH_TIMEOUT(groupHeld(pid), 2000);
        if (raisedTo)
            runner.setMaxParallel(raisedTo);

        if (shutdown) {
            runner.shutdown();
            QVERIFY(!runner.isRunning());
            QVERIFY(!runner.isEncoding());
            QTest::qWait(200);
            QVERIFY(watch.summaries.isEmpty());
        } else {
            runner.stop();
            QVERIFY(watch.waitFinished());
            QVERIFY(watch.summaries.first().stopped);
            QCOMPARE(watch.summaries.first().converted, 0);
            QCOMPARE(states(queue).mid(0, 2), (QStringList{"Stopped", "Stopped"}));
        }
        QVERIFY(!runner.isPaused());
        for (const qint64 pid : std::as_const(watch.pids))
            QVERIFY2(TestUtil::processGroupGone(pid, 3000), qPrintable(TestUtil::processGroupStates(pid)));
        for (const QString &path : parts)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(RunFixture::partialFiles(m_out), QStringList());
        for (const char *name : {"long.avi", "long2.avi", "a.avi"})
            QVERIFY2(!QFileInfo::exists(out(QString::fromUtf8(name))), name);

        QVERIFY2(!watch.jobBoundaries().contains(QStringLiteral("started 2")), qPrintable(watch.jobBoundaries().join(u',')));
        if (!shutdown) {
            QCOMPARE(queue.at(2).state, JobState::Waiting);
        }
    }
};

QTEST_GUILESS_MAIN(TestRunnerPause)
#include "tst_runnerpause.moc"
