// libm9s.exe's parts of a conversion in chunks: a chunk of an exact number
// of frames from a start, and chunks joined as they are with the sound,
// subtitles and tags of another file, run on small generated media.
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray err;
    QByteArray lastLine() const { return err.trimmed().split('\n').last(); }
};

Run encode(const QStringList &args)
{
    QProcess p;
    p.start(TestUtil::encoderPath(), args);
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError();
    return r;
}

void ffmpeg(const QStringList &args)
{
    QByteArray out;
    QVERIFY2(TestUtil::run("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + args, &out), out.constData());
}

// Each stream of a file by its kind: frames decoded, duration, codec tag.
QHash<QString, QJsonObject> streams(const QString &path)
{
    QByteArray json;
    TestUtil::run("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                              "stream=codec_type,nb_read_frames,duration,start_time,codec_tag_string", "-of", "json", path},
                  &json);
    QHash<QString, QJsonObject> byKind;
    for (const QJsonValue &s : QJsonDocument::fromJson(json).object().value("streams").toArray())
        byKind.insert(s.toObject().value("codec_type").toString(), s.toObject());
    return byKind;
}

int frames(const QString &path)
{
    return streams(path).value("video").value("nb_read_frames").toString().toInt();
}

// The decoded pictures, one hash each, in order.
QStringList pictures(const QString &path)
{
    QByteArray listing;
    TestUtil::run("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"}, &listing);
    QStringList hashes;
    for (const QByteArray &line : listing.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            hashes << QString::fromLatin1(line.split(',').last().trimmed());
    return hashes;
}

// The video frames the encoder program's probe mode finds in a file:
// request "count" decodes them, "packets" counts the packets that hold one.
qint64 probedFrames(const QString &request, const QString &path)
{
    QProcess p;
    p.start(TestUtil::encoderPath(), {"--probe"});
    p.write(request.toUtf8() + '\t' + QFile::encodeName(path) + '\0');
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return -2;
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject frames = QJsonDocument::fromJson(lines.last()).object().value("frames").toObject();
    return frames.value("stream").toInt(-1) < 0 ? -1 : qint64(frames.value(request == "count" ? "decoded" : request).toDouble());
}

} // namespace

class TestJoinChunks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chunkOfFrames_data();
    void chunkOfFrames();
    void joined_data();
    void joined();
    void joinFailure_data();
    void joinFailure();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Chunk i of m_clip, 30 frames from frame 30 * i, in Matroska without sound.
    QString chunk(int i, const QString &codec);
    QTemporaryDir m_dir;
    QString m_clip; // 3 s, 160x120, 30000/1001 fps, key frames every 15; 44.1 kHz stereo
};

void TestJoinChunks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_clip = path("clip.mp4");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001:duration=3.003", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=3.003", "-ac", "2", "-c:v", "libx264", "-g", "15", "-c:a", "aac",
            "-metadata", "title=Chunked", m_clip});
    QCOMPARE(frames(m_clip), 90);
}

QString TestJoinChunks::chunk(int i, const QString &codec)
{
    const QString out = path(QStringLiteral("%1-%2.mkv").arg(codec).arg(i));
    if (QFile::exists(out))
        return out;
    // A start a microsecond before the chunk's first frame: that frame and
    // none before it.
    const qint64 startUs = 30LL * i * 1001 * 1000000 / 30000 - (i > 0 ? 1 : 0);
    const Run r = encode({"-i", m_clip, "-y", "-ss", QString::number(startUs / 1e6, 'f', 6), "-f", "matroska", "-vcodec",
                          codec, "-crf", "30", "-an", "-frames", "30", out});
    if (r.exitCode != 0)
        qWarning("%s", r.err.constData());
    return out;
}

// From any start, key frame or not, exactly the frames asked for, the
// first at time zero.
void TestJoinChunks::chunkOfFrames_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("count");

    QTest::newRow("from the start") << "0" << "13";
    QTest::newRow("from a key frame") << "0.500499" << "20";
    QTest::newRow("between key frames") << "1.201200" << "7";
    QTest::newRow("more than is left") << "2.500000" << "100";
}

void TestJoinChunks::chunkOfFrames()
{
    QFETCH(QString, start);
    QFETCH(QString, count);
    const QString out = path("frames.mkv");
    const Run r = encode({"-i", m_clip, "-y", "-ss", start, "-f", "matroska", "-vcodec", "libx264", "-an", "-frames", count, out});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const int left = 90 - qCeil(start.toDouble() * 30000 / 1001 - 1e-3);
    QCOMPARE(frames(out), qMin(count.toInt(), left));
    QCOMPARE(streams(out).value("video").value("start_time").toString().toDouble(), 0.0);
}

// Three chunks and the sound of the whole make one file: every picture of
// every chunk in order, the sound and the title of the sound's file, the
// picture and the sound of one length, and the tag the container asks for.
void TestJoinChunks::joined_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("tag");
    QTest::addColumn<bool>("withSound");

    QTest::newRow("H.264 in MP4") << "libx264" << "mp4" << QStringList() << true;
    QTest::newRow("H.265 in MP4, tagged hvc1") << "libx265" << "mp4" << QStringList{"-vtag", "hvc1"} << true;
    QTest::newRow("H.264 in Matroska, no sound") << "libx264" << "matroska" << QStringList() << false;
    // Encoders that hold frames back (VP9's hidden frames, AV1's): a packet
    // still carries one shown frame.
    QTest::newRow("VP9 in Matroska") << "libvpx-vp9" << "matroska" << QStringList() << true;
    QTest::newRow("AV1 (SVT) in Matroska") << "libsvtav1" << "matroska" << QStringList() << true;
}

void TestJoinChunks::joined()
{
    QFETCH(QString, codec);
    QFETCH(QString, format);
    QFETCH(QStringList, tag);
    QFETCH(bool, withSound);

    QByteArray list = "ffconcat version 1.0\n";
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        const QString c = chunk(i, codec);
        QCOMPARE(frames(c), 30);
        expected << pictures(c);
        list += "file 'file:" + QFile::encodeName(c) + "'\nduration 1.001000\n";
    }
    const QString listFile = path("chunks.ffconcat");
    TestUtil::writeFile(listFile, list);
    const QString sound = path("sound.mp4");
    QStringList with;
    if (withSound) {
        const Run r = encode({"-i", m_clip, "-y", "-f", "mp4", "-vn", "-acodec", "aac", sound});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        with = QStringList{"-with", sound};
    }

    const QString out = path("joined-" + codec + "." + QString(format == "matroska" ? "mkv" : format));
    const Run r = encode(QStringList{"-i", listFile, "-join"} + with + QStringList{"-y", "-f", format, out} + tag);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(pictures(out), expected);
    const auto kinds = streams(out);
    const QJsonObject video = kinds.value("video");
    QCOMPARE(video.value("nb_read_frames").toString().toInt(), 90);
    // The join's own check counts packets and decodes only when they
    // disagree: both tell the same here.
    QCOMPARE(probedFrames("packets", out), 90);
    QCOMPARE(probedFrames("count", out), 90);
    QCOMPARE(kinds.contains("audio"), withSound);
    if (withSound) {
        const double videoSeconds = video.value("duration").toString().toDouble();
        const double audioSeconds = kinds.value("audio").value("duration").toString().toDouble();
        QVERIFY2(qAbs(videoSeconds - audioSeconds) <= 1001.0 / 30000,
                 qPrintable(QStringLiteral("%1 against %2").arg(videoSeconds).arg(audioSeconds)));
        QByteArray title;
        TestUtil::run("ffprobe", {"-v", "error", "-show_entries", "format_tags=title", "-of", "csv=p=0", out}, &title);
        QCOMPARE(title.trimmed(), QByteArray("Chunked"));
    }
    if (!tag.isEmpty())
        QCOMPARE(video.value("codec_tag_string").toString(), tag.last());
}

void TestJoinChunks::joinFailure_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("why");

    QTest::newRow("a chunk missing") << QStringList{"-i", "LIST", "-join", "-y", "-f", "mp4", "OUT"} << 1
                                     << "a chunk cannot be read: Impossible to open";
    QTest::newRow("encoding words") << QStringList{"-i", "LIST", "-join", "-b", "800k", "-y", "-f", "mp4", "OUT"} << 2
                                    << "-join copies the chunks as they are";
    QTest::newRow("sound without a join") << QStringList{"-i", "IN", "-with", "IN", "-y", "-f", "mp4", "OUT"} << 2
                                          << "-with names the sound of chunks to join; it needs -join";
}

void TestJoinChunks::joinFailure()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString list = dir.filePath("chunks.ffconcat");
    TestUtil::writeFile(list, "ffconcat version 1.0\nfile 'file:" + QFile::encodeName(chunk(0, "libx264")) + "'\nfile 'file:" +
                                  QFile::encodeName(dir.filePath("missing-chunk.mkv")) + "'\n");
    options.replaceInStrings(QStringLiteral("LIST"), list);
    options.replaceInStrings(QStringLiteral("IN"), m_clip);
    options.replaceInStrings(QStringLiteral("OUT"), dir.filePath("out.mp4"));
    const Run r = encode(options);
    QCOMPARE(r.exitCode, status);
    QVERIFY2(r.lastLine().contains(why.toLatin1()), r.err.constData());
    QVERIFY(!QFile::exists(dir.filePath("out.mp4")));
}

QTEST_GUILESS_MAIN(TestJoinChunks)
#include "tst_joinchunks.moc"
