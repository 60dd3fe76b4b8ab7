// The watchdog: an encoder that tells no progress for the set time is
// stopped and its job fails as stalled while the queue goes on; time
// paused does not count. Real encodes with a short timeout: FFmpeg held
// with SIGSTOP (the encoder keeps repeating its last time value), and an
// input that is a named pipe nobody writes to.
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/Runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using RunFixture::RunWatch;
using RunFixture::states;

namespace {

// The processes the encoder started (FFmpeg).
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &word : file.readAll().split(' '))
            if (word.trimmed().toLongLong() > 0)
                children << word.trimmed().toLongLong();
    return children;
}

} // namespace

class TestWatchdog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_out;
    RunFixture::Clips m_clips;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_clips.make(m_tmp.filePath(QStringLiteral("clips")));
        m_out = m_tmp.filePath(QStringLiteral("out"));
    }

    void init() { RunFixture::freshFolder(m_out); }

    void stalledJobFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FFmpeg held") << "held";
        QTest::newRow("input is a pipe nobody writes to") << "pipe";
    }

    // The stalled job fails with the reason; the next row converts.
    void stalledJobFails()
    {
        QFETCH(QString, kind);
        QString first = m_clips.longClip;
        if (kind == QLatin1String("pipe")) {
            first = m_tmp.filePath(QStringLiteral("clip.mp4"));
            QFile::remove(first);
            QCOMPARE(::mkfifo(QFile::encodeName(first).constData(), 0600), 0);
        }
        JobQueue queue;
        QVERIFY(queue.addFile(first));
        QVERIFY(queue.addFile(m_clips.a));
        Runner runner(&queue);
        runner.setProgramDir(RunFixture::encoderDir());
        runner.setStallTimeout(2);
        RunWatch watch(runner, queue);
        QList<qint64> held;
        connect(&runner, &Runner::jobProgress, &watch.context, [&](quint64 id, const JobProgress &p) {
            if (kind != QLatin1String("held") || !held.isEmpty() || queue.rowOf(id) != 0 || p.secondsDone <= 0)
                return;
            held = childrenOf(watch.pids.value(0));
            for (qint64 pid : std::as_const(held))
                ::kill(pid_t(pid), SIGSTOP);
        });

        QVERIFY(runner.start(m_out, kind == QLatin1String("held") ? RunFixture::slowSettings() : RunFixture::settings()));
        QVERIFY(watch.waitFinished());
        if (kind == QLatin1String("held"))
            QVERIFY(!held.isEmpty());
        QCOMPARE(states(queue), (QStringList{"Failed", "Done"}));
        QCOMPARE(queue.at(0).failureReason, QStringLiteral("stalled: no progress for 2 s"));
        QVERIFY(TestUtil::processGroupGone(watch.pids.value(0)));
        QCOMPARE(RunFixture::partialFiles(m_out), QStringList());
        QVERIFY(TestUtil::probe(m_out + QStringLiteral("/a.avi")).contains("mpeg4"));
    }

    // Paused for longer than the timeout: the job goes on after resume()
    // and converts.
    void pauseIsNoStall()
    {
        JobQueue queue;
        QVERIFY(queue.addFile(m_clips.longClip));
        queue.setTrim(0, QStringLiteral("00:00:00"), QStringLiteral("00:00:08"));
        Runner runner(&queue);
        runner.setProgramDir(RunFixture::encoderDir());
        runner.setStallTimeout(2);
        RunWatch watch(runner, queue);
        bool paused = false;
        connect(&runner, &Runner::jobProgress, &watch.context, [&](quint64, const JobProgress &p) {
            if (!paused && p.secondsDone > 0) {
                paused = true;
                runner.pause();
            }
        });
        QVERIFY(runner.start(m_out, RunFixture::slowSettings()));
        QTRY_VERIFY_WITH_TIMEOUT(runner.isPaused(), 30000);
        QTest::qWait(3000);
        runner.resume();
        QVERIFY(watch.waitFinished());
        QCOMPARE(states(queue), QStringList{"Done"});
    }
};

QTEST_GUILESS_MAIN(TestWatchdog)
#include "tst_watchdog.moc"
