// Long files converted in chunks inside a conversion session, with the real
// encoder on short generated clips and a chunk length of two seconds: one
// row's progress, a stop that keeps the finished chunks, a damaged chunk
// that fails the row naming it, and a run again that reuses what is left.
#include "RunFixture.h"
#include "TestFiles.h"

#include "engine/program/Settings.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/ConversionSession.h"
#include "engine/running/Runner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using RunFixture::states;

namespace {

qint64 decodedFrames(const QString &path)
{
    QByteArray out;
    TestUtil::run(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", "stream=nb_read_frames",
                   "-of", "csv=p=0", path},
                  &out);
    return out.trimmed().toLongLong();
}

// The work folders of conversions in chunks in a folder.
QStringList workFolders(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.zendrel-chunks")}, QDir::Dirs | QDir::Hidden);
}

QStringList chunkFiles(const QString &work)
{
    return QDir(work).entryList({QStringLiteral("chunk-*.mkv")}, QDir::Files);
}

} // namespace

class TestChunkedRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_programDir;
    QString m_long;  // 12 s at 25 fps, a key frame each second, with sound
    QString m_short; // 1 s

    static ConversionSession::RunOptions options(const QString &folder, int minSeconds)
    {
        ConversionSession::RunOptions o;
        o.outputFolder = folder;
        o.settings = RunFixture::settings();
        o.splitting.enabled = true;
        o.splitting.minSeconds = minSeconds;
        o.splitting.chunkSeconds = 2;
        o.splitting.parallel = 1;
        return o;
    }

    // An empty output folder of the name.
    QString outputFolder(const QString &name)
    {
        const QString folder = m_tmp.filePath(name);
        RunFixture::freshFolder(folder);
        return folder;
    }

    static bool waitForRun(ConversionSession &session)
    {
        QSignalSpy finished(session.runner(), &Runner::runFinished);
        return !session.runner()->isRunning() || finished.wait(180000);
    }

    static void waitProbed(ConversionSession &session)
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int row = 0; row < session.queue()->count(); ++row)
                    if (!session.queue()->at(row).probed)
                        return false;
                return true;
            }(),
            30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_programDir = TestUtil::makeProgramDir(m_tmp, true);
        m_long = m_tmp.filePath(QStringLiteral("long.mp4"));
        m_short = m_tmp.filePath(QStringLiteral("short.avi"));
        QByteArray out;
        QVERIFY2(TestUtil::run(QStringLiteral("ffmpeg"),
                               {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=160x120:rate=25:duration=12", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=12", "-c:v", "libx264", "-g", "25", "-bf", "2", "-c:a",
                                "aac", m_long},
                               &out),
                 out.constData());
        TestUtil::makeClip(m_short, QStringLiteral("testsrc=size=160x120:rate=10:duration=1"),
                           QStringLiteral("sine=frequency=440:duration=1"));
        QCOMPARE(decodedFrames(m_long), 300);
    }

    // Only a file at least as long as asked goes in chunks; it is one row
    // whose progress only ever moves on, and its output holds every frame
    // once the work folder has gone.
    void longFilesOnly()
    {
        const Settings settings(m_programDir);
        ConversionSession session(settings);
        const QString folder = outputFolder(QStringLiteral("longOnly"));
        QVERIFY(session.addFile(m_long));
        QVERIFY(session.addFile(m_short));
        waitProbed(session);
        const quint64 longId = session.queue()->at(0).id;
        QSignalSpy planned(session.runner(), &Runner::chunksPlanned);
        QList<double> seconds;
        connect(session.runner(), &Runner::jobProgress, this, [&](quint64 id, const JobProgress &p) {
            if (id == longId)
                seconds << p.secondsDone;
        });

        QVERIFY(session.start(options(folder, 5)));
        QVERIFY(waitForRun(session));
        QCOMPARE(states(*session.queue()), (QStringList{"Done", "Done"}));
        QCOMPARE(planned.size(), 1);
        QCOMPARE(planned.first().at(0).toULongLong(), longId);
        QCOMPARE(planned.first().at(2).toInt(), 7); // six chunks and the sound
        QVERIFY2(seconds.size() >= 3, qPrintable(QString::number(seconds.size())));
        for (int i = 1; i < seconds.size(); ++i)
            QVERIFY2(seconds.at(i) > seconds.at(i - 1), qPrintable(QStringLiteral("%1 after %2").arg(seconds.at(i)).arg(seconds.at(i - 1))));
        QCOMPARE(decodedFrames(folder + QStringLiteral("/long.avi")), 300);
        QVERIFY(TestUtil::probe(folder + QStringLiteral("/long.avi")).contains("mp2"));
        QCOMPARE(workFolders(folder), QStringList());
        QCOMPARE(RunFixture::partialFiles(folder), QStringList());
        QVERIFY(!session.interruptedChunks(longId));
    }

    // A stop leaves nothing under the output's name and keeps the finished
    // chunks, which the session reports; a damaged one fails the next run
    // naming it, and the run after that encodes only what is missing.
    void stopDamageAndResume()
    {
        const Settings settings(m_programDir);
        ConversionSession session(settings);
        const QString folder = outputFolder(QStringLiteral("resume"));
        QVERIFY(session.addFile(m_long));
        waitProbed(session);
        const quint64 id = session.queue()->at(0).id;
        const QString output = folder + QStringLiteral("/long.avi");
        const ConversionSession::RunOptions run = options(folder, 5);

        QVERIFY(session.start(run));
        QString work;
        QTRY_VERIFY_WITH_TIMEOUT(!workFolders(folder).isEmpty() &&
                                     chunkFiles(work = folder + '/' + workFolders(folder).first()).size() >= 2,
                                 120000);
        session.runner()->stop();
        QVERIFY(waitForRun(session));
        QCOMPARE(states(*session.queue()), QStringList{"Stopped"});
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(RunFixture::partialFiles(folder), QStringList());
        QCOMPARE(QDir(work).entryList({QStringLiteral("*zendrel-part*")}, QDir::Files | QDir::Hidden), QStringList());
        const QStringList kept = chunkFiles(work);
        QVERIFY(kept.size() >= 2);
        const std::optional<ChunksDone> interrupted = session.interruptedChunks(id);
        QVERIFY(interrupted);
        QCOMPARE(interrupted->total, 7);
        QCOMPARE(interrupted->done, int(kept.size()) + 1); // the sound went first
        // Other settings are another conversion.
        ConversionSession::RunOptions other = run;
        other.splitting.chunkSeconds = 3;
        QVERIFY(!session.interruptedChunks(id, other));

        TestUtil::writeFile(work + QStringLiteral("/chunk-0001.mkv"), "not a video");
        QVERIFY(session.convertAgain({id}, run));
        QVERIFY(waitForRun(session));
        QCOMPARE(states(*session.queue()), QStringList{"Failed"});
        QVERIFY2(session.queue()->at(0).failureReason.contains(QStringLiteral("chunk 1 cannot be read")),
                 qPrintable(session.queue()->at(0).failureReason));
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(RunFixture::partialFiles(folder), QStringList());
        QCOMPARE(session.interruptedChunks(id)->done, 6); // all but the damaged one

        // Marked, to tell them apart from chunks encoded again.
        const QDateTime marked = QDateTime::fromSecsSinceEpoch(946684800);
        const QStringList finished = chunkFiles(work);
        for (const QString &name : finished) {
            QFile chunk(work + '/' + name);
            QVERIFY(chunk.open(QIODevice::ReadWrite));
            QVERIFY(chunk.setFileTime(marked, QFileDevice::FileModificationTime));
        }
        QSignalSpy planned(session.runner(), &Runner::chunksPlanned);
        bool untouched = true;
        connect(session.runner(), &Runner::jobProgress, this, [&] {
            for (const QString &name : finished)
                if (QFileInfo(work + '/' + name).lastModified() != marked)
                    untouched = false;
        });
        QVERIFY(session.convertAgain({id}, run));
        QVERIFY(waitForRun(session));
        QCOMPARE(states(*session.queue()), QStringList{"Done"});
        QCOMPARE(planned.size(), 1);
        QCOMPARE(planned.first().at(1).toInt(), 6);
        QVERIFY2(untouched, "a finished chunk was encoded again");
        QCOMPARE(decodedFrames(output), 300);
        QVERIFY(!QFileInfo::exists(work));
        QVERIFY(!session.interruptedChunks(id));
    }
};

QTEST_GUILESS_MAIN(TestChunkedRun)
#include "tst_chunkedrun.moc"
