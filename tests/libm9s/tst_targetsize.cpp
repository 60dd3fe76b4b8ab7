// libm9s.exe's target size and speed choice, run as Zendrel runs it on
// small generated media: two passes that land under the size asked for,
// a file over it encoded again, targets that cannot be met refused with the
// smallest size that works, and each speed reaching the encoder.
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out, err;
    QByteArray lastLine() const { return err.trimmed().split('\n').last(); }
};

Run encode(const QStringList &args, QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
{
    QProcess p;
    p.setProcessChannelMode(channels);
    p.start(TestUtil::encoderPath(), args);
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void ffmpeg(const QStringList &args)
{
    QByteArray out;
    QVERIFY2(TestUtil::run("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + args, &out), out.constData());
}

// The codec types of a file's streams, in order ("video audio").
QString streamTypes(const QString &path)
{
    QByteArray out;
    TestUtil::run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path}, &out);
    return QString::fromLatin1(out).simplified();
}

// The times of the progress markers, in order.
QList<double> markerTimes(const QByteArray &out)
{
    static const QRegularExpression time(QStringLiteral("^ffmpeg_release_time=(\\d+\\.\\d\\d)=ffmpeg_release_time$"),
                                         QRegularExpression::MultilineOption);
    QList<double> times;
    for (auto it = time.globalMatch(QString::fromLatin1(out)); it.hasNext();)
        times << it.next().captured(1).toDouble();
    return times;
}

} // namespace

class TestTargetSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void landsUnderTarget_data();
    void landsUnderTarget();
    void overTargetEncodedAgain();
    void wellUnderTargetEncodedAgain();
    void attemptsShareTheBar();
    void cannotGetUnderTarget();
    void refusedWithSmallestSize_data();
    void refusedWithSmallestSize();
    void badCommand_data();
    void badCommand();
    void speedReachesEncoder_data();
    void speedReachesEncoder();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QString m_clip; // 4 s, 160x120, 25 fps, a moving picture; 44.1 kHz stereo sine
};

void TestTargetSize::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_clip = path("clip.mkv");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=4", "-ac", "2", "-c:v", "ffv1", "-c:a", "pcm_s16le", m_clip});
}

// Each encoder lands under the target and not far below it, with its
// picture and sound; the rate follows the length after the trim, and the
// passes make one progress that only goes forward.
void TestTargetSize::landsUnderTarget_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<double>("seconds");

    QTest::newRow("x264 mp4") << QStringList{"-f", "mp4", "-vcodec", "libx264", "-ab", "64k", "-acodec", "aac"} << "mp4"
                              << qint64(80000) << 4.0;
    QTest::newRow("x265 mp4") << QStringList{"-f", "mp4", "-vcodec", "libx265", "-ab", "64k", "-acodec", "aac", "-speed", "faster"}
                              << "mp4" << qint64(80000) << 4.0;
    QTest::newRow("vp9 webm") << QStringList{"-f", "webm", "-vcodec", "libvpx-vp9", "-ab", "64k", "-acodec", "libopus", "-speed", "faster"}
                              << "webm" << qint64(80000) << 4.0;
    QTest::newRow("aom mkv") << QStringList{"-f", "matroska", "-vcodec", "libaom-av1", "-ab", "64k", "-acodec", "libopus", "-speed", "faster"}
                             << "mkv" << qint64(80000) << 4.0;
    // One pass at a variable rate, encoded again until it lands.
    QTest::newRow("svt-av1 mkv") << QStringList{"-f", "matroska", "-vcodec", "libsvtav1", "-ab", "64k", "-acodec", "libopus", "-speed", "faster"}
                                 << "mkv" << qint64(80000) << 4.0;
    // Half the clip: a rate worked out from the whole would give half the size.
    QTest::newRow("x264 trimmed") << QStringList{"-f", "mp4", "-t", "00:00:02", "-ss", "00:00:01", "-vcodec", "libx264",
                                                 "-ab", "64k", "-acodec", "aac"}
                                  << "mp4" << qint64(40000) << 2.0;
}

void TestTargetSize::landsUnderTarget()
{
    QFETCH(QStringList, options);
    QFETCH(QString, ext);
    QFETCH(qint64, target);
    QFETCH(double, seconds);
    const QString out = path(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + "." + ext);
    const Run r = encode(QStringList{"-i", m_clip, "-y"} + options + QStringList{"-targetsize", QString::number(target), out});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const qint64 size = QFileInfo(out).size();
    QVERIFY2(size <= target, qPrintable(QString::number(size)));
    QVERIFY2(size >= target * 0.75, qPrintable(QString::number(size)));
    QCOMPARE(streamTypes(out), QStringLiteral("video audio"));

    const QList<double> times = markerTimes(r.out);
    QVERIFY(!times.isEmpty());
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY2(times[i] >= times[i - 1], r.out.constData());
    QVERIFY2(qAbs(times.last() - seconds) < 0.2, r.out.constData());
    QCOMPARE(r.out.count("ffmpeg_release_duration="), qsizetype(1));
}

// Sound copied from a FLAC track, whose rate nothing told beforehand, makes
// the first file too big: the second pass runs again at a rate lowered in
// proportion, the log says so, and the file lands under the target.
void TestTargetSize::overTargetEncodedAgain()
{
    const QString in = path("flacnoise.mkv");
    ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=160x120:r=25:d=2,geq=random(1)*255:128:128", "-f", "lavfi", "-i",
            "anoisesrc=d=2:c=white:r=48000:seed=42", "-ac", "2", "-c:v", "ffv1", "-c:a", "flac", in});
    const QString out = path("again.mkv");
    const Run r = encode({"-i", in, "-y", "-f", "matroska", "-vcodec", "libx264", "-acodec", "copy", "-targetsize", "600k", out});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.err.contains("over the target of 600 kB; encoding the second pass again at"), r.err.constData());
    QVERIFY(QFileInfo(out).size() <= 600000);
    QCOMPARE(streamTypes(out), QStringLiteral("video audio"));
}

// A still picture leaves the first file well under the target: the second
// pass runs once more at a raised rate, saying so, and only once, since the
// picture cannot use more; the file stays under the target.
void TestTargetSize::wellUnderTargetEncodedAgain()
{
    const QString in = path("still.mkv");
    ffmpeg({"-f", "lavfi", "-i", "smptebars=s=160x120:r=25:d=4", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=4", "-c:v", "ffv1", "-c:a", "pcm_s16le", in});
    const QString out = path("raised.mp4");
    const Run r = encode({"-i", in, "-y", "-f", "mp4", "-vcodec", "libx264", "-ab", "64k", "-acodec", "aac",
                          "-targetsize", "200000", out});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    static const QRegularExpression raised(QStringLiteral("the file came out at \\d+\\.\\d kB, under 95 % of the target of "
                                                          "200 kB; encoding the second pass again at \\d+ kbit/s"));
    QVERIFY2(raised.match(QString::fromLatin1(r.err)).hasMatch(), r.err.constData());
    QCOMPARE(r.err.count("encoding the second pass again"), qsizetype(1));
    QVERIFY(QFileInfo(out).size() <= 200000);
    QCOMPARE(streamTypes(out), QStringLiteral("video audio"));
}

// One pass at a variable rate often needs several attempts: the first takes
// at most half the bar, and each one after it moves the bar on by a share a
// user sees, rather than all of them sitting near the end.
void TestTargetSize::attemptsShareTheBar()
{
    const QString in = path("attempts.mkv");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=4", "-ac", "2", "-c:v", "ffv1", "-c:a", "pcm_s16le", in});
    const Run r = encode({"-i", in, "-y", "-f", "matroska", "-vcodec", "libsvtav1", "-ab", "64k", "-acodec", "libopus",
                          "-speed", "faster", "-targetsize", "80000", path("attempts_out.mkv")},
                         QProcess::MergedChannels);
    QVERIFY2(r.exitCode == 0, r.out.constData());
    // Each attempt's first and furthest time shown; the end of the bar is
    // the finished file's.
    struct Span
    {
        double from = 0, to = 0;
    };
    QList<Span> attempts{{}};
    for (const QByteArray &line : r.out.split('\n')) {
        if (const QList<double> t = markerTimes(line); !t.isEmpty() && t.first() < 4.0)
            attempts.last().to = std::max(attempts.last().to, t.first());
        else if (line.contains("encoding again"))
            attempts << Span{attempts.last().to, attempts.last().to};
    }
    QVERIFY2(attempts.size() >= 2, r.out.constData());
    QVERIFY2(attempts.first().to <= 0.5 * 4.0 + 0.05, r.out.constData());
    for (qsizetype i = 1; i < attempts.size(); ++i)
        QVERIFY2(attempts[i].to - attempts[i].from >= 0.06 * 4.0, r.out.constData());
}

// Noise held to a fine quantiser cannot be squeezed under a small target:
// the job fails, saying so, and nothing is left under the output's name or
// beside it.
void TestTargetSize::cannotGetUnderTarget()
{
    QTemporaryDir dir;
    const QString in = path("noise.mkv");
    ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=160x120:r=25:d=2,geq=random(1)*255:128:128", "-c:v", "ffv1", in});
    const QString out = dir.filePath("noise.mp4");
    const Run r = encode({"-i", in, "-y", "-f", "mp4", "-qmax", "10", "-vcodec", "libx264", "-targetsize", "20k", out});
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.lastLine().contains("over the target of 20.0 kB") && r.lastLine().contains("cannot be made smaller"),
             r.err.constData());
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A target under the sound alone, or leaving the picture less than its
// frame size needs, is refused before anything is encoded, naming the
// smallest size that works; and that size does work.
void TestTargetSize::refusedWithSmallestSize_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("why");

    QTest::newRow("less than the sound") << QStringList{"-vcodec", "libx264", "-ab", "128k", "-acodec", "aac"} << "50k"
                                         << "is less than the sound alone (64.0 kB at 128 kbit/s)";
    QTest::newRow("too little for 640x480") << QStringList{"-s", "640x480", "-vcodec", "libx264", "-ab", "32k", "-acodec", "aac"}
                                            << "40k" << "for the 640x480 video, below the least it needs (61 kbit/s)";
}

void TestTargetSize::refusedWithSmallestSize()
{
    QFETCH(QStringList, options);
    QFETCH(QString, target);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString out = dir.filePath("out.mp4");
    const QStringList command = QStringList{"-i", m_clip, "-y", "-f", "mp4"} + options;
    const Run refused = encode(command + QStringList{"-targetsize", target, out});
    QCOMPARE(refused.exitCode, 4);
    QVERIFY2(refused.lastLine().contains(why.toLatin1()), refused.err.constData());
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY2(!refused.out.contains("ffmpeg_release_time"), "something was encoded");

    static const QRegularExpression smallest(QStringLiteral("the smallest size that works is (\\d+\\.\\d) MB$"));
    const auto m = smallest.match(QString::fromLatin1(refused.lastLine()));
    QVERIFY2(m.hasMatch(), refused.err.constData());
    const QString works = QString::number(qRound64(m.captured(1).toDouble() * 1e6));
    const Run fits = encode(command + QStringList{"-targetsize", works, out});
    QVERIFY2(fits.exitCode == 0, fits.err.constData());
    QVERIFY(QFileInfo(out).size() <= works.toLongLong());
}

void TestTargetSize::badCommand_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("why");

    QTest::newRow("no size") << QStringList{"-vcodec", "libx264", "-targetsize", "lots"} << "invalid value \"lots\" for -targetsize";
    QTest::newRow("too small") << QStringList{"-vcodec", "libx264", "-targetsize", "12"} << "expected bytes from 1000";
    QTest::newRow("no two passes") << QStringList{"-vcodec", "mpeg4", "-targetsize", "1M"}
                                   << "-targetsize is not supported with encoder mpeg4";
    QTest::newRow("with a quality") << QStringList{"-vcodec", "libx264", "-crf", "23", "-targetsize", "1M"} << "leave out -b, -crf";
    QTest::newRow("with a bit rate") << QStringList{"-b", "800k", "-vcodec", "libx264", "-targetsize", "1M"} << "leave out -b, -crf";
    QTest::newRow("without video") << QStringList{"-vn", "-targetsize", "1M"} << "does not go with -vn";
    QTest::newRow("unknown speed") << QStringList{"-vcodec", "libx264", "-speed", "ludicrous"}
                                   << "expected faster, balanced or smaller";
    QTest::newRow("speed without presets") << QStringList{"-vcodec", "mpeg4", "-speed", "faster"}
                                           << "-speed is not supported with encoder mpeg4";
}

void TestTargetSize::badCommand()
{
    QFETCH(QStringList, options);
    QFETCH(QString, why);
    const Run r = encode(QStringList{"-i", m_clip, "-y", "-f", "mp4"} + options + QStringList{path("bad.mp4")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.lastLine().contains(why.toLatin1()), r.err.constData());
    QVERIFY(!QFile::exists(path("bad.mp4")));
}

// x264 and x265 write their settings into the stream: each speed shows as
// the sub-pixel search of its preset. The other encoders must take the
// words each speed becomes.
void TestTargetSize::speedReachesEncoder_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("written");

    QTest::newRow("x264 faster") << "libx264" << "faster" << " subme=2 ";
    QTest::newRow("x264 balanced") << "libx264" << "balanced" << " subme=7 ";
    QTest::newRow("x264 smaller") << "libx264" << "smaller" << " subme=8 ";
    QTest::newRow("x265 faster") << "libx265" << "faster" << " subme=1 ";
    QTest::newRow("x265 balanced") << "libx265" << "balanced" << " subme=2 ";
    QTest::newRow("x265 smaller") << "libx265" << "smaller" << " subme=3 ";
    QTest::newRow("vp9 faster") << "libvpx-vp9" << "faster" << "";
    QTest::newRow("aom faster") << "libaom-av1" << "faster" << "";
    QTest::newRow("svt faster") << "libsvtav1" << "faster" << "";
    QTest::newRow("svt smaller") << "libsvtav1" << "smaller" << "";
}

void TestTargetSize::speedReachesEncoder()
{
    QFETCH(QString, codec);
    QFETCH(QString, speed);
    QFETCH(QString, written);
    const QString out = path("speed.mkv");
    const Run r = encode({"-i", m_clip, "-y", "-t", "00:00:01", "-f", "matroska", "-vcodec", codec, "-speed", speed, "-an", out});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    if (!written.isEmpty())
        QVERIFY2(TestUtil::readFile(out).contains(written.toLatin1()), qPrintable(written));
}

QTEST_GUILESS_MAIN(TestTargetSize)
#include "tst_targetsize.moc"
