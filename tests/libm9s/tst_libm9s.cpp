// The encoder program libm9s.exe, run as Zendrel runs it: real conversions
// of small generated media, checked with ffprobe.
#include "TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

struct Run
{
    int exitCode = -1;
    bool normalExit = false;
    QByteArray out, err;
};

// Runs ffmpeg or ffprobe quietly; true when it succeeded. Its standard
// output goes to out when given.
bool tool(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(u' ')), p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

void makeMedia(const QString &path, int seconds, const QStringList &extra = {})
{
    const QString d = QString::number(seconds);
    QStringList args = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                        "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" + d,
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + d,
                        "-ac", "2", "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le"};
    args << extra << path;
    QVERIFY(tool("ffmpeg", args));
}

void placeholder(const QString &path) { TestUtil::writeFile(path, "temp\r\n"); }

// Starts the encoder with its standard input open, as Zendrel does.
void start(QProcess &p, const QStringList &args, const QString &workDir = {}, const QString &encoder = {})
{
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(encoder.isEmpty() ? TestUtil::encoderPath() : encoder, args);
    QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
}

Run finish(QProcess &p)
{
    Run r;
    if (!p.waitForFinished(60000))
        p.kill();
    p.waitForFinished();
    r.exitCode = p.exitCode();
    r.normalExit = p.exitStatus() == QProcess::NormalExit;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Run encode(const QStringList &args, const QString &workDir = {})
{
    QProcess p;
    start(p, args, workDir);
    return finish(p);
}

QJsonObject probe(const QString &path)
{
    QByteArray json;
    tool("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-show_format", "-show_chapters", "-of", "json", path},
         &json);
    return QJsonDocument::fromJson(json).object();
}

QJsonObject stream(const QJsonObject &info, const QString &type)
{
    for (const QJsonValue &s : info.value("streams").toArray())
        if (s.toObject().value("codec_type").toString() == type)
            return s.toObject();
    return {};
}

// Checks what ffprobe found; each check is "s:key=value" (exact) or
// "s:key~value~tolerance", with s one of f (the format), v, a or s (the
// first video, audio or subtitle stream; a1 the second audio one), vf (the
// first video frame, when firstVideoFrame() was added to info); keys
// go into objects and lists with dots ("tags.language", "side_data_list.0.rotation").
// "!v" means no video stream.
// Returns what failed, empty when nothing did.
QString checkProbe(const QJsonObject &info, const QStringList &checks)
{
    const auto streamOf = [&](const QString &selector) {
        const QString type = selector.startsWith('v') ? "video" : selector.startsWith('a') ? "audio" : "subtitle";
        int skip = selector.mid(1).toInt();
        for (const QJsonValue &s : info.value("streams").toArray())
            if (s.toObject().value("codec_type").toString() == type && skip-- == 0)
                return s.toObject();
        return QJsonObject();
    };
    for (const QString &check : checks) {
        if (check.startsWith('!')) {
            if (!streamOf(check.mid(1)).isEmpty())
                return "a stream where none was expected: " + check;
            continue;
        }
        const qsizetype colon = check.indexOf(':');
        const QString selector = check.left(colon), rest = check.mid(colon + 1);
        QJsonObject obj = selector == "f"    ? info.value("format").toObject()
                          : selector == "vf" ? info.value("firstVideoFrame").toObject()
                                             : streamOf(selector);
        if (obj.isEmpty())
            return "no such stream: " + check;
        // "key~value~tolerance" has no "=", "key=value" may hold more of them.
        const bool approx = !rest.contains('=');
        const QStringList parts = approx ? rest.split('~') : QStringList{rest.left(rest.indexOf('=')), rest.mid(rest.indexOf('=') + 1)};
        // A number among the keys picks an element of a list.
        QJsonValue v = obj;
        for (const QString &key : parts.at(0).split('.'))
            v = v.isArray() ? v.toArray().at(key.toInt()) : v.toObject().value(key);
        const QString actual = v.isDouble() ? QString::number(v.toDouble()) : v.toString();
        const bool good = approx ? !actual.isEmpty() && qAbs(actual.toDouble() - parts.at(1).toDouble()) <= parts.at(2).toDouble()
                                 : actual == parts.at(1);
        if (!good)
            return check + " but got " + actual;
    }
    return {};
}

// The first video frame as ffprobe shows it (its side data: HDR metadata).
QJsonObject firstVideoFrame(const QString &path)
{
    QByteArray json;
    tool("ffprobe", {"-v", "error", "-select_streams", "v", "-show_frames", "-read_intervals", "%+#1", "-of", "json", path}, &json);
    return QJsonDocument::fromJson(json).object().value("frames").toArray().at(0).toObject();
}

// The streams of a file in one line, data tracks left out:
// "video:h264:eng audio:aac:fra subtitle:mov_text:eng picture:mjpeg:".
QString streamSummary(const QJsonObject &info)
{
    QStringList kinds;
    for (const QJsonValue &value : info.value("streams").toArray()) {
        const QJsonObject s = value.toObject();
        QString kind = s.value("codec_type").toString();
        if (kind == "data")
            continue;
        if (s.value("disposition").toObject().value("attached_pic").toInt() == 1)
            kind = "picture";
        kinds << kind + ":" + s.value("codec_name").toString() + ":" + s.value("tags").toObject().value("language").toString();
    }
    return kinds.join(' ');
}

// Decodes the whole file; true when FFmpeg reads it without a complaint.
bool playable(const QString &path)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    return p.waitForFinished(60000) && p.exitCode() == 0 && p.readAllStandardError().trimmed().isEmpty();
}

// Per-frame hashes of one kind of stream, without timestamps.
QStringList frameHashes(const QString &path, const QString &map)
{
    QByteArray listing;
    tool("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", map, "-f", "framemd5", "-"}, &listing);
    QStringList hashes;
    for (const QByteArray &line : listing.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            hashes << QString::fromLatin1(line.split(',').last().trimmed());
    return hashes;
}

// True while some process has path in its command line (an ffmpeg left behind).
bool processMentions(const QString &path)
{
    const QByteArray needle = QFile::encodeName(path);
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.toInt() <= 0 || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        QFile f("/proc/" + pid + "/cmdline");
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            return true;
    }
    return false;
}

// The last line the encoder wrote to standard error.
QByteArray lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.last();
}

// The hidden files ffmpeg writes until a job for output has converted
// (".NAME.TOKEN.zendrel-part", or ".STEM.TOKEN.zendrel-part.EXT").
QStringList partialFiles(const QString &output)
{
    const QFileInfo out(output);
    QStringList found;
    for (const QString &name : QDir(out.path()).entryList({"." + out.completeBaseName() + ".*zendrel-part*"},
                                                          QDir::Files | QDir::Hidden | QDir::System))
        found << out.path() + "/" + name;
    return found;
}

// A copy of the encoder in folder, with a stand-in ffmpeg script beside it
// (found before the real one). Returns the copy's path.
QString encoderBeside(const QString &folder, const QByteArray &ffmpegScript)
{
    QDir().mkpath(folder);
    const QString encoder = folder + "/libm9s.exe";
    if (!QFile::exists(encoder))
        QFile::copy(TestUtil::encoderPath(), encoder);
    QFile::remove(folder + "/ffmpeg");
    TestUtil::writeFile(folder + "/ffmpeg", ffmpegScript);
    for (const QString &f : {encoder, folder + "/ffmpeg"})
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return encoder;
}

// The first encoder among words (after -vcodec/-acodec) that this ffmpeg
// lacks; empty when it has them all.
QString missingEncoder(const QStringList &words)
{
    static QByteArray encoders;
    if (encoders.isEmpty())
        tool("ffmpeg", {"-hide_banner", "-encoders"}, &encoders);
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        const QString &name = words.at(i + 1);
        if ((words.at(i) == "-vcodec" || words.at(i) == "-acodec") && name.startsWith("lib") &&
            !encoders.contains(" " + name.toLatin1() + " "))
            return name;
    }
    return {};
}

// Mounts a tiny file system on folder, seen only by this process and the
// programs it starts; false when this process may not do that (not root).
bool mountTinyFileSystem(const QString &folder)
{
    // A mount namespace of our own, its mounts not passed back to the system's.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=16k") == 0;
}

const QRegularExpression durationMarker(R"(^ffmpeg_release_duration=(\d{2,}:\d{2}:\d{2}\.\d{2})=ffmpeg_release_duration$)");
const QRegularExpression timeMarker(R"(^ffmpeg_release_time=(\d+\.\d{2})=ffmpeg_release_time$)");

} // namespace

class TestLibm9s : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void conversion_data();
    void conversion();
    void translation_data();
    void translation();
    void seekMatchesOutputSideSeeking_data();
    void seekMatchesOutputSideSeeking();
    void markers();
    void relayedTextCannotForgeMarkers_data();
    void relayedTextCannotForgeMarkers();
    void refusedVideoTag();
    void stop_data();
    void stop();
    void outputFile_data();
    void outputFile();
    void twoRunsOnOneOutput_data();
    void twoRunsOnOneOutput();
    void inPlace_data();
    void inPlace();
    void cameraStyleInputs_data();
    void cameraStyleInputs();
    void oddPaths_data();
    void oddPaths();
    void ffmpegBesideTheEncoderComesFirst();
    void missingFfmpeg();
    void failure_data();
    void failure();
    void nothingEncoded_data();
    void nothingEncoded();
    void encoderFromTheCarrierConverts();
    void streams_data();
    void streams();
    void burnedSubtitle();
    void copiedCutStartsOnKeyFrame_data();
    void copiedCutStartsOnKeyFrame();
    void knownInputPlansAlike_data();
    void knownInputPlansAlike();
    void knownInputSparesReading_data();
    void knownInputSparesReading();
    void badKnownInput_data();
    void badKnownInput();
    void timeFollowsTheVideo_data();
    void timeFollowsTheVideo();

private:
    struct Recorded
    {
        int exitCode = -1;
        QStringList words; // ffmpeg's, the partial file's token taken out
        QStringList said;  // the encoder's own stream and note lines
    };
    // Runs the encoder in the folder "recorder" beside an ffmpeg that records
    // its words and writes an empty output, which is then put in place.
    Recorded recorded(const QStringList &args);
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QString m_src;  // 2 s, 160x120, 25 fps, one key frame; 44.1 kHz stereo
    QString m_long; // 20 s of the same kind
};

void TestLibm9s::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(TestUtil::encoderPath()).isExecutable(), qPrintable(TestUtil::encoderPath()));
    m_src = path("src.avi");
    m_long = path("long.avi");
    makeMedia(m_src, 2, {"-g", "100"});
    makeMedia(m_long, 20, {"-g", "50"});
}

// One conversion per option Zendrel emits, in its word order; each check is
// "s:key=value" (exact) or "s:key~value~tolerance", with s one of v (video
// stream), a (audio stream), f (format); "!v" means no video stream.
void TestLibm9s::conversion_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<QStringList>("checks");

    const QStringList none;
    // The command of a job whose setting boxes all differ from the input.
    QTest::newRow("full job command") << QStringList{"-f", "avi", "-t", "00:00:01", "-ss", "00:00:00", "-b", "300k", "-r", "15",
                                                     "-s", "128x96", "-aspect", "16:9", "-vcodec", "mpeg4", "-ab", "96k",
                                                     "-ar", "22050", "-ac", "1", "-acodec", "mp3"}
                                      << "avi" << none
                                      << QStringList{"f:format_name=avi", "f:duration~1~0.15", "v:codec_name=mpeg4", "v:width=128",
                                                     "v:height=96", "v:display_aspect_ratio=16:9", "v:avg_frame_rate=15/1",
                                                     "a:codec_name=mp3", "a:bit_rate=96000", "a:sample_rate=22050", "a:channels=1"};
    // x264 keeps to a bit rate even on a clip this short.
    QTest::newRow("-b") << QStringList{"-f", "mp4", "-b", "300k", "-vcodec", "libx264", "-an"} << "mp4" << none
                        << QStringList{"v:codec_name=h264", "v:bit_rate~300000~90000", "!a"};
    QTest::newRow("-vn -ab") << QStringList{"-f", "mp3", "-vn", "-ab", "64k", "-acodec", "mp3"} << "mp3" << none
                             << QStringList{"!v", "a:codec_name=mp3", "a:bit_rate=64000"};
    QTest::newRow("-ss -t") << QStringList{"-f", "avi", "-t", "00:00:01", "-ss", "00:00:01", "-vcodec", "mpeg4", "-acodec", "mp3"}
                            << "avi" << none << QStringList{"f:duration~1~0.15", "v:nb_read_frames=25"};
    QTest::newRow("asf -vtag MP4S") << QStringList{"-f", "asf", "-vcodec", "mpeg4", "-acodec", "wmav2"} << "asf"
                                    << QStringList{"-vtag", "MP4S"}
                                    << QStringList{"v:codec_name=mpeg4", "v:codec_tag_string=MP4S", "a:codec_name=wmav2"};
    // The tag names MPEG-4 video: with the codec left open that is what is written.
    QTest::newRow("asf -vtag MP4S, codec auto") << QStringList{"-f", "asf"} << "asf" << QStringList{"-vtag", "MP4S"}
                                                << QStringList{"v:codec_name=mpeg4", "v:codec_tag_string=MP4S"};
    // Another codec cannot carry that tag; the conversion still succeeds.
    QTest::newRow("asf -vtag MP4S, wmv2") << QStringList{"-f", "asf", "-vcodec", "wmv2"} << "asf" << QStringList{"-vtag", "MP4S"}
                                          << QStringList{"v:codec_name=wmv2"};
    QTest::newRow("metadata") << QStringList{"-f", "avi", "-title", "A  title", "-author", "Ann Author", "-copyright", "(c) 2024",
                                             "-comment", "x=y; \"quoted\"", "-vcodec", "mpeg4"}
                              << "avi" << none
                              << QStringList{"f:tags.title=A  title", "f:tags.artist=Ann Author", "f:tags.copyright=(c) 2024",
                                             "f:tags.comment=x=y; \"quoted\""};
    QTest::newRow("crop, size, pad") << QStringList{"-f", "avi", "-s", "80x60", "-croptop", "10", "-cropbottom", "20",
                                                    "-padtop", "4", "-padbottom", "6", "-padleft", "8", "-padright", "2",
                                                    "-padcolor", "FF0000", "-vcodec", "mpeg4"}
                                     << "avi" << none << QStringList{"v:width=90", "v:height=70"};

    // Every encoder a profile may name, under its classic name where it has one.
    struct Codec { const char *tag, *fmt, *ext, *vcodec, *acodec, *vname, *aname; };
    const Codec codecs[] = {
        {"mpeg4/libmp3lame", "avi", "avi", "mpeg4", "libmp3lame", "mpeg4", "mp3"},
        {"h264/aac", "mp4", "mp4", "h264", "aac", "h264", "aac"},
        {"xvid/pcm_s16le", "avi", "avi", "xvid", "pcm_s16le", "mpeg4", "pcm_s16le"},
        {"vp8/vorbis", "webm", "webm", "vp8", "vorbis", "vp8", "vorbis"},
        {"vp9/opus", "webm", "webm", "vp9", "opus", "vp9", "opus"},
        {"theora/flac", "matroska", "mkv", "theora", "flac", "theora", "flac"},
        {"wmv2/wmav2", "asf", "wmv", "wmv2", "wmav2", "wmv2", "wmav2"},
        {"mpeg1video/mp2", "mpeg", "mpg", "mpeg1video", "mp2", "mpeg1video", "mp2"},
        {"mpeg2video/ac3", "vob", "vob", "mpeg2video", "ac3", "mpeg2video", "ac3"},
        {"flv/mp3", "flv", "flv", "flv", "mp3", "flv1", "mp3"},
        {"msmpeg4v2/mp3", "avi", "avi", "msmpeg4v2", "mp3", "msmpeg4v2", "mp3"},
    };
    for (const Codec &c : codecs)
        QTest::newRow(c.tag) << QStringList{"-f", c.fmt, "-t", "00:00:01", "-ss", "00:00:00", "-vcodec", c.vcodec, "-acodec", c.acodec}
                             << c.ext << none
                             << QStringList{QString("v:codec_name=") + c.vname, QString("a:codec_name=") + c.aname};
    // Constant quality, each encoder asked the way it needs.
    QTest::newRow("-crf, libx264") << QStringList{"-f", "mp4", "-vcodec", "libx264", "-crf", "30", "-an"} << "mp4" << none
                                   << QStringList{"v:codec_name=h264", "!a"};
    QTest::newRow("-crf, libx265 tagged hvc1") << QStringList{"-f", "mp4", "-vcodec", "libx265", "-crf", "30", "-an"} << "mp4"
                                               << QStringList{"-vtag", "hvc1"}
                                               << QStringList{"v:codec_name=hevc", "v:codec_tag_string=hvc1"};
    QTest::newRow("-crf, libsvtav1") << QStringList{"-f", "mp4", "-vcodec", "libsvtav1", "-crf", "45", "-an"} << "mp4" << none
                                     << QStringList{"v:codec_name=av1"};
    // Copied streams: the input's codecs and every frame.
    QTest::newRow("stream copy") << QStringList{"-f", "matroska", "-vcodec", "copy", "-acodec", "copy"} << "mkv" << none
                                 << QStringList{"v:codec_name=mpeg4", "v:nb_read_frames=50", "a:codec_name=pcm_s16le"};
    QTest::newRow("h263/aac in 3gp") << QStringList{"-f", "3gp", "-t", "00:00:01", "-s", "176x144", "-vcodec", "h263",
                                                    "-ar", "22050", "-ac", "1", "-acodec", "aac"}
                                     << "3gp" << none << QStringList{"v:codec_name=h263", "v:width=176", "a:channels=1"};
}

void TestLibm9s::conversion()
{
    QFETCH(QStringList, options);
    QFETCH(QString, ext);
    QFETCH(QStringList, tail);
    QFETCH(QStringList, checks);
    if (const QString missing = missingEncoder(options); !missing.isEmpty())
        QSKIP(qPrintable("this ffmpeg has no encoder " + missing));

    const QString out = path("conv." + ext);
    placeholder(out);
    const Run r = encode(QStringList{"-i", m_src, "-y"} + options + QStringList{out} + tail);
    QVERIFY2(r.normalExit && r.exitCode == 0, r.err.right(800).constData());

    const QString failed = checkProbe(probe(out), checks);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

// The words handed to ffmpeg, seen through a stand-in that records them:
// the other names and classic options, cheaper than a conversion each.
void TestLibm9s::translation_data()
{
    QTest::addColumn<QStringList>("options");   // between "-i in.avi -y" and the output
    QTest::addColumn<QStringList>("expected");  // a run of consecutive ffmpeg words
    QTest::addColumn<QStringList>("absent");    // words that must not be there
    const QStringList none;
    // ffmpeg writes a partial file (its token taken out here); without -f
    // it goes by the extension, kept last.
    const QString partial = "file:.out.avi.zendrel-part", partialNoFormat = "file:.out.zendrel-part.avi";

    QTest::newRow("x264") << QStringList{"-vcodec", "x264"} << QStringList{"-c:v", "libx264"} << none;
    QTest::newRow("hevc") << QStringList{"-vcodec", "hevc"} << QStringList{"-c:v", "libx265"} << none;
    QTest::newRow("MP3 in capitals") << QStringList{"-acodec", "MP3"} << QStringList{"-c:a", "libmp3lame"} << none;
    for (const char *name : {"libx264", "libxvid", "libvpx", "libvpx-vp9", "libtheora", "mpeg4", "h263", "libx265", "libsvtav1",
                             "libaom-av1", "h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv"})
        QTest::newRow(name) << QStringList{"-vcodec", name} << QStringList{"-c:v", name} << QStringList{"-vf"};
    for (const char *name : {"libopus", "libvorbis", "libmp3lame", "aac", "wmav2"})
        QTest::newRow(name) << QStringList{"-acodec", name} << QStringList{"-c:a", name} << none;
    QTest::newRow("seek on the input side")
        << QStringList{"-f", "avi", "-t", "00:00:05", "-ss", "00:00:50", "-b", "800k"}
        << QStringList{"-y", "-ss", "00:00:50", "-i", "file:in.avi", "-t", "00:00:05", "-b:v", "800k", "-f", "avi", partial} << none;
    QTest::newRow("audio only") << QStringList{"-vn", "-ab", "128k", "-ar", "44100", "-ac", "2", "-acodec", "mp3"}
                                << QStringList{"-vn", "-b:a", "128k", "-ar", "44100", "-ac", "2", "-c:a", "libmp3lame"} << none;
    QTest::newRow("crop and pad around the size")
        << QStringList{"-s", "80x60", "-croptop", "10", "-cropbottom", "20", "-padtop", "4", "-padleft", "8", "-padcolor", "ff8800"}
        << QStringList{"-vf", "crop=iw:ih-30:0:10,scale=s=80x60,pad=iw+8:ih+4:8:4:color=0xff8800"} << none;
    QTest::newRow("deinterlace, crop") << QStringList{"-croptop", "2", "-deinterlace", "-s", "96x64"}
                                       << QStringList{"-vf", "yadif,crop=iw:ih-2:0:2", "-s", "96x64"} << none;
    QTest::newRow("flags") << QStringList{"-4mv", "-aic", "-interlace"} << QStringList{"-flags:v", "+mv4+aic+ilme+ildct"} << none;
    QTest::newRow("quantiser and frames") << QStringList{"-g", "12", "-intra", "-qscale", "4", "-bf", "2", "-mdb", "2"}
                                          << QStringList{"-g:v", "12", "-g:v", "1", "-q:v", "4", "-bf:v", "2", "-mbd:v", "2"} << none;
    QTest::newRow("rate limits") << QStringList{"-maxrate", "1M", "-minrate", "100k", "-bufsize", "2M"}
                                 << QStringList{"-maxrate:v", "1M", "-minrate:v", "100k", "-bufsize:v", "2M"} << none;
    QTest::newRow("motion estimation") << QStringList{"-me", "x1"} << QStringList{"-motion_est", "xone"} << none;
    QTest::newRow("motion estimation, x264") << QStringList{"-vcodec", "h264", "-me", "umh"}
                                             << QStringList{"-c:v", "libx264", "-me_method", "umh"} << none;
    QTest::newRow("decoder options") << QStringList{"-er", "2", "-ec", "3", "-bug", "1", "-itsoffset", "1"}
                                     << QStringList{"-err_detect", "compliant", "-ec", "3", "-bug", "1", "-itsoffset", "1", "-i"} << none;
    QTest::newRow("tag after the output") << QStringList{"-vcodec", "mpeg4", "out.avi", "-vtag", "DIVX"}
                                          << QStringList{"-c:v", "mpeg4", "-tag:v", "DIVX"} << none;
    // Constant quality in each encoder's own terms.
    QTest::newRow("-crf, libx264") << QStringList{"-vcodec", "libx264", "-crf", "23"}
                                   << QStringList{"-c:v", "libx264", "-crf", "23", partialNoFormat} << none;
    QTest::newRow("-crf, libx264 leaves the bit rate out") << QStringList{"-b", "800k", "-vcodec", "libx264", "-crf", "23.5"}
                                                           << QStringList{"-crf", "23.5"} << QStringList{"-b:v"};
    QTest::newRow("-crf, libvpx-vp9") << QStringList{"-vcodec", "vp9", "-crf", "31"} << QStringList{"-crf", "31", "-b:v", "0"}
                                      << none;
    QTest::newRow("-crf, libvpx-vp9 under a bit rate") << QStringList{"-b", "1M", "-vcodec", "vp9", "-crf", "31"}
                                                       << QStringList{"-b:v", "1M", "-crf", "31", partialNoFormat} << none;
    QTest::newRow("-crf, libaom-av1") << QStringList{"-vcodec", "libaom-av1", "-crf", "35"}
                                      << QStringList{"-crf", "35", "-b:v", "0"} << none;
    QTest::newRow("-crf, libsvtav1") << QStringList{"-vcodec", "libsvtav1", "-crf", "40"}
                                     << QStringList{"-c:v", "libsvtav1", "-crf", "40", partialNoFormat} << none;
    QTest::newRow("-crf, hevc_nvenc") << QStringList{"-vcodec", "hevc_nvenc", "-crf", "28"}
                                      << QStringList{"-rc", "vbr", "-cq", "28", "-b:v", "0"} << none;
    QTest::newRow("-crf, h264_qsv") << QStringList{"-vcodec", "h264_qsv", "-crf", "25"} << QStringList{"-global_quality", "25"}
                                    << none;
    QTest::newRow("-crf, h264_vaapi") << QStringList{"-vcodec", "h264_vaapi", "-crf", "26"}
                                      << QStringList{"-rc_mode", "CQP", "-qp", "26"} << none;
    // VAAPI encoders take frames uploaded to the GPU; the size is set before that.
    QTest::newRow("h264_vaapi: device") << QStringList{"-vcodec", "h264_vaapi"}
                                        << QStringList{"-vaapi_device", "/dev/dri/renderD128", "-y", "-i"} << none;
    QTest::newRow("hevc_vaapi: upload") << QStringList{"-s", "320x240", "-croptop", "2", "-vcodec", "hevc_vaapi", "-vtag", "hvc1"}
                                        << QStringList{"-c:v", "hevc_vaapi", "-tag:v", "hvc1", "-vf",
                                                       "crop=iw:ih-2:0:2,scale=s=320x240,format=nv12,hwupload"}
                                        << QStringList{"-s"};
    // Copied streams ignore what only an encoder could do.
    QTest::newRow("stream copy") << QStringList{"-b", "800k", "-r", "25", "-s", "320x240", "-crf", "20", "-vcodec", "copy",
                                                "-ab", "128k", "-ar", "44100", "-acodec", "copy"}
                                 << QStringList{"-c:v", "copy", "-c:a", "copy", partialNoFormat}
                                 << QStringList{"-b:v", "-r", "-s", "-crf", "-b:a", "-ar"};
    QTest::newRow("MP4S tag names the codec") << QStringList{"-vtag", "MP4S"} << QStringList{"-c:v", "mpeg4", "-tag:v", "MP4S"}
                                              << none;
    QTest::newRow("hvc1 tag names the codec") << QStringList{"-vtag", "hvc1"} << QStringList{"-c:v", "libx265", "-tag:v", "hvc1"}
                                              << none;
    QTest::newRow("hvc1 tag on H.264 is left out") << QStringList{"-vcodec", "libx264", "-vtag", "hvc1"}
                                                   << QStringList{"-c:v", "libx264"} << QStringList{"-tag:v"};
}

void TestLibm9s::translation()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);

    QStringList args = QStringList{"-i", "in.avi", "-y"} + options;
    if (!options.contains("out.avi"))
        args << "out.avi";
    const Recorded r = recorded(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.said.join(u'\n')));
    QStringList words = r.words;
    const QRegularExpression partialName(options.contains("-f") ? R"(^file:\.out\.avi(\.[0-9a-f]{8})\.zendrel-part$)"
                                                                : R"(^file:\.out(\.[0-9a-f]{8})\.zendrel-part\.avi$)");
    const QRegularExpressionMatch named = partialName.match(words.last());
    QVERIFY2(named.hasMatch(), qPrintable(words.last()));
    words.last().remove(named.capturedStart(1), named.capturedLength(1));
    bool found = false;
    for (qsizetype i = 0; !found && i + expected.size() <= words.size(); ++i)
        found = words.mid(i, expected.size()) == expected;
    QVERIFY2(found, qPrintable(words.join(u' ')));
    for (const QString &word : absent)
        QVERIFY2(!words.contains(word), qPrintable(word + " in " + words.join(u' ')));
}

// Seeking happens on the input side, yet the result is the one FFmpeg gives
// when it seeks on the output side: the same frames and samples.
void TestLibm9s::seekMatchesOutputSideSeeking_data()
{
    QTest::addColumn<QStringList>("legacy"); // options for the encoder
    QTest::addColumn<QStringList>("modern"); // the same for ffmpeg itself
    QTest::addColumn<int>("frames");
    QTest::newRow("same rates") << QStringList{} << QStringList{} << 25;
    QTest::newRow("new frame and sample rate") << QStringList{"-r", "15", "-ar", "22050"} << QStringList{"-r", "15", "-ar", "22050"} << 15;
}

void TestLibm9s::seekMatchesOutputSideSeeking()
{
    QFETCH(QStringList, legacy);
    QFETCH(QStringList, modern);
    QFETCH(int, frames);

    const QString viaEncoder = path("seek-a.mkv"), reference = path("seek-b.mkv");
    placeholder(viaEncoder);
    const Run r = encode(QStringList{"-i", m_src, "-y", "-f", "matroska", "-t", "00:00:01", "-ss", "00:00:01"} + legacy +
                         QStringList{"-vcodec", "ffv1", "-acodec", "pcm_s16le", viaEncoder});
    QVERIFY2(r.exitCode == 0, r.err.right(800).constData());
    QVERIFY(tool("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y", "-i", m_src, "-ss", "1", "-t", "1"} + modern +
                               QStringList{"-c:v", "ffv1", "-c:a", "pcm_s16le", "-f", "matroska", reference}));

    const QStringList video = frameHashes(viaEncoder, "0:v");
    QCOMPARE(video.size(), frames);
    QCOMPARE(video, frameHashes(reference, "0:v"));
    const QStringList audio = frameHashes(viaEncoder, "0:a"), audioReference = frameHashes(reference, "0:a");
    QCOMPARE(audio.size(), audioReference.size());
    if (!modern.contains("-ar")) {
        QCOMPARE(audio, audioReference);
    } else {
        // A resampler that starts at the cut has no history for its first
        // packet; everything after it is the same.
        QCOMPARE(audio.mid(1), audioReference.mid(1));
    }
    // Exactly the source's frames from one second on (FFV1 is lossless).
    if (frames == 25)
        QCOMPARE(video, frameHashes(m_src, "0:v").mid(25, 25));
    // The length announced is the input's, whatever part of it is converted.
    QVERIFY(r.out.startsWith("ffmpeg_release_duration=00:00:02.00=ffmpeg_release_duration\n"));
}

void TestLibm9s::markers()
{
    const QString out = path("markers.avi");
    placeholder(out);
    // -re reads at the natural pace, so the 2 s conversion takes 2 s and the
    // markers come while it runs.
    QProcess p;
    start(p, {"-i", m_src, "-y", "-f", "avi", "-vcodec", "mpeg4", "-acodec", "mp3", "-re", out});
    QStringList linesWhileRunning;
    while (p.state() == QProcess::Running && p.waitForReadyRead(10000))
        while (p.canReadLine())
            linesWhileRunning << QString::fromLatin1(p.readLine());
    const Run r = finish(p);
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = (linesWhileRunning.join(QString()) + QString::fromLatin1(r.out)).split(u'\n');

    QVERIFY2(lines.size() >= 4, qPrintable(lines.join(u'|')));
    QCOMPARE(lines.last(), QString()); // every marker ends its line
    const QRegularExpressionMatch d = durationMarker.match(lines.first());
    QVERIFY2(d.hasMatch(), qPrintable(lines.first()));
    QCOMPARE(d.captured(1), QStringLiteral("00:00:02.00"));
    double last = -1;
    for (const QString &line : lines.mid(1, lines.size() - 2)) {
        const QRegularExpressionMatch t = timeMarker.match(line);
        QVERIFY2(t.hasMatch(), qPrintable(line));
        QVERIFY(t.captured(1).toDouble() >= last);
        last = t.captured(1).toDouble();
    }
    QVERIFY2(qAbs(last - 2.0) < 0.15, qPrintable(QString::number(last)));
    // Progress while the job runs, not all at the end.
    QVERIFY2(linesWhileRunning.count() >= 3, qPrintable(linesWhileRunning.join(u'|')));
    // FFmpeg's own messages reach standard error as they were.
    QVERIFY(r.err.contains("Input #0, avi, from 'file:" + QFile::encodeName(m_src) + "':"));
    QVERIFY(r.err.contains("  Duration: 00:00:02.00, start: 0.000000"));
    QVERIFY(!r.err.contains("ffmpeg_release"));
    // Its verbose account of the output is read, not passed on.
    QVERIFY(!r.err.contains("packets muxed"));
}

// Marker text in what ffmpeg prints (a file name, a title) or in a value we
// repeat reaches no reader as a marker: standard output holds our markers
// only, with the input's real length, and standard error none at all.
void TestLibm9s::relayedTextCannotForgeMarkers_data()
{
    QTest::addColumn<QString>("input");   // a file name in a folder of its own
    QTest::addColumn<QString>("content"); // "media", "titled media" or "nothing"
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");

    const QString named = "ffmpeg_release_time=99=ffmpeg_release_time.avi";
    const QStringList plain{"-f", "avi", "-vcodec", "mpeg4"};
    QTest::newRow("file name") << named << "media" << plain << 0;
    QTest::newRow("title tag") << "titled.avi" << "titled media" << plain << 0;
    QTest::newRow("file name in the error line") << named << "nothing" << plain << 1;
    QTest::newRow("option value in the error line")
        << "in.avi" << "media" << QStringList{"-f", "avi", "-b", "ffmpeg_release_time=7=ffmpeg_release_time"} << 2;
}

void TestLibm9s::relayedTextCannotForgeMarkers()
{
    QFETCH(QString, input);
    QFETCH(QString, content);
    QFETCH(QStringList, options);
    QFETCH(int, status);

    const QString folder = path("forged-" + QString::number(qHash(QTest::currentDataTag())));
    QVERIFY(QDir().mkpath(folder));
    if (content == "media")
        QVERIFY(QFile::copy(m_src, folder + "/" + input));
    else if (content == "titled media")
        makeMedia(folder + "/" + input, 2,
                  {"-metadata", "title=ffmpeg_release_duration=11:11:11.11=ffmpeg_release_duration "
                                "ffmpeg_release_time=99=ffmpeg_release_time"});
    else
        TestUtil::writeFile(folder + "/" + input, {});

    const Run r = encode(QStringList{"-i", input, "-y"} + options + QStringList{"out.avi"}, folder);
    QCOMPARE(r.exitCode, status);
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch d = durationMarker.match(QString::fromLatin1(line));
        QVERIFY2(d.hasMatch() ? d.captured(1) == "00:00:02.00" : timeMarker.match(QString::fromLatin1(line)).hasMatch(),
                 line.constData());
    }
    QVERIFY2(!r.err.contains("ffmpeg_release"), r.err.constData());
    // The text itself is passed on, changed just enough.
    QVERIFY2(r.err.contains("ffmpeg-release_"), r.err.constData());
    if (status != 0)
        QVERIFY2(lastLine(r.err).contains("ffmpeg-release_time="), r.err.right(400).constData());
}

// The mp4 container takes only its own tag for MPEG-4 video: the job still
// converts, with that tag, and says so once.
void TestLibm9s::refusedVideoTag()
{
    const QString out = path("refused-tag.mp4");
    placeholder(out);
    const Run r = encode({"-i", m_src, "-y", "-f", "mp4", "-vcodec", "mpeg4", "-acodec", "aac", out, "-vtag", "MP4S"});
    QVERIFY2(r.exitCode == 0, r.err.right(800).constData());
    const QJsonObject video = stream(probe(out), "video");
    QCOMPARE(video.value("codec_name").toString(), QStringLiteral("mpeg4"));
    QCOMPARE(video.value("codec_tag_string").toString(), QStringLiteral("mp4v"));
    QVERIFY(playable(out));

    QByteArrayList notes;
    for (const QByteArray &line : r.err.split('\n'))
        if (line.startsWith("libm9s: note: "))
            notes << line;
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().startsWith("libm9s: note: ") && notes.first().contains("MP4S") && notes.first().contains("mp4"),
             notes.first().constData());
    QCOMPARE(r.out.count("ffmpeg_release_duration="), 1);
}

void TestLibm9s::stop_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("q") << "q" << false;
    QTest::newRow("quit") << "quit" << false;
    QTest::newRow("end of standard input") << "eof" << false;
    QTest::newRow("SIGTERM") << "term" << false;
    QTest::newRow("encoder killed") << "kill" << false;
    QTest::newRow("q, -inplace") << "q" << true;
    QTest::newRow("encoder killed, -inplace") << "kill" << true;
}

// A stop mid-job converts nothing: the existing output stays as it was and
// no partial file is left. With -inplace the caller's file stays, for the
// caller to remove.
void TestLibm9s::stop()
{
    QFETCH(QString, how);
    QFETCH(bool, inPlace);
    const QString out = path("stop-" + how + (inPlace ? "-inplace" : "") + ".mp4");
    placeholder(out);
    QProcess p;
    start(p, QStringList{"-i", m_long, "-y", "-f", "mp4", "-vcodec", "libx264", "-acodec", "aac", "-re", out} +
                 (inPlace ? QStringList{"-inplace"} : QStringList{}));
    // Wait until a second of output is written.
    QByteArray seen;
    while (!seen.contains("ffmpeg_release_time=1.") && p.waitForReadyRead(10000))
        seen += p.readAllStandardOutput();
    QVERIFY2(seen.contains("ffmpeg_release_time=1."), seen.constData());
    QCOMPARE(partialFiles(out).size(), inPlace ? 0 : 1);

    QElapsedTimer clock;
    clock.start();
    if (how == "eof")
        p.closeWriteChannel();
    else if (how == "term")
        p.terminate();
    else if (how == "kill")
        p.kill();
    else
        p.write(how.toLatin1() + '\n');
    // Within a second as a rule; the margin is for a busy machine.
    QVERIFY2(p.waitForFinished(5000), "the encoder did not stop");
    const QString name = QFileInfo(out).fileName();
    if (how == "kill") {
        // FFmpeg goes with it; the partial file it leaves is the next run's to replace.
        QTRY_VERIFY_WITH_TIMEOUT(!processMentions(name), 5000);
    } else {
        const Run r = finish(p);
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(r.normalExit);
        QCOMPARE(r.exitCode, 5);
        QVERIFY(!processMentions(name));
        const QByteArray last = lastLine(r.err);
        QVERIFY2(last.startsWith("libm9s: note: stopped on request before the end"), r.err.right(400).constData());
        QVERIFY2(last.endsWith(inPlace ? " holds an unfinished conversion" : "nothing was written to " + QFile::encodeName(out)),
                 last.constData());
        QCOMPARE(partialFiles(out), QStringList());
    }
    if (inPlace)
        QVERIFY(QFile::exists(out) && TestUtil::readFile(out) != "temp\r\n"); // ffmpeg wrote into it, and it is still there
    else
        QCOMPARE(TestUtil::readFile(out), QByteArray("temp\r\n"));
}

// How a converted file reaches the output's name.
void TestLibm9s::outputFile_data()
{
    QTest::addColumn<QString>("setup");      // what is in the folder before, see outputFile()
    QTest::addColumn<QString>("output");     // the output's name in a folder of its own
    QTest::addColumn<QStringList>("options"); // between the input and the output
    QTest::addColumn<QString>("format");     // the format written

    // Another run's partial file, perhaps still being written, is left alone.
    QTest::newRow("partial file of another run") << "other partial" << "out.avi" << QStringList{"-f", "avi"} << "avi";
    QTest::newRow("output is a link") << "link" << "out.avi" << QStringList{"-y", "-f", "avi"} << "avi";
    QTest::newRow("replaced output keeps its permissions") << "read-only" << "out.avi" << QStringList{"-y", "-f", "avi"}
                                                           << "avi";
    QTest::newRow("no -f: the format from the extension") << "" << "out.mkv" << QStringList{"-y"} << "matroska,webm";
    // 244 bytes: the partial file's name is cut to fit.
    QTest::newRow("long name") << "" << QString(80, QChar(0x540D)) + ".avi" << QStringList{"-y", "-f", "avi"} << "avi";
}

void TestLibm9s::outputFile()
{
    QFETCH(QString, setup);
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    QFETCH(QString, format);

    const QString folder = path("output-" + QString::number(qHash(QTest::currentDataTag())));
    QVERIFY(QDir().mkpath(folder));
    const QString out = folder + "/" + output;
    QString written = out; // where the converted file lands
    QStringList expected{output};
    const QString otherPartial = ".out.avi.0badc0de.zendrel-part";
    if (setup == "other partial") {
        TestUtil::writeFile(folder + "/" + otherPartial, QByteArray(500000, 'x'));
        expected << otherPartial;
    } else if (setup == "link") {
        written = folder + "/target.avi";
        placeholder(written);
        QVERIFY(QFile::link("target.avi", out));
        expected << "target.avi";
    } else if (setup == "read-only") {
        placeholder(out);
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ReadGroup));
    }

    const Run r = encode(QStringList{"-i", m_src, "-t", "00:00:01"} + options + QStringList{output}, folder);
    QVERIFY2(r.normalExit && r.exitCode == 0, r.err.right(800).constData());
    QCOMPARE(probe(written).value("format").toObject().value("format_name").toString(), format);
    QVERIFY(playable(written));
    // Nothing else in the folder, hidden or not.
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name), expected);
    if (setup == "link")
        QCOMPARE(QFileInfo(out).symLinkTarget(), QFileInfo(written).absoluteFilePath());
    if (setup == "other partial")
        QCOMPARE(TestUtil::readFile(folder + "/" + otherPartial), QByteArray(500000, 'x'));
    if (setup == "read-only")
        QCOMPARE(QFile::permissions(out) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::ReadGroup);
}

// Two runs for one output name, the first held mid-way (its input is a
// pipe that the test feeds) while the other converts from start to end, or
// while its partial file is swapped for another file.
void TestLibm9s::twoRunsOnOneOutput_data()
{
    QTest::addColumn<QString>("meanwhile"); // "second run" or "partial swapped"
    QTest::addColumn<bool>("replace");      // both runs have -y
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<QByteArray>("said");   // a piece of the first run's last line when it fails
    QTest::addColumn<double>("duration");   // of the output in the end; 0: no output

    QTest::newRow("both replace: the later end wins") << "second run" << true << 0 << QByteArray() << 20.0;
    QTest::newRow("neither replaces: the earlier end wins")
        << "second run" << false << 1 << QByteArray("out.avi appeared during the conversion, and the command has no -y")
        << 1.0;
    QTest::newRow("partial file swapped") << "partial swapped" << false << 1
                                          << QByteArray("was removed or replaced by another file during the conversion") << 0.0;
}

void TestLibm9s::twoRunsOnOneOutput()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, replace);
    QFETCH(int, firstStatus);
    QFETCH(QByteArray, said);
    QFETCH(double, duration);

    const QString folder = path("two-runs-" + QString::number(qHash(QTest::currentDataTag())));
    QVERIFY(QDir().mkpath(folder));
    const QString fifo = folder + "/feed.avi", out = folder + "/out.avi";
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QStringList overwrite = replace ? QStringList{"-y"} : QStringList{};
    QProcess first;
    start(first, QStringList{"-i", fifo} + overwrite + QStringList{"-f", "avi", "-vcodec", "mpeg4", "-acodec", "pcm_s16le", out});
    const QByteArray media = TestUtil::readFile(m_long);
    QFile feed(fifo);
    QVERIFY(feed.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QCOMPARE(feed.write(media.left(media.size() / 2)), media.size() / 2);
    // Held with its partial file written up to what it was fed.
    const auto written = [&] {
        const QStringList found = partialFiles(out);
        return found.size() == 1 && QFileInfo(found.first()).size() > 500000;
    };
    QTRY_VERIFY_WITH_TIMEOUT(written(), 30000);
    const QStringList firstPartial = partialFiles(out);

    if (meanwhile == "second run") {
        const Run second = encode(QStringList{"-i", m_src} + overwrite + QStringList{"-t", "00:00:01", "-f", "avi", out});
        QVERIFY2(second.exitCode == 0, second.err.right(800).constData());
        QCOMPARE(partialFiles(out), firstPartial); // the first run's, untouched
    } else {
        QVERIFY(QFile::rename(firstPartial.first(), folder + "/moved"));
        TestUtil::writeFile(firstPartial.first(), "someone else's");
    }
    QCOMPARE(feed.write(media.mid(media.size() / 2)), media.size() - media.size() / 2);
    feed.close();
    const Run r = finish(first);
    QVERIFY2(r.exitCode == firstStatus, r.err.right(800).constData());
    if (firstStatus != 0)
        QVERIFY2(lastLine(r.err).contains(said), r.err.right(800).constData());

    if (duration > 0) {
        QVERIFY(playable(out));
        const double length = probe(out).value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(qAbs(length - duration) < 0.2, qPrintable(QString::number(length)));
        QCOMPARE(partialFiles(out), QStringList());
    } else {
        QVERIFY(!QFileInfo::exists(out));
        // What another put under the partial file's name is not removed.
        QCOMPARE(partialFiles(out), firstPartial);
        QCOMPARE(TestUtil::readFile(firstPartial.first()), QByteArray("someone else's"));
    }
}

void TestLibm9s::inPlace_data()
{
    QTest::addColumn<QString>("setup");    // what OUT is before the run, see inPlace()
    QTest::addColumn<QStringList>("args"); // "OUT" stands for the output, "SRC" for a good input
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");  // a piece of the last line; for a conversion, the format written

    const QString junk = path("inplace-junk.avi");
    TestUtil::writeFile(junk, QByteArray(5000, 'j'));
    QTest::newRow("converts into the caller's file") << "file" << QStringList{"-i", "SRC", "-f", "avi", "-t", "00:00:01", "OUT", "-inplace"}
                                                     << 0 << QByteArray("avi");
    QTest::newRow("-inplace first, -y changes nothing") << "file" << QStringList{"-inplace", "-i", "SRC", "-y", "-f", "matroska", "OUT"}
                                                        << 0 << QByteArray("matroska,webm");
    QTest::newRow("refused tag, converted again") << "file"
                                                  << QStringList{"-i", "SRC", "-f", "mp4", "-vcodec", "mpeg4", "-acodec", "aac",
                                                                 "OUT", "-vtag", "MP4S", "-inplace"}
                                                  << 0 << QByteArray("mov,mp4,m4a,3gp,3g2,mj2");
    // Failures leave the caller's file where it is.
    QTest::newRow("input cannot be decoded") << "file" << QStringList{"-i", junk, "-f", "avi", "OUT", "-inplace"} << 3
                                             << QByteArray("Invalid data found when processing input");
    QTest::newRow("encoder refuses a setting") << "file"
                                               << QStringList{"-i", "SRC", "-f", "3gp", "-s", "640x360", "-vcodec", "h263",
                                                              "-ar", "8000", "-ac", "1", "-acodec", "aac", "OUT", "-inplace"}
                                               << 4 << QByteArray("picture size of 640x360 is not valid");
    QTest::newRow("start past the end") << "file" << QStringList{"-i", "SRC", "-f", "avi", "-ss", "00:00:05", "OUT", "-inplace"}
                                        << 1 << QByteArray("nothing was encoded");
    QTest::newRow("output replaced meanwhile") << "replaced" << QStringList{"-i", "SRC", "-f", "avi", "OUT", "-inplace"} << 1
                                               << QByteArray("was removed or replaced by another file");
    // Nothing runs unless OUT is the caller's regular file.
    for (const char *setup : {"missing", "link", "folder"})
        QTest::newRow(qPrintable(QString("output ") + setup)) << setup << QStringList{"-i", "SRC", "-f", "avi", "OUT", "-inplace"}
                                                              << 1 << QByteArray("-inplace writes into a regular file");
}

// -inplace: ffmpeg writes the caller's file itself, with no partial file
// and no rename, and libm9s never removes it.
void TestLibm9s::inPlace()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, said);

    const QString folder = path("inplace-" + QString::number(qHash(QTest::currentDataTag())));
    QVERIFY(QDir().mkpath(folder));
    const QString out = folder + "/out.part";
    QString encoder = TestUtil::encoderPath();
    QStringList expected{"out.part"};
    if (setup == "file" || setup == "replaced") {
        placeholder(out);
    } else if (setup == "link") {
        placeholder(folder + "/target");
        QVERIFY(QFile::link("target", out));
        expected << "target";
    } else if (setup == "folder") {
        QVERIFY(QDir().mkpath(out));
    } else {
        expected.clear();
    }
    if (setup == "replaced") {
        // ffmpeg converts, then someone puts another file under the name.
        const QString real = QStandardPaths::findExecutable("ffmpeg");
        encoder = encoderBeside(path("replacing"), "#!/bin/sh\nfor last; do :; done\nf=\"${last#file:}\"\n'" + real.toUtf8() +
                                                       "' \"$@\" && mv \"$f\" \"$f.moved\" && : > \"$f\"\n");
        expected << "out.part.moved";
    }
    struct stat before {};
    const bool existed = ::stat(QFile::encodeName(out).constData(), &before) == 0;
    args.replaceInStrings(QRegularExpression("^OUT$"), out);
    args.replaceInStrings(QRegularExpression("^SRC$"), m_src);
    QProcess p;
    start(p, args, {}, encoder);
    const Run r = finish(p);

    QVERIFY(r.normalExit);
    QVERIFY2(r.exitCode == status, r.err.right(800).constData());
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name), expected);
    if (status == 0) {
        QCOMPARE(probe(out).value("format").toObject().value("format_name").toString(), QString::fromLatin1(said));
        QVERIFY(playable(out));
        // Written in place: the very file the caller created.
        struct stat after {};
        QVERIFY(existed && ::stat(QFile::encodeName(out).constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        return;
    }
    const QByteArray last = lastLine(r.err);
    QVERIFY2(last.startsWith("libm9s: error: ") && last.contains(said), r.err.right(800).constData());
    QVERIFY(!r.err.contains("removed the unfinished output"));
    if (setup == "link")
        QCOMPARE(TestUtil::readFile(folder + "/target"), QByteArray("temp\r\n"));
}

// What cameras and phones record: MJPEG in full-range yuvj420p, which makes
// ffmpeg's scaler warn from a nested context on every frame.
void TestLibm9s::cameraStyleInputs_data()
{
    QTest::addColumn<QString>("container"); // "avi" (with PCM sound) or "mov" (with AAC)
    QTest::addColumn<QString>("name");      // the input's and the output's name
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected"); // "video/audio" codecs written, or a piece of the last line

    const QStringList aviMpeg4Mp3{"-f", "avi", "-b", "1200k", "-vcodec", "mpeg4", "-ab", "128k", "-ar", "44100", "-ac", "2",
                                  "-acodec", "libmp3lame"};
    const QStringList flv{"-f", "flv", "-vcodec", "flv", "-ab", "128k", "-ar", "44100", "-ac", "2", "-acodec", "libmp3lame"};
    for (const QString container : {"avi", "mov"}) {
        QTest::newRow(qPrintable(container + " to AVI MPEG-4, MP3")) << container << "clip" << aviMpeg4Mp3 << 0 << "mpeg4/mp3";
        QTest::newRow(qPrintable(container + " to FLV")) << container << "clip" << flv << 0 << "flv1/mp3";
    }
    QTest::newRow("absurd size") << "avi" << "clip" << QStringList{"-f", "avi", "-s", "99999x99999", "-vcodec", "mpeg4"} << 4
                                 << "Picture size 99999x99999 is invalid";
    // ffmpeg prints the names, and the lines break inside them.
    QTest::newRow("CR LF in the names") << "mov" << "cam\r\nera" << aviMpeg4Mp3 << 0 << "mpeg4/mp3";
}

void TestLibm9s::cameraStyleInputs()
{
    QFETCH(QString, container);
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, expected);

    const QString folder = path("camera-" + QString::number(qHash(QTest::currentDataTag())));
    QVERIFY(QDir().mkpath(folder));
    const QString input = folder + "/" + name + "." + container;
    QVERIFY(tool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "mjpeg",
                            "-pix_fmt", "yuvj420p", "-c:a", container == "avi" ? "pcm_s16le" : "aac", input}));
    const QString out = folder + "/" + name + ".out";
    const Run r = encode(QStringList{"-i", input, "-y"} + options + QStringList{out});
    QVERIFY2(r.normalExit, r.err.right(800).constData());
    QVERIFY2(r.exitCode == status, r.err.right(800).constData());
    if (status != 0) {
        QVERIFY2(lastLine(r.err).startsWith("libm9s: error: ") && lastLine(r.err).contains(expected.toUtf8()),
                 r.err.right(800).constData());
        QVERIFY(!QFile::exists(out));
        return;
    }
    const QJsonObject info = probe(out);
    const QJsonObject video = stream(info, "video");
    QCOMPARE(video.value("codec_name").toString() + "/" + stream(info, "audio").value("codec_name").toString(), expected);
    QCOMPARE(video.value("nb_read_frames").toString(), QStringLiteral("25"));
    QVERIFY(playable(out));
}

void TestLibm9s::oddPaths_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("protocol concat") << "concat:x.avi" << "concat:out.avi";
    QTest::newRow("protocol http") << "http:y.avi" << "http:out.avi";
    QTest::newRow("leading dash") << "-z.avi" << "-out.avi";
    QTest::newRow("blanks") << " two  blanks .avi" << "out  put .avi";
    QTest::newRow("quotes") << "it's \"quoted\".avi" << "out 'put\".avi";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße 名前.avi") << QString::fromUtf8("Ausgabe ü.avi");
    QTest::newRow("pipe and percent") << "a|b%d.avi" << "pipe:1%03d.avi";
    // FFmpeg prints the input's name: a line break in it must not pass for its length.
    QTest::newRow("line break") << "in\n  Duration: 11:11:11.11, start: 0.000000\n.avi" << "out\n.avi";
}

void TestLibm9s::oddPaths()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    const QString folder = path("odd-" + QString::number(qHash(input)));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_src, folder + "/" + input));
    placeholder(folder + "/" + output);

    // Relative names, from the folder itself: nothing may read them as
    // options or protocols. The trailing option after the output too.
    const Run r = encode({"-i", input, "-y", "-f", "asf", "-t", "00:00:01", "-ss", "00:00:00", "-vcodec", "mpeg4", "-acodec", "wmav2",
                          output, "-vtag", "MP4S"},
                         folder);
    QVERIFY2(r.exitCode == 0, r.err.right(800).constData());
    QVERIFY(r.out.startsWith("ffmpeg_release_duration=00:00:02.00=ffmpeg_release_duration\n"));
    QStringList expected{input, output};
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
    QCOMPARE(stream(probe(folder + "/" + output), "video").value("codec_tag_string").toString(), QStringLiteral("MP4S"));
    QCOMPARE(TestUtil::readFile(folder + "/" + input), TestUtil::readFile(m_src));
}

void TestLibm9s::ffmpegBesideTheEncoderComesFirst()
{
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    QVERIFY(!real.isEmpty());
    const QString bin = path("beside");
    const QString encoder =
        encoderBeside(bin, "#!/bin/sh\n: > \"$(dirname \"$0\")/used\"\nexec '" + real.toUtf8() + "' \"$@\"\n");

    const QString out = path("beside.avi");
    placeholder(out);
    QProcess p;
    p.setProgram(encoder);
    p.setArguments({"-i", m_src, "-y", "-f", "avi", "-t", "00:00:01", out});
    p.start();
    const Run r = finish(p);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(QFile::exists(bin + "/used"));
    QVERIFY(!stream(probe(out), "video").isEmpty());
}

void TestLibm9s::missingFfmpeg()
{
    const QString emptyDir = path("no-ffmpeg");
    QVERIFY(QDir().mkpath(emptyDir));
    const QString out = path("missing.avi");
    placeholder(out);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", emptyDir);
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    start(p, {"-i", m_src, "-y", "-f", "avi", "-vcodec", "mpeg4", out});
    const Run r = finish(p);
    QVERIFY(clock.elapsed() < 2000); // well within, on an idle machine 100 ms
    QVERIFY(r.normalExit);
    QCOMPARE(r.exitCode, 127);
    QVERIFY(r.out.isEmpty());
    const QByteArray message = r.err.trimmed();
    QVERIFY2(!message.contains('\n') && message.startsWith("libm9s: error: ") && message.contains("ffmpeg") &&
                 message.contains("PATH"),
             r.err.constData());
    QCOMPARE(TestUtil::readFile(out), QByteArray("temp\r\n"));
}

void TestLibm9s::failure_data()
{
    QTest::addColumn<QString>("setup");        // a stand-in ffmpeg or a place to write, see failure()
    QTest::addColumn<QStringList>("args");     // "OUT" stands for the output path, "SRC" for a good input
    QTest::addColumn<int>("status");           // the exit status
    QTest::addColumn<QByteArray>("said");      // a piece of the reason on the last line

    const QString junk = path("junk.avi");
    QByteArray noise(20000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    TestUtil::writeFile(junk, noise);
    const QString empty = path("empty.mp4"), text = path("text.mp4"), undecodable = path("undecodable.avi");
    TestUtil::writeFile(empty, {});
    TestUtil::writeFile(text, "not a film, just words\n");
    // Video of a kind no decoder knows: the tag is all that names it.
    QVERIFY(tool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", m_src, "-map", "0:v", "-c", "copy", "-tag:v", "ZZZZ",
                            "-strict", "-1", "-f", "avi", undecodable}));

    const QStringList tail{"-vcodec", "mpeg4", "OUT"};
    // Input and output problems.
    QTest::newRow("missing input") << "" << QStringList{"-i", path("absent.avi"), "-y", "-f", "avi", "OUT"} << 1
                                   << QByteArray("absent.avi: No such file or directory");
    QTest::newRow("input is a folder") << "" << QStringList{"-i", m_dir.path(), "-y", "-f", "avi", "OUT"} << 1
                                       << QByteArray("Is a directory");
    QTest::newRow("output is a folder") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", path("")} << 1
                                        << QByteArray("Is a directory");
    QTest::newRow("output exists, no -y") << "" << QStringList{"-i", "SRC", "-f", "avi", "OUT"} << 1
                                          << QByteArray("failed.avi already exists, and the command has no -y");
    QTest::newRow("output below a file") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", m_src + "/out.avi"} << 1
                                         << QByteArray("out.avi: Not a directory");
    QTest::newRow("disk full") << "full disk" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-vcodec", "mpeg4", "OUT"} << 1
                               << QByteArray("No space left on device");
    // FFmpeg writes a header, then ends with 0 as if all went well.
    QTest::newRow("start past the end") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-ss", "00:00:05", "OUT"} << 1
                                        << QByteArray("nothing was encoded: the start is past the end of the input");
    QTest::newRow("ffmpeg crashes") << "crashing ffmpeg" << QStringList{"-i", "SRC", "-y", "-f", "avi", "OUT"} << 1
                                    << QByteArray("ffmpeg crashed (signal 11");
    // The file the link points to is the one kept intact.
    QTest::newRow("ffmpeg crashes, output is a link") << "crashing ffmpeg, link" << QStringList{"-i", "SRC", "-y", "-f", "avi", "OUT"}
                                                      << 1 << QByteArray("ffmpeg crashed (signal 11");
    QTest::newRow("ffmpeg cannot run") << "unrunnable ffmpeg" << QStringList{"-i", "SRC", "-y", "-f", "avi", "OUT"} << 127
                                       << QByteArray("cannot run ");
    // Inputs ffmpeg cannot decode.
    QTest::newRow("input is not media") << "" << QStringList{"-i", junk, "-y", "-f", "avi", "OUT"} << 3
                                        << QByteArray("junk.avi: Invalid data found when processing input");
    QTest::newRow("empty input") << "" << QStringList{"-i", empty, "-y", "-f", "avi", "OUT"} << 3
                                 << QByteArray("empty.mp4: Invalid data found when processing input");
    QTest::newRow("text named .mp4") << "" << QStringList{"-i", text, "-y", "-f", "avi", "OUT"} << 3
                                     << QByteArray("text.mp4: Invalid data found when processing input");
    QTest::newRow("no decoder for the input") << "" << QStringList{"-i", undecodable, "-y", "-f", "avi", "OUT"} << 3
                                              << QByteArray("Decoder (codec none) not found");
    // Outputs ffmpeg cannot write as asked: the reason is the encoder's or
    // the container's own, not the follow-ups after it.
    QTest::newRow("unknown codec") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-vcodec", "nosuchcodec", "OUT"} << 4
                                   << QByteArray("Unknown encoder 'nosuchcodec'");
    QTest::newRow("unknown format") << "" << QStringList{"-i", "SRC", "-y", "-f", "nosuchformat", "OUT"} << 4
                                    << QByteArray("'nosuchformat' is not a suitable output format");
    QTest::newRow("codec the container cannot hold") << "" << QStringList{"-i", "SRC", "-y", "-f", "mp4", "-vcodec", "wmv2", "OUT"}
                                                     << 4 << QByteArray("mp4: Could not find tag for codec wmv2");
    QTest::newRow("size the encoder refuses") << "" << QStringList{"-i", "SRC", "-y", "-f", "3gp", "-s", "640x360", "-vcodec",
                                                                   "h263", "-ar", "8000", "-ac", "1", "-acodec", "aac", "OUT"}
                                              << 4 << QByteArray("h263: The specified picture size of 640x360 is not valid");
    QTest::newRow("absurd size") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-s", "99999x99999", "OUT"} << 4
                                 << QByteArray("Picture size 99999x99999 is invalid");
    QTest::newRow("sample rate the encoder lacks") << "" << QStringList{"-i", "SRC", "-y", "-f", "mp3", "-vn", "-ar", "12345",
                                                                        "-acodec", "mp3", "OUT"}
                                                   << 4 << QByteArray("libmp3lame: Specified sample rate 12345 is not supported");
    // No GPU here: the job must fail at once, and say why.
    for (const char *encoder : {"h264_vaapi", "hevc_vaapi", "h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv"})
        QTest::newRow(encoder) << "hardware" << QStringList{"-i", "SRC", "-y", "-f", "mp4", "-vcodec", encoder, "OUT"} << 4
                               << QByteArray();
    // Bad commands: nothing is run.
    QTest::newRow("typed unit: 800kk") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-b", "800kk"} + tail << 2
                                       << QByteArray("800kk");
    QTest::newRow("bit rate abck") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-b", "abck"} + tail << 2
                                   << QByteArray("invalid video bit rate \"abck\"");
    QTest::newRow("empty audio bit rate") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-ab", "k", "OUT"} << 2
                                          << QByteArray("\"k\"");
    QTest::newRow("-crf without an encoder") << "" << QStringList{"-i", "SRC", "-y", "-f", "mp4", "-crf", "23", "OUT"} << 2
                                             << QByteArray("-crf needs the video encoder");
    QTest::newRow("-crf with mpeg4") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-crf", "23"} + tail << 2
                                     << QByteArray("not supported with encoder mpeg4");
    QTest::newRow("-crf too high") << "" << QStringList{"-i", "SRC", "-y", "-f", "mp4", "-vcodec", "libx264", "-crf", "52", "OUT"}
                                   << 2 << QByteArray("libx264 takes numbers from 0 to 51");
    QTest::newRow("-crf with a fraction") << ""
                                          << QStringList{"-i", "SRC", "-y", "-f", "webm", "-vcodec", "vp9", "-crf", "30.5", "OUT"}
                                          << 2 << QByteArray("libvpx-vp9 takes whole numbers");
    QTest::newRow("-audio none of the choices") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-audio", "fra,,eng"} + tail
                                                << 2 << QByteArray("invalid value \"fra,,eng\" for -audio");
    QTest::newRow("-subtitles burning two") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-subtitles", "burn:eng,burn:2"} + tail
                                            << 2 << QByteArray("for -subtitles: expected all, none");
    QTest::newRow("-hq") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-hq"} + tail << 2 << QByteArray("-hq");
    QTest::newRow("-sameq") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-sameq"} + tail << 2 << QByteArray("-sameq");
    QTest::newRow("-vhook") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-vhook", "x.so"} + tail << 2
                            << QByteArray("-vhook");
    QTest::newRow("-dv1394") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-dv1394"} + tail << 2 << QByteArray("-dv1394");
    QTest::newRow("-vd") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-vd", "/dev/video0"} + tail << 2
                         << QByteArray("-vd");
    QTest::newRow("-loop") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-loop"} + tail << 2 << QByteArray("-loop");
    QTest::newRow("filter text as pad colour")
        << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-padtop", "2", "-padcolor", "red,drawbox"} + tail << 2
        << QByteArray("red,drawbox");
    QTest::newRow("unknown option") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "-frobnicate", "OUT"} << 2
                                    << QByteArray("-frobnicate");
    QTest::newRow("option without its value") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "OUT", "-vtag"} << 2
                                              << QByteArray("-vtag");
    QTest::newRow("two outputs") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi", "OUT", "second.avi"} << 2
                                 << QByteArray("second.avi");
    QTest::newRow("no output") << "" << QStringList{"-i", "SRC", "-y", "-f", "avi"} << 2 << QByteArray("output");
}

// Every failure leaves an existing output as it was, byte for byte, and no
// partial file beside it.
void TestLibm9s::failure()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, said);

    QString encoder = TestUtil::encoderPath();
    QString out = path("failed.avi"), tiny;
    if (setup == "full disk") {
        tiny = path("tiny");
        QVERIFY(QDir().mkpath(tiny));
        if (mountTinyFileSystem(tiny)) {
            out = tiny + "/full.avi";
        } else {
            // Not allowed to mount one: the real ffmpeg writes into a device
            // that is always full in place of the output.
            tiny.clear();
            const QString real = QStandardPaths::findExecutable("ffmpeg");
            encoder = encoderBeside(path("full"), "#!/bin/sh\nn=$#; i=0\nfor a; do i=$((i + 1)); [ $i -eq $n ] && a=file:/dev/full; "
                                                  "set -- \"$@\" \"$a\"; done\nshift $n\nexec '" +
                                                      real.toUtf8() + "' \"$@\"\n");
        }
    } else if (setup.startsWith("crashing ffmpeg")) {
        // Writes a little of the output, then dies the way a crash does.
        encoder = encoderBeside(path("crashing"),
                                "#!/bin/sh\nulimit -c 0\nfor last; do :; done\nprintf partial > \"${last#file:}\"\nkill -SEGV $$\n");
        if (setup.endsWith("link")) {
            out = path("failed-link.avi");
            QFile::remove(out);
            QVERIFY(QFile::link("failed-target.avi", out));
        }
    } else if (setup == "unrunnable ffmpeg") {
        encoder = encoderBeside(path("unrunnable"), "#!/nonexistent/interpreter\n");
    }
    placeholder(out);
    args.replaceInStrings(QRegularExpression("^OUT$"), out);
    args.replaceInStrings(QRegularExpression("^SRC$"), m_src);
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    start(p, args, {}, encoder);
    const Run r = finish(p);
    const QByteArray left = TestUtil::readFile(out);
    const QStringList partialLeft = partialFiles(QFileInfo(out).isSymLink() ? QFileInfo(out).symLinkTarget() : out);
    if (!tiny.isEmpty())
        umount2(QFile::encodeName(tiny).constData(), MNT_DETACH);

    QVERIFY(r.normalExit);
    if (setup == "hardware" && r.exitCode == 0)
        QSKIP("this machine has the hardware for the encoder");
    QVERIFY2(r.exitCode == status, r.err.right(800).constData());
    QVERIFY2(clock.elapsed() < 5000, "a failure should be reported at once");
    const QByteArray last = lastLine(r.err);
    QVERIFY2(last.startsWith("libm9s: error: ") && last.size() > 20 && last.contains(said), r.err.right(800).constData());
    // The reason names the output the user knows, never the partial file.
    QVERIFY2(!last.contains(".zendrel-part"), last.constData());
    // A run that fails once frames flow may have shown progress; others show none.
    const QByteArray tag = QTest::currentDataTag();
    if (setup != "full disk" && tag != "start past the end" && tag != "absurd size")
        QVERIFY(!r.out.contains("ffmpeg_release_time"));
    QCOMPARE(left, QByteArray("temp\r\n"));
    QCOMPARE(partialLeft, QStringList());
}

// ffmpeg ends as if all went well having written a file with no frames: a
// start past the end of the input, or a length of zero. That is a failure,
// in every container, with video or audio alone.
void TestLibm9s::nothingEncoded_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("said"); // the reason; empty: the job converts

    const QByteArray pastTheEnd = "nothing was encoded: the start is past the end of the input";
    const QStringList h264Aac{"-vcodec", "libx264", "-acodec", "aac"};
    QTest::newRow("MP4") << QStringList{"-f", "mp4", "-ss", "00:10:00"} + h264Aac << pastTheEnd;
    QTest::newRow("Matroska") << QStringList{"-f", "matroska", "-ss", "00:10:00", "-vcodec", "libx264", "-acodec", "libvorbis"}
                              << pastTheEnd;
    QTest::newRow("MOV") << QStringList{"-f", "mov", "-ss", "00:10:00"} + h264Aac << pastTheEnd;
    QTest::newRow("WebM") << QStringList{"-f", "webm", "-ss", "00:10:00", "-vcodec", "vp8", "-acodec", "vorbis"} << pastTheEnd;
    QTest::newRow("audio only") << QStringList{"-f", "mp4", "-ss", "00:10:00", "-vn", "-acodec", "aac"} << pastTheEnd;
    QTest::newRow("length zero") << QStringList{"-f", "mp4", "-t", "00:00:00"} + h264Aac
                                 << QByteArray("nothing was encoded: the length to convert is zero");
    // The last half second of the input is something to convert.
    QTest::newRow("start just before the end") << QStringList{"-f", "mp4", "-ss", "00:00:01.50"} + h264Aac << QByteArray();
}

void TestLibm9s::nothingEncoded()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, said);

    const QString out = path("nothing-" + QString::number(qHash(QTest::currentDataTag())) + ".out");
    const Run r = encode(QStringList{"-i", m_src} + options + QStringList{out});
    QVERIFY(r.normalExit);
    if (said.isEmpty()) {
        QVERIFY2(r.exitCode == 0, r.err.right(800).constData());
        QVERIFY(frameHashes(out, "0:v").size() > 5);
        return;
    }
    QVERIFY2(r.exitCode == 1, r.err.right(800).constData());
    QCOMPARE(lastLine(r.err), "libm9s: error: " + said);
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(partialFiles(out), QStringList());
}

// What the main program installs from plug.exe is a working encoder.
void TestLibm9s::encoderFromTheCarrierConverts()
{
    const QByteArray carrier = TestUtil::readFile(TestUtil::programDir() + "/plug.exe");
    QVERIFY(carrier.size() > 4);
    const qint32 n = qFromLittleEndian<qint32>(carrier.constData() + carrier.size() - 4);
    QVERIFY(n > 4 && n <= carrier.size());
    const QString installed = path("installed/libm9s.exe");
    TestUtil::writeFile(installed, carrier.mid(carrier.size() - n, n - 4));
    QFile::setPermissions(installed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString out = path("installed.avi");
    placeholder(out);
    QProcess p;
    p.start(installed, {"-i", m_src, "-y", "-f", "avi", "-t", "00:00:01", "-ss", "00:00:00", "-vcodec", "mpeg4", out});
    const Run r = finish(p);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("ffmpeg_release_duration="));
    QVERIFY(playable(out));
}


// Every track, subtitle, chapter and tag of real inputs through the formats:
// kept, converted to what the container holds, or named as left out.
void TestLibm9s::streams_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("options"); // the output follows
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("summary");     // streamSummary() of the output
    QTest::addColumn<int>("chapters");
    QTest::addColumn<QStringList>("checks");  // checkProbe()
    QTest::addColumn<QStringList>("notes"); // in order

    // Video, English AAC, French Opus (titled, not the default), an English
    // SRT subtitle, two chapters, a title and a font.
    const QString film = path("film.mkv");
    TestUtil::writeFile(path("film.srt"), "1\n00:00:00,200 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:01,800\nWorld\n");
    TestUtil::writeFile(path("film.txt"), ";FFMETADATA1\ntitle=Film\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n");
    TestUtil::writeFile(path("font.ttf"), QByteArray(256, 'f'));
    QVERIFY(tool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2",
                            "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-f", "lavfi", "-i", "sine=frequency=660:duration=2",
                            "-i", path("film.srt"), "-i", path("film.txt"), "-map", "0:v", "-map", "1:a", "-map", "2:a",
                            "-map", "3:s", "-map_metadata", "4", "-map_chapters", "4", "-attach", path("font.ttf"),
                            "-metadata:s:t", "mimetype=application/x-truetype-font", "-c:v", "libx264", "-preset", "ultrafast",
                            "-c:a:0", "aac", "-c:a:1", "libopus", "-c:s", "srt", "-metadata:s:v", "language=eng",
                            "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fra",
                            "-metadata:s:a:1", "title=Français", "-metadata:s:s", "language=eng", "-disposition:a:1", "0", film}));
    // A phone's video: stored on its side, turned by the matrix of its
    // track header (the video's track comes first), as phones write it.
    const QString phone = path("phone.mp4");
    QVERIFY(tool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2",
                            "-f", "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", phone}));
    QByteArray bytes = TestUtil::readFile(phone);
    const qsizetype header = bytes.indexOf("tkhd");
    QVERIFY(header > 0 && bytes.at(header + 4) == 0); // version 0: the matrix 44 bytes on
    const qint32 turned[9] = {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i)
        qToBigEndian(turned[i], bytes.data() + header + 44 + 4 * i);
    TestUtil::writeFile(phone, bytes);
    // A song with its cover.
    const QString song = path("song.mp3");
    QVERIFY(tool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
                            "color=red:size=64x64:duration=1", "-frames:v", "1", "-map", "0", "-map", "1", "-c:a", "libmp3lame",
                            "-c:v", "png", "-disposition:v", "attached_pic", "-metadata", "title=Song", song}));

    // HDR10 from x265: 10 bits, BT.2020, PQ, mastering display and light levels.
    const QString hdr = path("hdr.mkv");
    QVERIFY(tool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1",
                            "-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params",
                            "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:"
                            "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400",
                            "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc", hdr}));

    const QStringList mp4{"-f", "mp4", "-vcodec", "libx264", "-acodec", "aac"}, none;
    const QString font = "left out attachment 1 (font.ttf): the %1 format holds no attachments";
    QTest::newRow("MKV to MP4") << film << mp4 << "mp4"
                                << "video:h264:eng audio:aac:eng audio:aac:fra subtitle:mov_text:eng" << 2
                                << QStringList{"f:tags.title=Film", "a1:disposition.default=0"} << QStringList{font.arg("mp4")};
    QTest::newRow("MKV kept as it is") << film << QStringList{"-f", "matroska", "-vcodec", "copy", "-acodec", "copy"} << "mkv"
                                       << "video:h264:eng audio:aac:eng audio:opus:fra subtitle:subrip:eng attachment:ttf:" << 2
                                       << QStringList{"f:tags.title=Film", "a1:tags.title=Français", "a1:disposition.default=0"}
                                       << none;
    QTest::newRow("MKV to WebM") << film << QStringList{"-f", "webm", "-vcodec", "libvpx", "-acodec", "libvorbis"} << "webm"
                                 << "video:vp8:eng audio:vorbis:eng audio:vorbis:fra subtitle:webvtt:eng" << 2
                                 << QStringList{"f:tags.title=Film"} << QStringList{font.arg("webm")};
    // AVI and MP3 hold no language.
    QTest::newRow("MKV to AVI") << film << QStringList{"-f", "avi", "-vcodec", "mpeg4", "-acodec", "libmp3lame"} << "avi"
                                << "video:mpeg4: audio:mp3: audio:mp3:" << 0 << QStringList{"f:tags.title=Film"}
                                << QStringList{"left out subtitle track 1 (eng): the avi format holds no subtitles", font.arg("avi"),
                                               "left out 2 chapters: the avi format holds no chapters"};
    QTest::newRow("MKV to MP3") << film << QStringList{"-f", "mp3", "-vn", "-acodec", "libmp3lame"} << "mp3" << "audio:mp3:"
                                << 2 << QStringList{"f:tags.title=Film"}
                                << QStringList{"left out audio track 2 (fra): the mp3 format holds one audio track",
                                               "left out subtitle track 1 (eng): the mp3 format holds no subtitles",
                                               font.arg("mp3")};
    QTest::newRow("French alone, no subtitles") << film << mp4 + QStringList{"-audio", "fra", "-subtitles", "none"} << "mp4"
                                                << "video:h264:eng audio:aac:fra" << 2 << none << QStringList{font.arg("mp4")};
    QTest::newRow("tracks by number") << film << mp4 + QStringList{"-audio", "2", "-subtitles", "ENG"} << "mp4"
                                      << "video:h264:eng audio:aac:fra subtitle:mov_text:eng" << 2 << none
                                      << QStringList{font.arg("mp4")};
    QTest::newRow("a language the file lacks") << film << mp4 + QStringList{"-audio", "ger,ita", "-subtitles", "ger"} << "mp4"
                                               << "video:h264:eng audio:aac:eng" << 2 << none
                                               << QStringList{"no audio track matches \"ger,ita\": audio track 1 (eng) is kept",
                                                              font.arg("mp4")};
    // Turned upright when the picture is encoded.
    QTest::newRow("phone video") << phone << mp4 << "mp4" << "video:h264:und audio:aac:und" << 0
                                 << QStringList{"v:width=120", "v:height=160"} << none;
    QTest::newRow("phone video copied") << phone << QStringList{"-f", "mov", "-vcodec", "copy", "-acodec", "copy"} << "mov"
                                        << "video:h264: audio:aac:" << 0
                                        << QStringList{"v:width=160", "v:side_data_list.0.rotation=-90"} << none;
    QTest::newRow("HDR to H.265 stays HDR") << hdr << QStringList{"-f", "mp4", "-vcodec", "libx265", "-acodec", "aac"} << "mp4"
                                            << "video:hevc:und" << 0
                                            << QStringList{"v:pix_fmt=yuv420p10le", "v:color_primaries=bt2020",
                                                           "v:color_transfer=smpte2084", "v:color_space=bt2020nc",
                                                           "vf:side_data_list.0.red_x=34000/50000",
                                                           "vf:side_data_list.0.max_luminance=10000000/10000",
                                                           "vf:side_data_list.1.max_content=1000"}
                                            << none;
    QTest::newRow("HDR to H.264 is tone-mapped") << hdr << mp4 << "mp4" << "video:h264:und" << 0
                                                 << QStringList{"v:pix_fmt=yuv420p", "v:color_primaries=bt709",
                                                                "v:color_transfer=bt709", "v:color_space=bt709"}
                                                 << QStringList{"the HDR video (smpte2084) is tone-mapped to SDR BT.709: "
                                                                "libx264 cannot carry HDR"};
    QTest::newRow("song to M4A keeps its cover") << song << QStringList{"-f", "ipod", "-vn", "-acodec", "aac"} << "m4a"
                                                 << "audio:aac:und picture:png:" << 0 << QStringList{"f:tags.title=Song"} << none;
    QTest::newRow("song to MP3 keeps its cover") << song << QStringList{"-f", "mp3", "-vn", "-acodec", "libmp3lame"} << "mp3"
                                                 << "audio:mp3: picture:png:" << 0 << QStringList{"f:tags.title=Song"} << none;
    QTest::newRow("song to Ogg, no cover") << song << QStringList{"-f", "ogg", "-vn", "-acodec", "libvorbis"} << "ogg"
                                           << "audio:vorbis:" << 0 << QStringList{"a:tags.title=Song"}
                                           << QStringList{"left out cover picture: the ogg format holds no cover picture"};
}

void TestLibm9s::streams()
{
    QFETCH(QString, input);
    QFETCH(QStringList, options);
    QFETCH(QString, ext);
    QFETCH(QString, summary);
    QFETCH(int, chapters);
    QFETCH(QStringList, checks);
    QFETCH(QStringList, notes);

    const QString out = path("streams." + ext);
    QFile::remove(out);
    const Run r = encode(QStringList{"-i", input, "-y"} + options + QStringList{out});
    QVERIFY2(r.normalExit && r.exitCode == 0, r.err.right(800).constData());
    QJsonObject info = probe(out);
    if (std::any_of(checks.begin(), checks.end(), [](const QString &c) { return c.startsWith("vf:"); }))
        info.insert("firstVideoFrame", firstVideoFrame(out));
    QCOMPARE(streamSummary(info), summary);
    QCOMPARE(info.value("chapters").toArray().size(), chapters);
    const QString failed = checkProbe(info, checks);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QStringList said;
    for (const QByteArray &line : r.err.split('\n'))
        if (line.startsWith("libm9s: note: "))
            said << QString::fromUtf8(line.mid(14));
    QCOMPARE(said, notes);
    // What is copied is copied bit for bit.
    if (options.contains("copy")) {
        const auto hashes = [](const QString &file) {
            QByteArray text;
            tool("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-map", "0", "-map", "-0:t", "-c", "copy", "-f", "streamhash",
                            "-hash", "md5", "-"}, &text);
            return text;
        };
        QCOMPARE(hashes(out), hashes(input));
    }
}

// A subtitle burned into the picture shows where it is due, also after a
// start: lossless video shows the difference frame by frame.
void TestLibm9s::burnedSubtitle()
{
    const QString film = path("burn's, [odd]:name.mkv");
    QFile::remove(film);
    TestUtil::makeFilm(film);
    QStringList hashes[2];
    for (const QString choice : {"none", "burn:eng"}) {
        const QString out = path("burned-" + choice.left(4) + ".mkv");
        const Run r = encode({"-i", film, "-y", "-f", "matroska", "-ss", "00:00:00.5", "-vcodec", "ffv1", "-acodec", "flac",
                              out, "-subtitles", choice});
        QVERIFY2(r.exitCode == 0, r.err.right(800).constData());
        QCOMPARE(streamSummary(probe(out)), QString("video:ffv1: audio:flac:eng audio:flac:fra"));
        hashes[hashes[0].isEmpty() ? 0 : 1] = frameHashes(out, "0:v");
    }
    QCOMPARE(hashes[0].size(), 15);
    QCOMPARE(hashes[1].size(), 15);
    // "Hello" shows from 0.2 s to 1 s of the film: the first five frames here.
    for (int frame = 0; frame < 15; ++frame)
        QVERIFY2((hashes[0][frame] != hashes[1][frame]) == (frame < 5), qPrintable(QString::number(frame)));
}

// Copied video starts on the key frame at or before the start (the long
// clip has one every 2 s) and ends where the trim does; the encoder says
// where it cut.
void TestLibm9s::copiedCutStartsOnKeyFrame_data()
{
    QTest::addColumn<QStringList>("trim");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QByteArray>("note");
    QTest::newRow("between key frames") << QStringList{"-ss", "00:00:05", "-t", "00:00:04"} << "4.000000" << 5.0
                                        << QByteArray("the copied video starts on its key frame at 4.000 s, 1.000 s before the start asked for");
    QTest::newRow("on a key frame") << QStringList{"-ss", "00:00:06", "-t", "00:00:04"} << "6.000000" << 4.0 << QByteArray();
    QTest::newRow("to the end") << QStringList{"-ss", "00:00:05"} << "4.000000" << 16.0
                                << QByteArray("the copied video starts on its key frame at 4.000 s");
}

void TestLibm9s::copiedCutStartsOnKeyFrame()
{
    QFETCH(QStringList, trim);
    QFETCH(QString, cut);
    QFETCH(double, seconds);
    QFETCH(QByteArray, note);
    const QString out = path("cut.mkv");
    const Run r = encode(QStringList{"-i", m_long, "-y", "-f", "matroska"} + trim + QStringList{"-vcodec", "copy", "-acodec", "copy", out});
    QVERIFY2(r.exitCode == 0, r.err.right(800).constData());
    QVERIFY2(r.err.contains("libm9s: cut: " + cut.toLatin1() + "\n"), r.err.constData());
    QVERIFY2(note.isEmpty() ? !r.err.contains("key frame") : r.err.contains("libm9s: note: " + note), r.err.constData());
    const QJsonObject info = probe(out);
    QVERIFY2(qAbs(info.value("format").toObject().value("duration").toString().toDouble() - seconds) < 0.1,
             qPrintable(info.value("format").toObject().value("duration").toString()));
    // The first frame is the key frame's: the picture of that time.
    QCOMPARE(frameHashes(out, "0:v").first(), frameHashes(m_long, "0:v").at(int(cut.toDouble() * 25)));
}

TestLibm9s::Recorded TestLibm9s::recorded(const QStringList &args)
{
    const QString bin = path("recorder");
    const QString encoder = QFile::exists(bin + "/ffmpeg")
                                ? bin + "/libm9s.exe"
                                : encoderBeside(bin, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                                                     "for last; do :; done\n: > \"${last#file:}\"\n");
    QFile::remove(bin + "/args");
    QProcess p;
    p.setWorkingDirectory(bin);
    p.start(encoder, args);
    const Run r = finish(p);
    Recorded rec;
    rec.exitCode = r.exitCode;
    rec.words = QString::fromUtf8(TestUtil::readFile(bin + "/args")).split(u'\n', Qt::SkipEmptyParts);
    // Where the encoder's packet statistics go (a terminal of this run) is
    // not the job's.
    if (rec.words.size() >= 2 && rec.words.first() == "-vstats_file")
        rec.words.remove(0, 2);
    for (const QByteArray &line : r.err.split('\n'))
        if (line.startsWith("libm9s: stream: ") || line.startsWith("libm9s: note: ") || line.startsWith("libm9s: error: "))
            rec.said << QString::fromUtf8(line);
    return rec;
}

// What the caller's probe found plans the streams as reading the file does.
void TestLibm9s::knownInputPlansAlike_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("known"); // after the size
    QTest::addColumn<QStringList>("options");

    const QString french = path("french.mkv");
    makeMedia(french, 1, {"-c:a", "flac", "-metadata:s:a", "language=fra"});
    const QString silent = path("silent.mkv");
    makeMedia(silent, 1, {"-an"});
    const QStringList mp4{"-f", "mp4", "-vcodec", "libx264", "-acodec", "aac"};
    QTest::newRow("video and sound") << m_src << ",video,audio" << mp4;
    QTest::newRow("a language asked for and missing") << french << ",video,audio:fra"
                                                      << mp4 + QStringList{"-audio", "eng", "-subtitles", "burn:eng"};
    QTest::newRow("by language") << french << ",video,audio:fra" << mp4 + QStringList{"-audio", "FRA"};
    QTest::newRow("no sound asked for") << french << ",video,audio:fra" << mp4 + QStringList{"-audio", "none"};
    QTest::newRow("sound alone") << french << ",video,audio:fra" << QStringList{"-f", "mp3", "-vn", "-acodec", "libmp3lame"};
    QTest::newRow("picture alone") << m_src << ",video,audio" << QStringList{"-f", "matroska", "-an", "-vcodec", "ffv1"};
    QTest::newRow("no sound in the file") << silent << ",video" << mp4;
}

void TestLibm9s::knownInputPlansAlike()
{
    QFETCH(QString, input);
    QFETCH(QString, known);
    QFETCH(QStringList, options);
    const QStringList job = QStringList{"-i", input, "-y"} + options + QStringList{"out.avi"};
    const Recorded read = recorded(job);
    QCOMPARE(read.exitCode, 0);
    QVERIFY2(read.words.contains("-map"), qPrintable(read.words.join(u' ')));
    const Recorded told = recorded(QStringList{"--input-streams=" + QString::number(QFileInfo(input).size()) + known} + job);
    QCOMPARE(told.exitCode, 0);
    // Each run's partial file has its own token.
    const auto tokenless = [](QStringList words) {
        return words.replaceInStrings(QRegularExpression(R"(\.[0-9a-f]{8}\.zendrel-part)"), ".zendrel-part");
    };
    QCOMPARE(tokenless(told.words), tokenless(read.words));
    QCOMPARE(told.said, read.said);
}

// The known streams are taken without reading the file (which here holds
// no media at all), but only for a file of that size (and time of last
// change, when told) and a plan that cannot depend on more than the streams.
void TestLibm9s::knownInputSparesReading_data()
{
    QTest::addColumn<qint64>("sizeOff"); // added to the file's size in the word
    QTest::addColumn<QString>("changed"); // "@" and the time, as told: "" none, "right", "later"
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("maps"); // expected; empty: ffmpeg's own choice
    QTest::addColumn<QStringList>("said");
    const QStringList mp4{"-f", "mp4", "-vcodec", "libx264", "-acodec", "aac"};
    const QStringList both{"-map", "0:0", "-map", "0:1"};
    const QStringList kept{"libm9s: stream: video track 1", "libm9s: stream: audio track 1 (fra)"};
    QTest::newRow("taken") << qint64(0) << "" << mp4 << both << kept;
    QTest::newRow("taken, its time told") << qint64(0) << "right" << mp4 << both << kept;
    QTest::newRow("sound left out") << qint64(0) << "" << mp4 + QStringList{"-audio", "none"} << QStringList{"-map", "0:0"}
                                    << QStringList{"libm9s: stream: video track 1"};
    QTest::newRow("another file's size") << qint64(1) << "" << mp4 << QStringList() << QStringList();
    QTest::newRow("written since, at the same size") << qint64(0) << "later" << mp4 << QStringList() << QStringList();
    QTest::newRow("copied video asks the container") << qint64(0) << "" << QStringList{"-f", "mp4", "-vcodec", "copy", "-acodec", "aac"}
                                                     << QStringList() << QStringList();
}

void TestLibm9s::knownInputSparesReading()
{
    QFETCH(qint64, sizeOff);
    QFETCH(QString, changed);
    QFETCH(QStringList, maps);
    QFETCH(QStringList, options);
    QFETCH(QStringList, said);
    const QString noise = path("noise.avi");
    TestUtil::writeFile(noise, QByteArray(5000, 'z'));
    const qint64 modified = QFileInfo(noise).lastModified().toMSecsSinceEpoch();
    const QString time = changed.isEmpty() ? QString() : '@' + QString::number(modified + (changed == "later" ? 1000 : 0));
    const Recorded r = recorded(QStringList{"--input-streams=" + QString::number(5000 + sizeOff) + time + ",video,audio:fra", "-i",
                                            noise, "-y"} + options + QStringList{"out.avi"});
    QCOMPARE(r.exitCode, 0);
    QStringList mapped;
    for (qsizetype i = 0; i + 1 < r.words.size(); ++i)
        if (r.words.at(i) == "-map")
            mapped << r.words.at(i) << r.words.at(i + 1);
    QCOMPARE(mapped, maps);
    QCOMPARE(r.said, said);
}

void TestLibm9s::badKnownInput_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("no size") << "--input-streams=video,audio";
    QTest::newRow("no time after @") << "--input-streams=100@,video";
    QTest::newRow("a time that is no number") << "--input-streams=100@noon,video";
    QTest::newRow("a subtitle") << "--input-streams=100,video,subtitle";
    QTest::newRow("an odd language") << "--input-streams=100,audio:e n";
    QTest::newRow("empty language") << "--input-streams=100,audio:";
}

void TestLibm9s::badKnownInput()
{
    QFETCH(QString, word);
    const Recorded r = recorded({word, "-i", m_src, "-y", "-f", "mp4", "out.mp4"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.words.isEmpty());
    QCOMPARE(r.said.size(), 1);
    QVERIFY2(r.said.first().startsWith("libm9s: error: invalid --input-streams="), qPrintable(r.said.first()));
}

// The time shown is how far the video is encoded (the packets its encoder
// put out, at its frame rate), not how far the sound or the frames handed
// to the encoder, which run ahead by the encoder's look-ahead, have gone;
// not further back than any look-ahead, and the end is the end. A copied
// video has no packets to count: its frames tell. ffmpeg here is a script
// that says what ffmpeg says, its packets in the statistics file it is
// given.
void TestLibm9s::timeFollowsTheVideo_data()
{
    QTest::addColumn<QString>("mapping");    // ffmpeg's stream mapping line
    QTest::addColumn<QString>("stream");     // the output's first stream as ffmpeg lists it
    QTest::addColumn<QStringList>("blocks"); // "FRAMES PACKETS OUT_TIME_US continue|end"
    QTest::addColumn<QStringList>("times");  // the time markers, repeats left out

    const QString encoded = "  Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))";
    const QString video = "  Stream #0:0: Video: h264 (avc1 / 0x31637661), yuv420p(progressive), 640x360, q=2-31, 25 fps, 12800 tbn";
    // Before the first packet the look-ahead fills: the frames handed in
    // show, a hundredth of them, that the encoder is at work.
    const QStringList blocks{"50 0 1500000 continue", "100 50 4200000 continue", "180 60 9000000 continue",
                             "250 250 10000000 end"};
    QTest::newRow("video") << encoded << video << blocks << QStringList{"0.02", "2.00", "6.00", "10.00"};
    QTest::newRow("a copied video") << "  Stream #0:0 -> #0:0 (copy)" << video << blocks
                                    << QStringList{"1.50", "4.00", "7.20", "10.00"};
    QTest::newRow("a copied video with a language") << "  Stream #0:0 -> #0:0 (copy)"
                                                    << QString(video).replace("#0:0:", "#0:0(eng):") << blocks
                                                    << QStringList{"1.50", "4.00", "7.20", "10.00"};
    QTest::newRow("a rate with a fraction") << encoded << QString(video).replace("25 fps", "29.97 fps")
                                            << QStringList{"90 60 2600000 continue"} << QStringList{"2.00"};
    QTest::newRow("sound alone") << encoded
                                 << "  Stream #0:0: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s"
                                 << blocks << QStringList{"1.50", "4.20", "9.00", "10.00"};
    QTest::newRow("a cover picture") << encoded << "  Stream #0:1: Video: png, rgb24, 64x64, q=2-31, 90k tbn (attached pic)"
                                     << blocks << QStringList{"1.50", "4.20", "9.00", "10.00"};
}

void TestLibm9s::timeFollowsTheVideo()
{
    QFETCH(QString, mapping);
    QFETCH(QString, stream);
    QFETCH(QStringList, blocks);
    QFETCH(QStringList, times);
    QByteArray script = "#!/bin/sh\n[ \"$1\" = -vstats_file ] && tap=\"$2\" || tap=/dev/null\n"
                        "for last; do :; done\n: > \"${last#file:}\"\n"
                        "printf '%s\\n' \"[info] Input #0, avi, from 'file:in.avi':\" "
                        "\"[info]   Duration: 00:00:10.00, start: 0.000000, bitrate: 1 kb/s\" \"[info] Stream mapping:\" "
                        "\"[info] " + mapping.toUtf8() + "\" \"[info] Output #0, mp4, to 'file:out.mp4':\" \"[info] " +
                        stream.toUtf8() + "\" >&2\n";
    int packets = 0;
    for (const QString &block : blocks) {
        const QStringList v = block.split(u' ');
        // Each packet's line, with time around the progress for the
        // terminal and the pipe to be read in the order they were written.
        for (; packets < v[1].toInt(); ++packets)
            script += "printf 'out=  0 st=  0 frame= %5d q= 28.0 f_size=   999 type= P\\n' " +
                      QByteArray::number(packets) + " >> \"$tap\"\n";
        script += "sleep 0.2\nprintf 'frame=" + v[0].toUtf8() + "\\nout_time_us=" + v[2].toUtf8() + "\\nprogress=" +
                  v[3].toUtf8() + "\\n' >&3\nsleep 0.2\n";
    }
    const QString encoder = encoderBeside(path("pacer"), script);
    TestUtil::writeFile(path("pacer/in.avi"), "not read");
    QProcess p;
    p.setWorkingDirectory(path("pacer"));
    start(p, {"-i", "in.avi", "-y", "-f", "mp4", "out.mp4"}, {}, encoder);
    const Run r = finish(p);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QStringList shown;
    for (const QString &line : QString::fromLatin1(r.out).split(u'\n'))
        if (const QRegularExpressionMatch t = timeMarker.match(line); t.hasMatch() && (shown.isEmpty() || shown.last() != t.captured(1)))
            shown << t.captured(1);
    QVERIFY2(shown == times, qPrintable(shown.join(u' ')));
}

ZENDREL_TEST_MAIN(TestLibm9s)
#include "tst_libm9s.moc"
