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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#include <sys/types.h>
#include <unistd.h>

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

// A long film as far as its planning goes: FLV with a tiny key frame each
// second and a one-sample sound packet each millisecond, so that reading its
// packets (ten million for three hours) takes a while though the file is
// small.
// keyFrame: the data of an FLV video tag.
bool writeLongFlv(const QString &path, int seconds, const QByteArray &keyFrame)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto u16 = [](QByteArray &b, int v) { b.append(char(v >> 8)).append(char(v)); };
    const auto u24 = [](QByteArray &b, qint64 v) { b.append(char(v >> 16)).append(char(v >> 8)).append(char(v)); };
    const auto u32 = [&](QByteArray &b, qint64 v) {
        u16(b, int((v >> 16) & 0xffff));
        u16(b, int(v & 0xffff));
    };
    const auto tag = [&](QByteArray &b, char type, qint64 ms, const QByteArray &data) {
        b.append(type);
        u24(b, data.size());
        u24(b, ms & 0xffffff);
        b.append(char(ms >> 24)).append(3, '\0').append(data);
        u32(b, 11 + data.size());
    };
    // The length, as the header's metadata tells it.
    QByteArray meta("\x02", 1);
    u16(meta, 10);
    meta.append("onMetaData").append('\x08');
    u32(meta, 1);
    u16(meta, 8);
    meta.append("duration").append('\0');
    const double length = seconds;
    quint64 bits;
    std::memcpy(&bits, &length, sizeof bits);
    u32(meta, qint64(bits >> 32));
    u32(meta, qint64(bits & 0xffffffff));
    meta.append("\0\0\x09", 3);
    QByteArray head("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13);
    tag(head, 18, 0, meta);
    if (file.write(head) != head.size())
        return false;
    const QByteArray sample("\x30\x80", 2); // PCM, 8 bits, mono
    for (int s = 0; s < seconds; ++s) {
        QByteArray second;
        second.reserve(1000 * 17 + keyFrame.size() + 15);
        tag(second, 9, s * 1000LL, keyFrame);
        for (int ms = 0; ms < 1000; ++ms)
            tag(second, 8, s * 1000LL + ms, sample);
        if (file.write(second) != second.size())
            return false;
    }
    return file.flush();
}

// The encoder's probe processes this program started (libm9s.exe --probe).
QList<pid_t> probeChildren()
{
    QList<pid_t> found;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number)
            continue;
        const QByteArray stat = TestUtil::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == ::getpid() &&
            TestUtil::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("--probe"))
            found << pid;
    }
    return found;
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

    // Planning a long film reads all of it, which takes longer than the
    // stall limit here: the reading's progress keeps the job from passing
    // for stalled and moves the row on. A planning that does stall (its
    // probe held with SIGSTOP) fails the job as stalled, and the probe
    // does not outlive it.
    void longPlanningIsNoStall_data()
    {
        QTest::addColumn<bool>("holdProbe");
        QTest::newRow("reading on") << false;
        QTest::newRow("reading held") << true;
    }
    void longPlanningIsNoStall()
    {
        QFETCH(bool, holdProbe);
        const QString film = m_tmp.filePath(QStringLiteral("film.flv"));
        if (!QFileInfo::exists(film)) {
            const QString frame = m_tmp.filePath(QStringLiteral("frame.flv"));
            QByteArray out;
            QVERIFY2(TestUtil::run(QStringLiteral("ffmpeg"),
                                   {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=16x16:r=1:d=1",
                                    "-c:v", "flv1", "-an", "-flvflags", "no_metadata", frame},
                                   &out),
                     out.constData());
            // Its one video tag, after the header and the first tag size.
            const QByteArray made = TestUtil::readFile(frame);
            QVERIFY(made.size() > 24 && made.at(13) == 9);
            const int size = (uchar(made.at(14)) << 16) | (uchar(made.at(15)) << 8) | uchar(made.at(16));
            QVERIFY(writeLongFlv(film, 3 * 3600, made.mid(24, size)));
        }

        const Settings settings(m_programDir);
        ConversionSession session(settings);
        session.setStallTimeout(3);
        const QString folder = outputFolder(QStringLiteral("planning"));
        QVERIFY(session.addFile(film));
        waitProbed(session);
        const quint64 id = session.queue()->at(0).id;
        ConversionSession::RunOptions run = options(folder, 0);
        run.settings.audioTracks = run.settings.subtitleTracks = QStringLiteral("none");
        run.splitting.chunkSeconds = 600;
        QSignalSpy planned(session.runner(), &Runner::chunksPlanned);
        int planningPercent = 0;
        connect(session.runner(), &Runner::jobProgress, this, [&](quint64, const JobProgress &p) {
            if (planned.isEmpty())
                planningPercent = std::max(planningPercent, p.percent);
        });
        const QList<pid_t> before = probeChildren();
        QElapsedTimer planning;
        planning.start();
        QVERIFY(session.start(run));

        if (holdProbe) {
            pid_t held = 0;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const pid_t pid : probeChildren())
                        if (!before.contains(pid))
                            held = pid;
                    return held != 0;
                }(),
                60000);
            QCOMPARE(::kill(held, SIGSTOP), 0);
            QVERIFY(waitForRun(session));
            QCOMPARE(states(*session.queue()), QStringList{"Failed"});
            QCOMPARE(session.queue()->at(0).failureReason, QStringLiteral("stalled: no progress for 3 s"));
            QVERIFY(!probeChildren().contains(held));
            QVERIFY(planned.isEmpty());
            return;
        }
        QSignalSpy finished(session.runner(), &Runner::runFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!planned.isEmpty() || !finished.isEmpty(), 240000);
        QVERIFY2(!planned.isEmpty(), qPrintable(session.queue()->at(0).failureReason));
        const qint64 tookMs = planning.elapsed();
        QVERIFY2(tookMs > 3000 + 1000, qPrintable(QStringLiteral("planned in %1 ms, within the stall limit").arg(tookMs)));
        QVERIFY(session.runner()->isRunning());
        QCOMPARE(session.queue()->at(0).state, JobState::Running);
        QCOMPARE(planned.first().at(0).toULongLong(), id);
        QCOMPARE(planned.first().at(2).toInt(), 18); // no sound piece
        QCOMPARE(planningPercent, 1);
        session.runner()->stop();
        QVERIFY(waitForRun(session));
        QCOMPARE(states(*session.queue()), QStringList{"Stopped"});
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
