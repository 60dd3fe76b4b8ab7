// The machine stays awake while the queue converts: a run with the real
// encoder holds one sleep lock of a stand-in login manager on a private
// session bus (the test runs under dbus-run-session) from its start to its
// end, lets go of it while paused, and converts without it when there is no
// login manager.
#include "FakeServiceProcess.h"
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"
#include "engine/program/SleepInhibitor.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using RunFixture::RunWatch;
using RunFixture::states;

class TestRunnerSleepLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    RunFixture::Clips m_clips;
    QString m_out, m_log;

    // A runner whose lock is asked of the private session bus.
    SleepInhibitor *prepare(Runner &runner)
    {
        runner.setProgramDir(QFileInfo(TestUtil::encoderPath()).absolutePath() + QLatin1Char('/'));
        runner.setLogPath(m_log);
        runner.setLogEnabled([] { return true; });
        auto *inhibitor = new SleepInhibitor(&runner, QDBusConnection::sessionBus());
        runner.setSleepInhibitor(inhibitor);
        return inhibitor;
    }

    // Every lock asked for has been given back.
    static bool allGivenBack(FakeServiceProcess &login)
    {
        const qsizetype asked = login.events(QStringLiteral("inhibit")).size();
        return asked > 0 && login.waitFor(QStringLiteral("released"), int(asked));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_clips.make(m_tmp.filePath(QStringLiteral("clips")));
        m_out = m_tmp.filePath(QStringLiteral("out"));
        m_log = m_tmp.filePath(QStringLiteral("logFile.txt"));
    }

    void init()
    {
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
    }

    void oneLockForTheRun_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("to the end") << "end";
        QTest::newRow("stop") << "stop";
        QTest::newRow("shutdown") << "shutdown";
    }

    // One lock from the start, kept through the gaps between jobs (with one
    // encoder at a time each job starts in a gap), given back however the
    // run ends.
    void oneLockForTheRun()
    {
        QFETCH(QString, end);
        FakeServiceProcess login;
        QVERIFY(login.start(QStringLiteral(FAKE_LOGIN1_PROGRAM)));
        JobQueue queue;
        for (const QString &clip : {m_clips.a, m_clips.b, m_clips.c})
            QVERIFY(queue.addFile(clip));
        Runner runner(&queue);
        SleepInhibitor *inhibitor = prepare(runner);
        RunWatch watch(runner, queue);
        QList<bool> heldAtJobStart;
        QList<int> releasedAtJobStart;
        connect(&runner, &Runner::jobStarted, &watch.context, [&] {
            heldAtJobStart << inhibitor->isHeld();
            releasedAtJobStart << int(login.events(QStringLiteral("released")).size());
        });
        if (end == QLatin1String("stop") || end == QLatin1String("shutdown")) {
            // Ended while the second job converts.
            connect(&runner, &Runner::encoderStarted, &watch.context, [&](quint64 id) {
                if (id != queue.at(1).id)
                    return;
                QTimer::singleShot(0, &runner, [&] {
                    if (end == QLatin1String("stop"))
                        runner.stop();
                    else
                        runner.shutdown();
                });
            });
        }

        QVERIFY(runner.start(m_out, RunFixture::settings()));
        QVERIFY(login.waitFor(QStringLiteral("inhibit")));
        const QJsonObject asked = login.events(QStringLiteral("inhibit")).first();
        QCOMPARE(asked.value("what").toString(), QStringLiteral("sleep:idle"));
        QCOMPARE(asked.value("mode").toString(), QStringLiteral("block"));
        QCOMPARE(asked.value("why").toString(), QStringLiteral("Converting 3 files"));

        if (end == QLatin1String("shutdown")) {
            QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 60000);
            QVERIFY(watch.summaries.isEmpty());
        } else {
            QVERIFY(watch.waitFinished());
            QCOMPARE(watch.summaries.first().stopped, end == QLatin1String("stop"));
        }
        QVERIFY(!inhibitor->isHeld());
        QVERIFY2(login.waitFor(QStringLiteral("released")), "the lock is still held after the run");
        QCOMPARE(login.events(QStringLiteral("inhibit")).size(), 1);
        QCOMPARE(login.events(QStringLiteral("released")).size(), 1);
        // Held when each later job started, never given back before the end.
        const int jobs = end == QLatin1String("end") ? 3 : 2;
        QCOMPARE(heldAtJobStart.size(), jobs);
        QCOMPARE(heldAtJobStart.mid(1), QList<bool>(jobs - 1, true));
        QCOMPARE(releasedAtJobStart, QList<int>(jobs, 0));
        if (end == QLatin1String("end"))
            QCOMPARE(states(queue), (QStringList{"Done", "Done", "Done"}));
    }

    void pauseGivesTheLockBack_data()
    {
        QTest::addColumn<int>("maxParallel");
        QTest::newRow("one encoder") << 1;
        QTest::newRow("two encoders") << 2;
    }

    // While paused the machine may sleep: the lock goes back to the login
    // manager and a new one is taken on resume; a stop while paused leaves
    // none held. The long job starts once the lock is held, so its encoder
    // must not keep a copy of the lock.
    void pauseGivesTheLockBack()
    {
        QFETCH(int, maxParallel);
        FakeServiceProcess login;
        QVERIFY(login.start(QStringLiteral(FAKE_LOGIN1_PROGRAM)));
        JobQueue queue;
        for (const QString &clip : {m_clips.a, m_clips.b, m_clips.longClip})
            QVERIFY(queue.addFile(clip));
        Runner runner(&queue);
        SleepInhibitor *inhibitor = prepare(runner);
        runner.setMaxParallel(maxParallel);
        RunWatch watch(runner, queue);
        bool heldAtLongStart = false;
        connect(&runner, &Runner::encoderStarted, &watch.context, [&](quint64 id) {
            if (id == queue.at(2).id)
                heldAtLongStart = inhibitor->isHeld();
        });

        QVERIFY(runner.start(m_out, RunFixture::slowSettings()));
        QTRY_VERIFY_WITH_TIMEOUT(watch.pids.contains(2), 60000);
        QVERIFY(heldAtLongStart);
        runner.pause();
        QVERIFY(!inhibitor->isHeld());
        QVERIFY2(login.waitFor(QStringLiteral("released")), "a paused run keeps the machine awake");
        QCOMPARE(login.events(QStringLiteral("inhibit")).size(), 1);
        QCOMPARE(queue.at(2).state, JobState::Running);

        runner.resume();
        QVERIFY(login.waitFor(QStringLiteral("inhibit"), 2));
        QTRY_VERIFY_WITH_TIMEOUT(inhibitor->isHeld(), 10000);
        QCOMPARE(login.events(QStringLiteral("released")).size(), 1);

        runner.pause();
        QVERIFY(login.waitFor(QStringLiteral("released"), 2));
        runner.stop();
        QVERIFY(watch.waitFinished());
        QCOMPARE(queue.at(2).state, JobState::Stopped);
        QVERIFY(!inhibitor->isHeld());
        QVERIFY2(allGivenBack(login), "a lock is still held after a stop while paused");
        QVERIFY(TestUtil::processGroupGone(watch.pids.value(2)));
    }

    // No login manager: the run converts all the same, and its log says
    // once that the machine may sleep.
    void convertsWithoutLoginManager()
    {
        JobQueue queue;
        for (const QString &clip : {m_clips.a, m_clips.b, m_clips.c})
            QVERIFY(queue.addFile(clip));
        Runner runner(&queue);
        SleepInhibitor *inhibitor = prepare(runner);
        RunWatch watch(runner, queue);

        QVERIFY(runner.start(m_out, RunFixture::settings()));
        QVERIFY(watch.waitFinished());
        QCOMPARE(states(queue), (QStringList{"Done", "Done", "Done"}));
        QCOMPARE(watch.summaries.first().converted, 3);
        QVERIFY(!inhibitor->isHeld());
        const QString log = QString::fromUtf8(TestUtil::readFile(m_log));
        QCOMPARE(log.count(QStringLiteral("the machine may sleep")), 1);
        QVERIFY2(log.contains(QStringLiteral("No login manager")), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TestRunnerSleepLock)
#include "tst_runnersleeplock.moc"
