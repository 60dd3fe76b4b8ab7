// The queue kept in a file: what a saved file gives back at start (a job
// cut off by the end of the program comes back Stopped without what it had
// begun to write, a damaged file is put aside), that changes are written as
// they come, one write a burst, each write replacing the file whole, and a
// failing save said once.
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/OutputPlanner.h"
#include "engine/queue/QueueStore.h"
#include "engine/running/Runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// The file's inode: each write through a new file and a rename gives a new one.
quint64 inode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

} // namespace

class TestQueueStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_dir; // a fresh folder for each test

    QString path(const QString &name) const { return m_dir + QLatin1Char('/') + name; }
    QString storePath() const { return path(QStringLiteral("state/queue.json")); }

    // A row as "input start duration State 'reason' -> output [tracks
    // AUDIO/SUBTITLES]", paths relative to the test's folder.
    QString describe(const Job &job) const
    {
        const QDir dir(m_dir);
        QString text = QStringLiteral("%1 %2 %3 %4")
                           .arg(dir.relativeFilePath(job.inputPath), job.startTime,
                                job.duration.isEmpty() ? QStringLiteral("-") : job.duration,
                                QLatin1String(RunFixture::stateName(job.state)));
        if (!job.failureReason.isEmpty())
            text += QStringLiteral(" '%1'").arg(job.failureReason);
        if (!job.outputPath.isEmpty())
            text += QStringLiteral(" -> ") + dir.relativeFilePath(job.outputPath);
        if (!job.audioTracks.isEmpty() || !job.subtitleTracks.isEmpty())
            text += QStringLiteral(" tracks %1/%2").arg(job.audioTracks, job.subtitleTracks);
        return text;
    }

    QStringList describe(const JobQueue &queue) const
    {
        QStringList rows;
        for (int row = 0; row < queue.count(); ++row)
            rows << describe(queue.at(row));
        return rows;
    }

    // What a fresh start would read from the file, read from a copy so
    // that nothing beside the file is touched.
    QStringList restored(const QString &file)
    {
        const QString copy = path(QStringLiteral("copy.json"));
        QFile::remove(copy);
        if (!QFile::copy(file, copy))
            return {QStringLiteral("cannot copy ") + file};
        JobQueue queue;
        QueueStore store(&queue, copy);
        store.restore();
        return describe(queue);
    }

    QString in(const QString &name) const { return path(QStringLiteral("in/") + name); }
    QString out(const QString &name) const { return path(QStringLiteral("out/") + name); }

private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    void init()
    {
        static int test = 0;
        m_dir = m_tmp.filePath(QString::number(++test));
        QVERIFY(QDir().mkpath(m_dir));
    }

    void restore_data()
    {
        // "@" stands for the test's folder. Every row with an output has
        // its unfinished file and an older file under the output's name.
        QTest::addColumn<QByteArray>("saved"); // null: no file
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("unfinishedRemoved");
        QTest::addColumn<bool>("damaged");

        QTest::newRow("every state") << QByteArray(R"({"version": 1, "jobs": [
            {"input": "@/in/a.avi", "start": "00:00:00", "duration": "", "state": "waiting"},
            {"input": "@/in/b.mkv", "start": "00:01:05", "duration": "00:00:30", "state": "done", "output": "@/out/b.avi"},
            {"input": "@/in/c.avi", "start": "00:00:00", "duration": "", "state": "failed",
             "reason": "Invalid data found when processing input", "output": "@/out/c.avi"},
            {"input": "@/in/d.avi", "start": "00:00:10", "duration": "", "state": "stopped", "output": "@/out/d.avi"},
            {"input": "@/in/e.avi", "start": "00:00:00", "duration": "", "state": "skipped"},
            {"input": "@/in/f.avi", "start": "00:00:00", "duration": "", "state": "unreadable"}]})")
                                      << QStringList{"in/a.avi 00:00:00 - Waiting",
                                                     "in/b.mkv 00:01:05 00:00:30 Done -> out/b.avi",
                                                     "in/c.avi 00:00:00 - Failed 'Invalid data found when processing input' -> out/c.avi",
                                                     "in/d.avi 00:00:10 - Stopped -> out/d.avi",
                                                     "in/e.avi 00:00:00 - Skipped",
                                                     "in/f.avi 00:00:00 - Unreadable"}
                                      << QStringList{} << false;
        // Cut off by the end of the program: Stopped, its unfinished file
        // gone, the older file under its name kept, the other rows alone.
        QTest::newRow("running") << QByteArray(R"({"version": 1, "jobs": [
            {"input": "@/in/a.avi", "start": "00:00:00", "duration": "", "state": "done", "output": "@/out/a.avi"},
            {"input": "@/in/b clip 'x'.avi", "start": "00:00:02", "duration": "00:00:03", "state": "running",
             "reason": "left over", "output": "@/out/b clip 'x'.avi"},
            {"input": "@/in/c.avi", "start": "00:00:00", "duration": "", "state": "running", "output": "@/out/c.avi"},
            {"input": "@/in/d.avi", "start": "00:00:00", "duration": "", "state": "running"},
            {"input": "@/in/e.avi", "start": "00:00:00", "duration": "", "state": "waiting", "output": "@/out/e.avi"}]})")
                                 << QStringList{"in/a.avi 00:00:00 - Done -> out/a.avi",
                                                "in/b clip 'x'.avi 00:00:02 00:00:03 Stopped -> out/b clip 'x'.avi",
                                                "in/c.avi 00:00:00 - Stopped -> out/c.avi",
                                                "in/d.avi 00:00:00 - Stopped",
                                                "in/e.avi 00:00:00 - Waiting -> out/e.avi"}
                                 << QStringList{"b clip 'x'.avi", "c.avi"} << false;
        // Rows no queue would take are left out; the rest is read.
        QTest::newRow("odd rows") << QByteArray(R"({"version": 1, "jobs": [
            {"start": "00:00:01", "state": "done"},
            {"input": "", "state": "done"},
            {"input": "@/in/notes.txt", "state": "waiting"},
            "@/in/x.avi",
            {"input": "@/in/a.avi", "state": "stopped"},
            {"input": "@/in/a.avi", "state": "done"},
            {"input": "@/in/b.avi", "state": "half done"},
            {"input": "@/in/c.avi"}]})")
                                  << QStringList{"in/a.avi 00:00:00 - Stopped", "in/b.avi 00:00:00 - Waiting",
                                                 "in/c.avi 00:00:00 - Waiting"}
                                  << QStringList{} << false;
        QTest::newRow("empty queue") << QByteArray(R"({"version": 1, "jobs": []})") << QStringList{}
                                     << QStringList{} << false;
        QTest::newRow("no file") << QByteArray() << QStringList{} << QStringList{} << false;
        QTest::newRow("cut short") << QByteArray("{\"version\": 1, \"jobs\": [{\"input\": \"@/in/a.avi\", \"sta")
                                   << QStringList{} << QStringList{} << true;
        QTest::newRow("empty file") << QByteArray("") << QStringList{} << QStringList{} << true;
        QTest::newRow("not text") << QByteArray("\x00\xff\xfe queue", 9) << QStringList{} << QStringList{} << true;
        QTest::newRow("no jobs") << QByteArray(R"({"version": 1})") << QStringList{} << QStringList{} << true;
        QTest::newRow("jobs not a list") << QByteArray(R"({"version": 1, "jobs": {"input": "@/in/a.avi"}})")
                                         << QStringList{} << QStringList{} << true;
        QTest::newRow("a list alone") << QByteArray(R"([{"input": "@/in/a.avi", "state": "done"}])")
                                      << QStringList{} << QStringList{} << true;
    }

    void restore()
    {
        QFETCH(QByteArray, saved);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, unfinishedRemoved);
        QFETCH(bool, damaged);
        const QString file = storePath();
        const QByteArray bytes = QByteArray(saved).replace('@', QFile::encodeName(m_dir));
        if (!saved.isNull())
            TestUtil::writeFile(file, bytes);
        // A file put aside before is replaced by the newly damaged one.
        TestUtil::writeFile(file + QStringLiteral(".damaged"), "older");
        QStringList outputs;
        for (const QString &row : rows)
            if (row.contains(QStringLiteral(" -> ")))
                outputs << m_dir + QLatin1Char('/') + row.section(QStringLiteral(" -> "), 1);
        for (const QString &output : std::as_const(outputs)) {
            TestUtil::writeFile(output, "older file");
            TestUtil::writeFile(OutputPlanner::unfinishedPath(output), "begun");
        }

        JobQueue queue;
        QueueStore store(&queue, file);
        QCOMPARE(store.restore(), rows.size());
        QCOMPARE(describe(queue), rows);

        for (const QString &output : std::as_const(outputs)) {
            QCOMPARE(TestUtil::readFile(output), QByteArray("older file"));
            const bool removed = unfinishedRemoved.contains(QFileInfo(output).fileName());
            QVERIFY2(QFileInfo::exists(OutputPlanner::unfinishedPath(output)) != removed, qPrintable(output));
        }
        // Reading writes nothing back, and a damaged file is kept for a look
        // but never read again.
        QTest::qWait(300);
        if (damaged) {
            QVERIFY(!QFileInfo::exists(file));
            QCOMPARE(TestUtil::readFile(file + QStringLiteral(".damaged")), bytes);
        } else {
            QCOMPARE(QFileInfo::exists(file), !saved.isNull());
            if (!saved.isNull())
                QCOMPARE(TestUtil::readFile(file), bytes);
            QCOMPARE(TestUtil::readFile(file + QStringLiteral(".damaged")), QByteArray("older"));
        }
        // Nothing runs by itself: the rows stay as read until a change.
        QCOMPARE(describe(queue), rows);

        // The next change writes the queue afresh.
        QVERIFY(queue.addFile(in(QStringLiteral("new.avi"))));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file) && TestUtil::readFile(file).contains("new.avi"), 5000);
        QCOMPARE(restored(file), describe(queue));
    }

    // A job cut off by the end of the program leaves its own partial file,
    // which the next start removes; a saved name that is no partial file of
    // a job (a damaged or doctored queue file) is never removed.
    void restoreRemovesOnlyPartialFiles()
    {
        const QString partial = path(QStringLiteral("out/.c.k3j9abq2.zendrel-part.avi"));
        const QString precious = path(QStringLiteral("out/precious.avi"));
        TestUtil::writeFile(partial, "half a video");
        TestUtil::writeFile(precious, "the user's file");
        const QString file = storePath();
        TestUtil::writeFile(file, QByteArray(R"({"version": 1, "jobs": [
            {"input": "@/in/c.avi", "state": "running", "output": "@/out/c.avi", "partial": "@/out/.c.k3j9abq2.zendrel-part.avi"},
            {"input": "@/in/d.avi", "state": "running", "output": "@/out/d.avi", "partial": "@/out/precious.avi"}]})")
                                      .replace('@', QFile::encodeName(m_dir)));
        JobQueue queue;
        QueueStore store(&queue, file);
        QCOMPARE(store.restore(), 2);
        QCOMPARE(describe(queue), (QStringList{"in/c.avi 00:00:00 - Stopped -> out/c.avi",
                                               "in/d.avi 00:00:00 - Stopped -> out/d.avi"}));
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(TestUtil::readFile(precious), QByteArray("the user's file"));
    }

    // Every kind of change reaches the file by itself, and what is read back
    // is the queue as it was: order, trims, states, reasons and outputs.
    void changesAreSaved()
    {
        const QString file = storePath();
        JobQueue queue;
        QueueStore store(&queue, file);
        // A running job is read back as stopped.
        auto savedAsQueue = [&] {
            QStringList expected = describe(queue);
            expected.replaceInStrings(QStringLiteral(" Running"), QStringLiteral(" Stopped"));
            return QFileInfo::exists(file) && restored(file) == expected;
        };

        for (const char *name : {"a.avi", "b clip 'x'.mkv", "c.avi", "d.avi"})
            QVERIFY(queue.addFile(in(QString::fromUtf8(name))));
        QTRY_VERIFY_WITH_TIMEOUT(savedAsQueue(), 5000);
        QCOMPARE(restored(file).size(), 4);

        const auto id = [&](int row) { return queue.at(row).id; };
        queue.setTrim(1, QStringLiteral("00:01:00"), QStringLiteral("00:00:20"));
        queue.setTracks(1, QStringLiteral("fra,2"), QStringLiteral("burn:eng"));
        queue.setOutputPath(id(0), out(QStringLiteral("a.avi")));
        queue.setState(id(0), JobState::Done);
        queue.setOutputPath(id(2), out(QStringLiteral("c.avi")));
        queue.setState(id(2), JobState::Failed, QStringLiteral("Conversion failed!"));
        queue.setOutputPath(id(3), out(QStringLiteral("d.avi")));
        queue.setState(id(3), JobState::Running);
        QTRY_VERIFY_WITH_TIMEOUT(savedAsQueue(), 5000);
        // Read back, the running job is no longer running.
        QCOMPARE(restored(file).at(3), QStringLiteral("in/d.avi 00:00:00 - Stopped -> out/d.avi"));

        queue.setState(id(3), JobState::Done);
        QVERIFY(queue.moveUp(2));
        QVERIFY(queue.moveDown(0));
        QTRY_VERIFY_WITH_TIMEOUT(savedAsQueue(), 5000);
        QCOMPARE(restored(file),
                 (QStringList{"in/c.avi 00:00:00 - Failed 'Conversion failed!' -> out/c.avi",
                              "in/a.avi 00:00:00 - Done -> out/a.avi",
                              "in/b clip 'x'.mkv 00:01:00 00:00:20 Waiting tracks fra,2/burn:eng",
                              "in/d.avi 00:00:00 - Done -> out/d.avi"}));

        queue.removeAt(1);
        QTRY_VERIFY_WITH_TIMEOUT(savedAsQueue(), 5000);
        queue.removeFinished();
        QTRY_VERIFY_WITH_TIMEOUT(savedAsQueue(), 5000);
        QCOMPARE(restored(file).size(), 2);
        queue.clear();
        QTRY_VERIFY_WITH_TIMEOUT(savedAsQueue(), 5000);
        QCOMPARE(restored(file), QStringList{});
    }

    // A burst of changes (a folder of files, a stream of progress) is one
    // write after the burst, not one a change; the write puts a whole new
    // file in place, so a crash during it leaves the last one whole.
    void burstIsOneWholeWrite()
    {
        const QString file = storePath();
        JobQueue queue;
        QueueStore store(&queue, file);
        QVERIFY(queue.addFile(in(QStringLiteral("first.avi"))));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), 5000);
        const QByteArray before = TestUtil::readFile(file);
        // Another name for the file as it is now: a write into it in place
        // would show there.
        const QString previous = path(QStringLiteral("previous.json"));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(previous).constData()) == 0);
        const quint64 inodeBefore = inode(file);

        for (int i = 0; i < 50; ++i)
            QVERIFY(queue.addFile(in(QStringLiteral("clip %1.avi").arg(i))));
        for (int percent = 1; percent < 100; ++percent) {
            JobProgress progress;
            progress.percent = percent;
            queue.setProgress(queue.at(0).id, progress);
        }
        queue.setState(queue.at(0).id, JobState::Done);
        QCOMPARE(inode(file), inodeBefore); // not written at each change

        QTRY_VERIFY_WITH_TIMEOUT(inode(file) != inodeBefore, 5000);
        const quint64 written = inode(file);
        QCOMPARE(restored(file), describe(queue));
        QCOMPARE(TestUtil::readFile(previous), before);
        QTest::qWait(600);
        QCOMPARE(inode(file), written); // and only once
        // Nothing but the file (and the test's link) is left in the folder.
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("queue.json")});
    }

    // A long saved queue comes back without holding the caller up: its rows
    // go before any added meanwhile (a file added meanwhile stays as added),
    // running jobs come back stopped, and the changes made meanwhile are
    // saved with it. A save asked for before it has all come back loses no
    // row.
    void restoreLater_data()
    {
        QTest::addColumn<bool>("saveEarly");
        QTest::newRow("left to come back") << false;
        QTest::newRow("saved before the end") << true;
    }
    void restoreLater()
    {
        QFETCH(bool, saveEarly);
        const int count = 20000;
        QStringList expected;
        QByteArray saved = "{\"version\": 1, \"jobs\": [";
        for (int i = 0; i < count; ++i) {
            const QString input = in(QStringLiteral("clip %1.avi").arg(i));
            const bool running = i % 5000 == 3;
            const QString output = out(QStringLiteral("clip %1.avi").arg(i));
            if (running)
                TestUtil::writeFile(OutputPlanner::unfinishedPath(output), "begun");
            saved += QStringLiteral("%1{\"input\": \"%2\", \"start\": \"00:00:00\", \"duration\": \"\", \"state\": \"%3\"%4}")
                         .arg(i ? "," : "", input, running ? "running" : "waiting",
                              running ? QStringLiteral(", \"output\": \"%1\"").arg(output) : QString())
                         .toUtf8();
            if (i != 7)
                expected << QStringLiteral("in/clip %1.avi 00:00:00 - %2").arg(i).arg(running ? "Stopped -> out/clip " + QString::number(i) + ".avi" : "Waiting");
        }
        saved += "]}";
        const QString file = storePath();
        TestUtil::writeFile(file, saved);

        JobQueue queue;
        QueueStore store(&queue, file);
        QSignalSpy cameBack(&store, &QueueStore::restored);
        store.restoreLater();
        QVERIFY(store.isRestoring());
        QCOMPARE(queue.count(), 0);
        QVERIFY(queue.addFile(in(QStringLiteral("added.avi"))));
        queue.setTrim(0, QStringLiteral("00:00:02"), QString());
        QVERIFY(queue.addFile(in(QStringLiteral("clip 7.avi"))));
        expected << "in/added.avi 00:00:02 - Waiting" << "in/clip 7.avi 00:00:00 - Waiting";

        if (saveEarly) {
            store.saveNow();
            QVERIFY(!store.isRestoring());
            QCOMPARE(restored(file), expected);
        } else {
            QVERIFY(cameBack.wait(60000));
            QTRY_COMPARE_WITH_TIMEOUT(restored(file), expected, 10000);
        }
        QCOMPARE(cameBack.size(), 1);
        QCOMPARE(cameBack.at(0).at(0).toInt(), count - 1);
        QCOMPARE(describe(queue), expected);
        for (int i = 3; i < count; i += 5000)
            QVERIFY(!QFileInfo::exists(OutputPlanner::unfinishedPath(out(QStringLiteral("clip %1.avi").arg(i)))));
    }

    // A change not yet written when the program closes is written then;
    // a queue gone first is no crash.
    void closing()
    {
        const QString file = storePath();
        {
            JobQueue queue;
            QueueStore store(&queue, file);
            QVERIFY(queue.addFile(in(QStringLiteral("a.avi"))));
            queue.setState(queue.at(0).id, JobState::Stopped);
        }
        QCOMPARE(restored(file), QStringList{"in/a.avi 00:00:00 - Stopped"});

        QObject owner;
        auto *queue = new JobQueue(&owner);
        auto *store = new QueueStore(queue, file, &owner);
        QCOMPARE(store->restore(), 1);
        QVERIFY(queue->addFile(in(QStringLiteral("b.avi"))));
        delete queue;
        delete store;
        QCOMPARE(restored(file).value(0), QStringLiteral("in/a.avi 00:00:00 - Stopped"));
    }

    // A place that cannot be written: said once however many changes follow,
    // the queue keeps every row; once a save works, a later failure is said
    // again.
    void failedSaveIsSaidOnce()
    {
        // A file where the folder should be: no write works, whoever runs it.
        const QString blocker = path(QStringLiteral("state"));
        TestUtil::writeFile(blocker, "not a folder");
        const QString file = storePath();
        JobQueue queue;
        QueueStore store(&queue, file);
        QSignalSpy failed(&store, &QueueStore::saveFailed);

        QVERIFY(queue.addFile(in(QStringLiteral("a.avi"))));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
        QVERIFY2(failed.first().first().toString().contains(file), qPrintable(failed.first().first().toString()));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(queue.addFile(in(QStringLiteral("%1.avi").arg(i))));
            store.saveNow();
        }
        QVERIFY(queue.moveUp(1));
        QTest::qWait(500);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(queue.count(), 4);
        QCOMPARE(TestUtil::readFile(blocker), QByteArray("not a folder"));

        QVERIFY(QFile::remove(blocker));
        queue.setState(queue.at(0).id, JobState::Done);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), 5000);
        QCOMPARE(restored(file), describe(queue));
        QCOMPARE(failed.size(), 1);

        QVERIFY(QDir(blocker).removeRecursively());
        TestUtil::writeFile(blocker, "not a folder");
        queue.removeAt(0);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 5000);
    }

    // With a real run: the file follows the job from Running, with its
    // output, to Done.
    void followsARun()
    {
        const QString clip = in(QStringLiteral("a.avi"));
        QVERIFY(QDir().mkpath(in(QString())));
        TestUtil::makeClip(clip, QStringLiteral("testsrc=size=160x120:rate=10:duration=1"),
                           QStringLiteral("sine=frequency=440:duration=1"));
        QVERIFY(QDir().mkpath(out(QString())));
        const QString file = storePath();
        JobQueue queue;
        QueueStore store(&queue, file);
        QVERIFY(queue.addFile(clip));
        Runner runner(&queue);
        runner.setProgramDir(QFileInfo(TestUtil::encoderPath()).absolutePath() + QLatin1Char('/'));
        runner.setLogPath(path(QStringLiteral("logFile.txt")));
        RunFixture::RunWatch watch(runner, queue);
        // Held at the encoder's first word, so the running state can be
        // seen in the file.
        bool held = false;
        connect(&runner, &Runner::jobOutput, &watch.context, [&] {
            if (!std::exchange(held, true))
                runner.pause();
        });

        QVERIFY(runner.start(out(QString()), RunFixture::settings()));
        QTRY_VERIFY_WITH_TIMEOUT(runner.isPaused(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(TestUtil::readFile(file).contains("\"running\""), 5000);
        // With the file the encoder writes, for a program ended under it.
        QVERIFY(TestUtil::readFile(file).contains(QFile::encodeName(queue.at(0).partialPath)));
        runner.resume();
        QVERIFY(watch.waitFinished());
        QCOMPARE(queue.at(0).state, JobState::Done);
        QTRY_VERIFY_WITH_TIMEOUT(TestUtil::readFile(file).contains("\"done\""), 5000);
        QCOMPARE(restored(file), QStringList{"in/a.avi 00:00:00 - Done -> out/a.avi"});
    }
};

QTEST_GUILESS_MAIN(TestQueueStore)
#include "tst_queuestore.moc"
