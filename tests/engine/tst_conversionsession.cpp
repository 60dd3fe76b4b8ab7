// The conversion session: the queue, runner, estimate, probe and saved
// queue wired together once, driven as a front end drives it, with the real
// encoder program on short clips.
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/media/MediaProbe.h"
#include "engine/program/Settings.h"
#include "engine/queue/JobQueue.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/queue/QueueStore.h"
#include "engine/running/ConversionSession.h"
#include "engine/running/Runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using RunFixture::states;

class TestConversionSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_programDir;
    RunFixture::Clips m_clips;

    static ConversionSession::RunOptions runOptions(const QString &folder)
    {
        ConversionSession::RunOptions options;
        options.outputFolder = folder;
        options.settings = RunFixture::settings();
        return options;
    }

    static bool waitForRun(ConversionSession &session)
    {
        QSignalSpy finished(session.runner(), &Runner::runFinished);
        return session.runner()->isRunning() ? finished.wait(60000) : true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_programDir = TestUtil::makeProgramDir(m_tmp, true);
        m_clips.make(m_tmp.filePath(QStringLiteral("clips")));
    }

    // A run into the run's folder, a row into its own folder; every file
    // probed and counted in the estimate; then one row converted again on
    // its own while the other keeps its state.
    void runsAndConvertsAgain()
    {
        const Settings settings(m_programDir);
        ConversionSession session(settings);
        const QString runFolder = m_tmp.filePath(QStringLiteral("run"));
        const QString ownFolder = m_tmp.filePath(QStringLiteral("own"));
        QVERIFY(QDir().mkpath(runFolder) && QDir().mkpath(ownFolder));
        QVERIFY(session.addFile(m_clips.a));
        QVERIFY(session.addFile(m_clips.c, ownFolder));
        QVERIFY(!session.addFile(m_clips.a)); // once
        QTRY_VERIFY_WITH_TIMEOUT(session.queue()->at(0).probed && session.queue()->at(1).probed, 30000);
        QCOMPARE(session.queue()->at(1).media.videoCodec, QStringLiteral("mpeg4"));

        QVERIFY(session.start(runOptions(runFolder)));
        QVERIFY(!session.start(runOptions(runFolder))); // one run at a time
        QVERIFY(waitForRun(session));
        QCOMPARE(states(*session.queue()), (QStringList{"Done", "Done"}));
        QCOMPARE(session.queue()->at(0).outputPath, runFolder + QStringLiteral("/a.avi"));
        QCOMPARE(session.queue()->at(1).outputPath, ownFolder + QStringLiteral("/c.avi"));
        QVERIFY(TestUtil::probe(runFolder + QStringLiteral("/a.avi")).contains("mpeg4"));
        QVERIFY(TestUtil::probe(ownFolder + QStringLiteral("/c.avi")).contains("mpeg4"));
        const QueueEstimator::Snapshot done = session.estimator()->snapshot();
        QCOMPARE(done.filesDone, 2);
        QCOMPARE(done.filesTotal, 2);

        // Converted again alone, into a folder of this run.
        const QString again = m_tmp.filePath(QStringLiteral("again"));
        QVERIFY(QDir().mkpath(again));
        QVERIFY(session.start(runOptions(again), {session.queue()->at(0).id}));
        QVERIFY(waitForRun(session));
        QCOMPARE(session.queue()->at(0).outputPath, again + QStringLiteral("/a.avi"));
        QVERIFY(TestUtil::probe(again + QStringLiteral("/a.avi")).contains("mpeg4"));
        QCOMPARE(session.estimator()->snapshot().filesTotal, 1);
        QCOMPARE(states(*session.queue()), (QStringList{"Done", "Done"}));
        QVERIFY(!QFileInfo::exists(again + QStringLiteral("/c.avi")));
    }

    // The queue stays open during a run: rows added are converted in it, in
    // list order when their turn comes (moved meanwhile); a row
    // removed while it waits is not converted, the row converting cannot be
    // removed; a finished row converted again joins the run. The summary
    // counts each row once, as it ended last.
    void queueOpenDuringRun()
    {
        const Settings settings(m_programDir);
        ConversionSession session(settings);
        const QString out = m_tmp.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(out));
        JobQueue *queue = session.queue();
        QVERIFY(session.addFile(m_clips.longClip));
        queue->setTrim(0, QStringLiteral("00:00:00"), QStringLiteral("00:00:04"));
        RunFixture::RunWatch watch(*session.runner(), *queue);
        QStringList order; // inputs as their encoders started
        connect(session.runner(), &Runner::encoderStarted, &watch.context,
                [&](quint64 id) { order << QFileInfo(queue->find(id)->inputPath).fileName(); });
        bool changed = false, convertedAgain = false;
        connect(session.runner(), &Runner::jobProgress, &watch.context, [&](quint64 id, const JobProgress &) {
            if (changed || queue->rowOf(id) != 0)
                return;
            changed = true;
            QVERIFY(session.addFile(m_clips.a));
            QVERIFY(session.addFile(m_clips.b));
            QVERIFY(session.addFile(m_clips.c));
            QVERIFY(queue->moveUp(3)); // c before b
            QVERIFY(!session.removeRow(0)); // converting
            QVERIFY(session.removeRow(1)); // a, waiting
        });
        connect(session.runner(), &Runner::jobFinished, &watch.context, [&](quint64 id, JobState) {
            if (convertedAgain || !queue->find(id) || !queue->find(id)->inputPath.endsWith(QLatin1String("c.mkv")))
                return;
            convertedAgain = true;
            QVERIFY(session.convertAgain({id}, runOptions(out)));
        });

        QVERIFY(session.start(runOptions(out), {}));
        QVERIFY(watch.waitFinished());
        // In list order, whenever a job ends: c, converted again, is above b.
        QCOMPARE(order, (QStringList{"long.avi", "c.mkv", "c.mkv", "b clip 'x'.avi"}));
        QCOMPARE(states(*queue), (QStringList{"Done", "Done", "Done"}));
        const RunSummary summary = watch.summaries.first();
        QCOMPARE(summary.converted, 3);
        QCOMPARE(summary.notConverted, 0);
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/a.avi")));
        QCOMPARE(session.estimator()->snapshot().filesTotal, 3);

        // Converted again when no run goes on: that row alone, and a run
        // that ends as usual.
        QVERIFY(session.addFile(m_clips.a));
        const QString again = m_tmp.filePath(QStringLiteral("open-again"));
        QVERIFY(QDir().mkpath(again));
        QVERIFY(session.convertAgain({queue->at(1).id}, runOptions(again)));
        QVERIFY(watch.waitFinished(2));
        QCOMPARE(order.last(), QStringLiteral("c.mkv"));
        QCOMPARE(watch.summaries.last().converted, 1);
        QCOMPARE(watch.summaries.last().notConverted, 0);
        QCOMPARE(states(*queue), (QStringList{"Done", "Done", "Done", "Waiting"}));
        QCOMPARE(QDir(again).entryList(QDir::Files | QDir::Hidden), QStringList{"c.avi"});
    }

    // A stop counts what the run did not convert: the job stopped and the
    // rows it never reached.
    void stoppedRunCountsTruthfully()
    {
        const Settings settings(m_programDir);
        ConversionSession session(settings);
        const QString out = m_tmp.filePath(QStringLiteral("stopped"));
        QVERIFY(QDir().mkpath(out));
        for (const QString &clip : {m_clips.longClip, m_clips.a, m_clips.b})
            QVERIFY(session.addFile(clip));
        RunFixture::RunWatch watch(*session.runner(), *session.queue());
        connect(session.runner(), &Runner::jobProgress, &watch.context,
                [&] { QTimer::singleShot(0, session.runner(), &Runner::stop); });
        ConversionSession::RunOptions options = runOptions(out);
        options.settings = RunFixture::slowSettings();
        QVERIFY(session.start(options));
        QVERIFY(watch.waitFinished());
        const RunSummary summary = watch.summaries.first();
        QVERIFY(summary.stopped);
        QCOMPARE(summary.converted, 0);
        QCOMPARE(summary.notConverted, 3);
        const QueueEstimator::Snapshot figures = session.estimator()->snapshot();
        QCOMPARE(figures.filesDone, 0);
        QVERIFY(figures.percent < 50);
    }

    // The saved queue: kept as it changes, read back by the next session.
    void keepsTheQueue()
    {
        const Settings settings(m_programDir);
        const QString file = m_tmp.filePath(QStringLiteral("state/queue.json"));
        {
            ConversionSession session(settings);
            QCOMPARE(session.keepQueueIn(file), 0);
            QVERIFY(session.store());
            QVERIFY(session.addFile(m_clips.a));
            QVERIFY(session.addFile(m_clips.b));
        }
        ConversionSession next(settings);
        QCOMPARE(next.keepQueueIn(file), 2);
        QCOMPARE(next.queue()->at(1).inputPath, m_clips.b);
    }

    // A missing encoder is installed from its carrier; a damaged carrier
    // is said in words.
    void installsTheEncoder()
    {
        QTemporaryDir tmp;
        const QString dir = TestUtil::makeProgramDir(tmp, false);
        const Settings settings(dir);
        ConversionSession session(settings);
        QVERIFY(!QFileInfo(settings.encoderPath()).isExecutable());
        QString error;
        QVERIFY(session.installEncoder(&error));
        QVERIFY(QFileInfo(settings.encoderPath()).isExecutable());

        QVERIFY(QFile::remove(settings.encoderPath()));
        TestUtil::writeFile(settings.carrierPath(), "no carrier");
        QVERIFY(!session.installEncoder(&error));
        QVERIFY2(error.contains(settings.encoderPath()), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestConversionSession)
#include "tst_conversionsession.moc"
