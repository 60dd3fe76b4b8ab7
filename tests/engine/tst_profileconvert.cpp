// Every shipped profile converts a short generated clip through the real
// encoder program at its defaults, and ffprobe finds the container and the
// streams the profile names. With ZENDREL_PROFILE_SWEEP=1 it also converts
// at every value each box lists (slow; run it after editing the profiles).
#include "TestFiles.h"

#include "engine/running/HardwareEncoders.h"
#include "engine/profiles/JobCommand.h"
#include "engine/profiles/Profile.h"
#include "engine/profiles/SettingChoices.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What ffprobe calls the streams each encoder writes.
const QMap<QString, QString> CodecNames = {
    {"mpeg4", "mpeg4"},         {"libxvid", "mpeg4"},        {"msmpeg4v2", "msmpeg4v2"},
    {"libx264", "h264"},        {"libx265", "hevc"},         {"libsvtav1", "av1"},
    {"libvpx", "vp8"},          {"libvpx-vp9", "vp9"},       {"libtheora", "theora"},
    {"h264_vaapi", "h264"},     {"hevc_vaapi", "hevc"},      {"h264_nvenc", "h264"},
    {"hevc_nvenc", "hevc"},     {"h264_qsv", "h264"},        {"hevc_qsv", "hevc"},
    {"flv", "flv1"},            {"h263", "h263"},            {"wmv1", "wmv1"},
    {"wmv2", "wmv2"},           {"mpeg1video", "mpeg1video"}, {"mpeg2video", "mpeg2video"},
    {"libmp3lame", "mp3"},      {"aac", "aac"},              {"libvorbis", "vorbis"},
    {"libopus", "opus"},        {"ac3", "ac3"},              {"mp2", "mp2"},
    {"wmav1", "wmav1"},         {"wmav2", "wmav2"},          {"flac", "flac"},
    {"pcm_s16le", "pcm_s16le"}, {"pcm_u8", "pcm_u8"},        {"pcm_s24le", "pcm_s24le"},
    // A stream copy keeps the input's codecs.
    {"copy", "copy"},
};

// The source clip's streams, for profiles that copy them.
const QString SourceVideo = QStringLiteral("h264");
const QString SourceAudio = QStringLiteral("aac");

// Runs ffprobe and asks only for each stream's type, codec name, tag, picture size, sample rate
// and channel count, plus the container name, all as JSON. A run that passes the 60 s limit or
// exits nonzero gives an empty object, and callers then find no "streams" array.
QJsonObject probeFile(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_entries",
                 "stream=codec_type,codec_name,codec_tag_string,width,height,sample_rate,channels:format=format_name", "-of", "json",
                 path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// Returns the first stream whose codec_type matches, or an empty object when there is none, so
// callers test presence with isEmpty(). Any later stream of the same type is never looked at.
QJsonObject stream(const QJsonArray &streams, const QString &type)
{
    for (const QJsonValue &s : streams)
        if (s.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return s.toObject();
    return {};
}

// A box at its automatic value leaves the choice to the encoder, so the checks in defaults() skip
// it.
bool isAuto(const QString &text) { return SettingChoices::isAuto(text); }

// The box texts a fresh selection of the profile shows.
JobSettings defaultSettings(const Profile &p)
{
    // Codec and channel boxes ask initialText for false and the other boxes for true;
    // SettingChoices decides from that which text a fresh selection shows.
    JobSettings s;
    s.formatName = p.formatName;
    s.extension = p.extension;
    s.hasVideo = p.hasVideo;
    s.videoCodec = SettingChoices::fromTriple(p.videoCodec).initialText(false);
    s.videoBitrate = SettingChoices::fromTriple(p.videoBitrate).initialText(true);
    s.frameRate = SettingChoices::fromTriple(p.frameRate).initialText(true);
    s.videoSize = SettingChoices::fromTriple(p.videoSize).initialText(true);
    s.audioCodec = SettingChoices::fromTriple(p.audioCodec).initialText(false);
    s.audioBitrate = SettingChoices::fromTriple(p.audioBitrate).initialText(true);
    s.sampleRate = SettingChoices::fromTriple(p.sampleRate).initialText(true);
    s.channels = SettingChoices::fromTriple(p.channels).initialText(false);
    return s;
}

// The eight boxes of a job's settings with their triples.
struct Box
{
    // Pointers to members, so one loop in everyValue() can write any box through s.*box.text and
    // read its triple through p.*box.triple.
    QString JobSettings::*text;
    SettingTriple Profile::*triple;
    // Video boxes are passed over for audio-only profiles.
    bool video;
};
const Box Boxes[] = {
    {&JobSettings::videoCodec, &Profile::videoCodec, true},     {&JobSettings::videoBitrate, &Profile::videoBitrate, true},
    {&JobSettings::frameRate, &Profile::frameRate, true},       {&JobSettings::videoSize, &Profile::videoSize, true},
    {&JobSettings::audioCodec, &Profile::audioCodec, false},    {&JobSettings::audioBitrate, &Profile::audioBitrate, false},
    {&JobSettings::sampleRate, &Profile::sampleRate, false},    {&JobSettings::channels, &Profile::channels, false},
};

} // namespace

class tst_ProfileConvert : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // The generated clip every conversion reads; initTestCase() sets it.
    QString m_input;
    // Counts conversions so each output gets its own name.
    int m_jobs = 0;
    QStringList m_workingHardware; // what this machine can encode with

    Profile load(const QString &file)
    {
        Profile p;
        // A failed load throws ZError, which ends the row as a failure.
        p.loadFromFile(TestUtil::programDir() + QStringLiteral("/profile/") + file);
        return p;
    }

    // Only the default video codec is checked. A software encoder always passes, and a hardware
    // one passes only if the check in initTestCase() listed it as working.
    bool encodableHere(const Profile &p) const
    {
        const QString &encoder = p.videoCodec.defaultValue;
        return !HardwareEncoders::isHardware(encoder) || m_workingHardware.contains(encoder);
    }

    // Runs the job the settings describe; returns what ffprobe says of the
    // output, or an empty object with the encoder's complaint in `why`.
    QJsonObject convert(const JobSettings &settings, QString &why)
    {
        // For example, the third conversion with extension "mp4" writes out3.mp4 in the temporary
        // folder.
        const QString out = m_tmp.path() + QStringLiteral("/out%1.").arg(++m_jobs) + settings.extension;
        const JobCommand command = JobCommand::build(QFileInfo(TestUtil::encoderPath()).absolutePath() + "/", m_input,
                                                     out, QStringLiteral("00:00:00"), QString(), settings);
        // The command's first word is the program to start and the rest are its arguments.
        QStringList words = command.arguments;
        const QString program = words.takeFirst();
        QProcess encoder;
        // Merging the channels makes the captured log hold the encoder's error output as well.
        encoder.setProcessChannelMode(QProcess::MergedChannels);
        // Standard input stays open, as in a run: its end means "stop".
        encoder.start(program, words);
        // After 180 s the encoder is killed and waited for, so the exit status check below fails
        // the row with whatever log it wrote.
        if (!encoder.waitForFinished(180000)) {
            encoder.kill();
            encoder.waitForFinished();
        }
        const QByteArray log = encoder.readAll();
        // A crash or a nonzero exit puts the command, the exit code and the last 1500 bytes of the
        // log in `why`.
        if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0) {
            why = command.text + QStringLiteral("\nexit code %1\n").arg(encoder.exitCode()) +
                  QString::fromLocal8Bit(log.right(1500));
            return {};
        }
        const QJsonObject info = probeFile(out);
        // The probe result is still returned, and its empty "streams" array is what the caller
        // tests, with `why` telling the reason.
        if (info.value(QStringLiteral("streams")).toArray().isEmpty())
            why = command.text + QStringLiteral("\nffprobe found no streams");
        // Removing each output keeps a full sweep from filling the temporary folder.
        QFile::remove(out);
        return info;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // A one-second 160x120 clip at 25 frames/s with H.264 video and stereo 44.1 kHz AAC audio.
        // Its codecs are SourceVideo and SourceAudio, and its size is what defaults() expects when
        // the size box is automatic.
        m_input = m_tmp.path() + QStringLiteral("/clip.mp4");
        QProcess gen;
        gen.start(QStringLiteral("ffmpeg"),
                  {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                   "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2", "-c:v", "libx264", "-pix_fmt",
                   "yuv420p", "-c:a", "aac", "-shortest", m_input});
        QVERIFY(gen.waitForFinished(60000));
        QCOMPARE(gen.exitCode(), 0);

        // The spy is created before check() so the asynchronous checked signal cannot be missed.
        // The test waits up to 120 s for it.
        HardwareEncoders hardware(m_tmp.filePath(QStringLiteral("hardware.txt")), QStringLiteral("ffmpeg"));
        QSignalSpy checked(&hardware, &HardwareEncoders::checked);
        hardware.check();
        QVERIFY(checked.wait(120000));
        m_workingHardware = hardware.working();
    }

    void defaults_data()
    {
        // One row per .pf file in the source data/profile folder, named after the file and sorted
        // by name.
        QTest::addColumn<QString>("file");
        const QStringList files = QDir(TestUtil::sourceDir() + QStringLiteral("/data/profile"))
                                      .entryList({QStringLiteral("*.pf")}, QDir::Files, QDir::Name);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << f;
    }
    void defaults()
    {
        QFETCH(QString, file);
        const Profile p = load(file);
        const JobSettings s = defaultSettings(p);
        // The settings are built before the skip, so a profile that fails to load still fails
        // here.
        if (!encodableHere(p))
            QSKIP("its hardware encoder does not work on this machine, where the format is not offered");
        QString why;
        const QJsonObject info = convert(s, why);
        const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
        QVERIFY2(!streams.isEmpty(), qPrintable(why));

        // The container the profile names (ffprobe lists a family, such as
        // "mov,mp4,m4a,3gp,3g2,mj2" or "matroska,webm").
        const QStringList formats = info.value(QStringLiteral("format")).toObject()
                                        .value(QStringLiteral("format_name")).toString().split(QLatin1Char(','));
        // Maps profile format names that ffprobe does not list to a name it does. For example,
        // "mkv" gets format_name "matroska,webm", which lacks "mkv" but holds "matroska". An
        // unmapped name gives an empty string, which never matches.
        const QMap<QString, QString> family = {{"ipod", "mp4"}, {"psp", "mp4"}, {"3g2", "3gp"}, {"adts", "aac"},
                                              {"mpeg1video", "mpeg"}, {"vcd", "mpeg"}, {"svcd", "mpeg"},
                                              {"dvd", "mpeg"}, {"vob", "mpeg"}, {"oga", "ogg"}, {"webm", "matroska"},
                                              {"mkv", "matroska"}, {"m4a", "mp4"}, {"opus", "ogg"}, {"mp2", "mp3"}};
        const QString named = p.formatName;
        QVERIFY2(formats.contains(named) || formats.contains(family.value(named)),
                 qPrintable(file + ": " + formats.join(',') + " for " + named));

        const QJsonObject video = stream(streams, QStringLiteral("video"));
        const QJsonObject audio = stream(streams, QStringLiteral("audio"));
        // Video must be present exactly when the profile says it has video, and every profile must
        // write audio.
        QCOMPARE(!video.isEmpty(), p.hasVideo);
        QVERIFY(!audio.isEmpty());
        // A box text missing from CodecNames maps to an empty string, so its comparison fails.
        // "copy" maps to the source clip's codec.
        auto expectedCodec = [](const QString &box, const QString &source) {
            const QString name = CodecNames.value(box);
            return name == QLatin1String("copy") ? source : name;
        };
        if (p.hasVideo) {
            if (!isAuto(s.videoCodec))
                QCOMPARE(video.value(QStringLiteral("codec_name")).toString(), expectedCodec(s.videoCodec, SourceVideo));
            // H.265 in MP4 and MOV is tagged so that every player takes it.
            if (video.value(QStringLiteral("codec_name")).toString() == QLatin1String("hevc") &&
                (named == QLatin1String("mp4") || named == QLatin1String("mov")))
                QCOMPARE(video.value(QStringLiteral("codec_tag_string")).toString(), QStringLiteral("hvc1"));
            // For example, width 160 and height 120 give "160x120", the form the size box uses.
            const QString got = QStringLiteral("%1x%2").arg(video.value(QStringLiteral("width")).toInt())
                                    .arg(video.value(QStringLiteral("height")).toInt());
            // An automatic or empty size means the source size passes through.
            QCOMPARE(got, isAuto(s.videoSize) || s.videoSize.isEmpty() ? QStringLiteral("160x120") : s.videoSize);
        }
        if (!isAuto(s.audioCodec))
            QCOMPARE(audio.value(QStringLiteral("codec_name")).toString(), expectedCodec(s.audioCodec, SourceAudio));
        // Sample rate is compared as text because ffprobe's JSON gives sample_rate as a string.
        // Channels are compared as numbers.
        if (!isAuto(s.sampleRate) && !s.sampleRate.isEmpty())
            QCOMPARE(audio.value(QStringLiteral("sample_rate")).toString(), s.sampleRate);
        if (!isAuto(s.channels) && !s.channels.isEmpty())
            QCOMPARE(audio.value(QStringLiteral("channels")).toInt(), s.channels.toInt());
    }

    // Every value of every box the user may change, the others at their
    // defaults.
    void everyValue_data() { defaults_data(); }
    void everyValue()
    {
        // The sweep runs only when the variable is exactly 1.
        if (qEnvironmentVariableIntValue("ZENDREL_PROFILE_SWEEP") != 1)
            QSKIP("set ZENDREL_PROFILE_SWEEP=1 to convert at every listed value");
        QFETCH(QString, file);
        const Profile p = load(file);
        if (!encodableHere(p))
            QSKIP("its hardware encoder does not work on this machine, where the format is not offered");
        QStringList failures;
        for (const Box &box : Boxes) {
            const SettingChoices choices = SettingChoices::fromTriple(p.*box.triple);
            // Boxes the user cannot change are left out, and so are video boxes in audio-only
            // profiles.
            if (!choices.enabled || (box.video && !p.hasVideo))
                continue;
            for (const QString &item : choices.items) {
                // Fresh defaults for every item, so each conversion differs from the defaults in
                // one box only.
                JobSettings s = defaultSettings(p);
                s.*box.text = item;
                QString why;
                const QJsonArray streams = convert(s, why).value(QStringLiteral("streams")).toArray();
                // Only stream presence is checked here: some streams, an audio stream, and a video
                // stream exactly when the profile has video. Codecs and sizes are not compared.
                const bool ok = !streams.isEmpty() && !stream(streams, QStringLiteral("audio")).isEmpty() &&
                                stream(streams, QStringLiteral("video")).isEmpty() != p.hasVideo;
                if (!ok)
                    failures << item + QLatin1Char(' ') + why;
            }
        }
        // Failures are gathered so one run lists every bad value rather than stopping at the
        // first.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1String("\n"))));
    }
};

QTEST_GUILESS_MAIN(tst_ProfileConvert)
#include "tst_profileconvert.moc"
