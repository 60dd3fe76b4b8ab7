// zendrel-cli's command line as a table: each line of words is either read
// into a request (shown compactly) or refused with a message naming the
// problem. Formats come from the build's real profile folder; inputs from a
// small folder made here.
#include "TestFiles.h"

#include "cli/CommandLine.h"
#include "cli/FormatList.h"
#include "cli/Inputs.h"
#include "engine/profiles/SettingBoxes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The request in one line: what was asked and every setting that differs
// from the format's defaults.
QString describe(const CliRequest &r, const ConvertPlan &plan)
{
    // Indexed by r.command, so this order has to match CliRequest's command values: help first and
    // convert fourth.
    static const char *const commands[] = {"help", "version", "formats", "convert"};
    QStringList parts{QString::fromLatin1(commands[r.command])};
    if (!r.helpTopic.isEmpty())
        parts << QStringLiteral("topic=") + r.helpTopic;
    if (r.command == CliRequest::Convert) {
        parts << QStringLiteral("format=") + plan.formatName
              << QStringLiteral("inputs=") + r.inputs.join(QLatin1Char(','));
        if (!r.outputFolder.isEmpty())
            parts << QStringLiteral("out=") + r.outputFolder;
        if (!r.startTime.isEmpty())
            parts << QStringLiteral("start=") + r.startTime;
        if (!r.duration.isEmpty())
            parts << QStringLiteral("duration=") + r.duration;
        // Rename is the default and is left out; any other answer is shown as skip or overwrite.
        if (r.ifExists != IfExists::Rename)
            parts << (r.ifExists == IfExists::Skip ? QStringLiteral("skip") : QStringLiteral("overwrite"));
        // One job at a time is the default; -j 0 therefore shows as j=0.
        if (r.parallel != 1)
            parts << QStringLiteral("j=%1").arg(r.parallel);
        if (r.recursive)
            parts << QStringLiteral("recursive");
        if (!r.extensions.isEmpty())
            parts << QStringLiteral("ext=") + r.extensions.join(QLatin1Char(','));
        // Track choices are part of the settings but not setting boxes, so they are shown apart.
        if (!plan.settings.audioTracks.isEmpty())
            parts << QStringLiteral("audio=") + plan.settings.audioTracks;
        if (!plan.settings.subtitleTracks.isEmpty())
            parts << QStringLiteral("subtitles=") + plan.settings.subtitleTracks;
        // Each setting box is compared with its default for the chosen profile and shown as
        // name=value only when it differs, in box order; for example --set vbitrate=1800 on
        // mp4_h264_aac shows vbitrate=1800.
        const JobSettings defaults = SettingBoxes::defaults(plan.profile);
        for (int i = 0; i < SettingBoxes::BoxCount; ++i) {
            const auto box = SettingBoxes::Box(i);
            if (SettingBoxes::value(plan.settings, box) != SettingBoxes::value(defaults, box))
                parts << SettingBoxes::name(box) + QLatin1Char('=') + SettingBoxes::value(plan.settings, box);
        }
    }
    if (r.json)
        parts << QStringLiteral("json");
    return parts.join(QLatin1Char(' '));
}

} // namespace

// A table test of parsing and resolving, plus a second table for turning named files and folders
// into the list of files to convert.
class CliCommandLine : public QObject
{
    Q_OBJECT
    FormatList m_formats;
    QTemporaryDir m_tmp;

private slots:
    // Loads the profile folder next to the built program. A load error or a missing mp4_h264_aac
    // would make many rows fail for the wrong reason, so both are checked first.
    void initTestCase()
    {
        m_formats.load(TestUtil::programDir() + QStringLiteral("/profile/"));
        QVERIFY(m_formats.errors().isEmpty());
        QVERIFY(m_formats.find(QStringLiteral("mp4_h264_aac")));
    }

    void lines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected"); // the request, or "error: " and the message

        const QString convert = QStringLiteral("convert");
        // name must be a string literal or otherwise outlive the row, since newRow takes a plain C
        // string.
        auto row = [](const char *name, QStringList args, const QString &expected) {
            QTest::newRow(name) << args << expected;
        };
        // Read and checked against the formats.
        row("plain", {convert, "-f", "mp4_h264_aac", "a.avi"}, "convert format=mp4_h264_aac inputs=a.avi");
        // A format can be named by its full title, which resolves to the same short name.
        row("format by title", {convert, "-f", "MP4 - H.264 video, AAC audio (*.mp4)", "a.avi", "b"},
            "convert format=mp4_h264_aac inputs=a.avi,b");
        row("format in other case", {convert, "--format", "MP4_H264_AAC", "a.avi"},
            "convert format=mp4_h264_aac inputs=a.avi");
        // Every option at once. Values are normalised: 0:01:02 becomes 00:01:02, and AVI, .mkv and
        // *.mp4 all become bare lower-case types.
        row("every option",
            {convert, "-f", "mp4_h264_aac", "-o", "out", "--start", "0:01:02", "--duration", "00:00:10", "--if-exists",
             "skip", "-j", "0", "-r", "--ext", "AVI,.mkv,*.mp4", "--json", "a"},
            "convert format=mp4_h264_aac inputs=a out=out start=00:01:02 duration=00:00:10 skip j=0 recursive "
            "ext=avi,mkv,mp4 json");
        // Values attached with = or directly after a short option read the same as separate words.
        row("attached values",
            {convert, "--format=mp4_h264_aac", "-j3", "-oout", "--start=00:00:05", "--if-exists=overwrite", "a"},
            "convert format=mp4_h264_aac inputs=a out=out start=00:00:05 overwrite j=3");
        // After -- each word is an input, even one that looks like an option.
        row("inputs after --", {convert, "-f", "mp4_h264_aac", "--", "-odd.avi", "--json"},
            "convert format=mp4_h264_aac inputs=-odd.avi,--json");
        row("picked and typed settings",
            {convert, "-f", "mp4_h264_aac", "--set", "vcodec=mpeg4", "--set", "vbitrate=1800", "--set",
             "framerate=30000/1001", "--set", "size=854x480", "--set", "aspect=16:9", "--set", "acodec=libmp3lame",
             "--set", "abitrate=AUTO", "--set", "samplerate=32000", "--set", "channels=1", "a"},
            "convert format=mp4_h264_aac inputs=a vcodec=mpeg4 vbitrate=1800 framerate=30000/1001 size=854x480 "
            "aspect=16:9 acodec=libmp3lame abitrate=AUTO samplerate=32000 channels=1");
        // A repeated --set overrides the earlier one instead of being refused.
        row("the last of a setting counts",
            {convert, "-f", "avi_mpeg4_mp3", "--set", "framerate=25", "--set", "framerate=23.976", "a"},
            "convert format=avi_mpeg4_mp3 inputs=a framerate=23.976");
        // Languages are lower-cased, so FRA becomes fra.
        row("tracks by language", {convert, "-f", "mp4_h264_aac", "--audio", "FRA,eng", "--subtitles=none", "a"},
            "convert format=mp4_h264_aac inputs=a audio=fra,eng subtitles=none");
        row("tracks by number, one burned", {convert, "-f", "mp4_h264_aac", "--audio", "first", "--subtitles", "2,burn:fra", "a"},
            "convert format=mp4_h264_aac inputs=a audio=first subtitles=2,burn:fra");
        row("formats", {"formats"}, "formats");
        row("formats json", {"formats", "--json"}, "formats json");
        row("help", {"--help"}, "help");
        // The command becomes help with topic convert, so the unknown format x is never resolved
        // and causes no error.
        row("convert help", {convert, "-f", "x", "--help"}, "help topic=convert");
        row("version", {"--version"}, "version");

        // Refused, with the problem named.
        row("no command", {}, "error: no command given: use formats or convert (zendrel-cli --help tells more)");
        row("no audio track named", {convert, "-f", "mp4_h264_aac", "--audio", "", "a"},
            "error: --audio takes all, first, or languages and track numbers separated by commas, not \"\"");
        row("track zero", {convert, "-f", "mp4_h264_aac", "--audio", "0", "a"},
            "error: --audio takes all, first, or languages and track numbers separated by commas, not \"0\"");
        row("two subtitles burned", {convert, "-f", "mp4_h264_aac", "--subtitles", "burn:eng,burn:fra", "a"},
            "error: --subtitles takes all, none, or languages and track numbers separated by commas (one of them may be "
            "burn:LANGUAGE), not \"burn:eng,burn:fra\"");
        row("unknown command", {"transcode"}, "error: unknown command \"transcode\" (expected formats, convert or chunks)");
        row("no format", {convert, "a.avi"}, "error: no format given: use -f FORMAT (zendrel-cli formats lists them)");
        row("no input", {convert, "-f", "mp4_h264_aac"}, "error: no input given: name the files or folders to convert");
        row("unknown format", {convert, "-f", "mp5", "a.avi"},
            "error: unknown format \"mp5\" (zendrel-cli formats lists them)");
        row("value missing", {convert, "a.avi", "-f"}, "error: -f needs a value");
        row("empty output folder", {convert, "-f", "mp4_h264_aac", "-o", "", "a"}, "error: -o needs a folder");
        row("unknown option", {convert, "-f", "mp4_h264_aac", "--fast", "a"}, "error: unknown option --fast");
        row("flag with a value", {convert, "-f", "mp4_h264_aac", "--json=yes", "a"}, "error: --json takes no value");
        // 1:05 has two parts only, so it is not read as HH:MM:SS.
        row("start without seconds", {convert, "-f", "mp4_h264_aac", "--start", "1:05", "a"},
            "error: --start: \"1:05\" is not a time HH:MM:SS (minutes and seconds 00 to 59)");
        row("minutes over 59", {convert, "-f", "mp4_h264_aac", "--duration", "00:60:00", "a"},
            "error: --duration: \"00:60:00\" is not a time HH:MM:SS (minutes and seconds 00 to 59)");
        // The time itself reads; it is refused for leaving nothing, and shown normalised as
        // 00:00:00.
        row("zero duration", {convert, "-f", "mp4_h264_aac", "--duration", "0:00:00", "a"},
            "error: --duration: 00:00:00 leaves nothing to convert");
        row("set without =", {convert, "-f", "mp4_h264_aac", "--set", "vcodec", "a"},
            "error: --set takes NAME=VALUE, not \"vcodec\"");
        row("unknown setting", {convert, "-f", "mp4_h264_aac", "--set", "crf=20", "a"},
            "error: --set: unknown setting \"crf\" (the settings are vcodec, vbitrate, framerate, size, aspect, "
            "acodec, abitrate, samplerate, channels, speed)");
        // The message lists the codecs the format's profile offers for that box.
        row("codec not offered", {convert, "-f", "mp4_h264_aac", "--set", "vcodec=libx265", "a"},
            "error: --set vcodec=libx265: this format offers libx264, mpeg4");
        row("channels not offered", {convert, "-f", "mp4_h264_aac", "--set", "channels=6", "a"},
            "error: --set channels=6: this format offers 1, 2");
        row("aspect not offered", {convert, "-f", "mp4_h264_aac", "--set", "aspect=21:9", "a"},
            "error: --set aspect=21:9: this format offers auto, 4:3, 16:9");
        // Bit rates are in kbit/s with no unit; the message lists what the profile offers,
        // including its quality levels.
        row("bit rate with a unit", {convert, "-f", "mp4_h264_aac", "--set", "vbitrate=800k", "a"},
            "error: --set vbitrate=800k: expected a bit rate in kbit/s without a unit, such as 800, or auto (this "
            "format offers auto, 500, 1000, 1500, 2500, 4000, 8000, Quality: visually lossless, Quality: high, "
            "Quality: medium, Quality: small file)");
        row("quality level", {convert, "-f", "mp4_h264_aac", "--set", "vbitrate=Quality: small file", "a"},
            "convert format=mp4_h264_aac inputs=a vbitrate=Quality: small file");
        // Settings are checked after all are read: the quality level given first is refused
        // because the codec picked later, mpeg4, has none.
        row("quality level of a codec chosen after it",
            {convert, "-f", "mp4_h264_aac", "--set", "vbitrate=Quality: high", "--set", "vcodec=mpeg4", "a"},
            "error: --set vbitrate=Quality: high: mpeg4 has no quality levels; give a bit rate");
        row("quality level of a format without levels", {convert, "-f", "avi_mpeg4_mp3", "--set", "vbitrate=Quality: high", "a"},
            "error: --set vbitrate=Quality: high: mpeg4 has no quality levels; give a bit rate");
        // A target size is what the video bit-rate box takes as "Size: N MB".
        row("target size", {convert, "-f", "mp4_h264_aac", "--target-size", "25M", "a"},
            "convert format=mp4_h264_aac inputs=a vbitrate=Size: 25 MB");
        // 700kB is 700 thousand bytes, shown as 0.7 MB, that is 700000 / 1000000.
        row("target size in thousands, attached", {convert, "-f", "webm_vp9_opus", "--target-size=700kB", "a"},
            "convert format=webm_vp9_opus inputs=a vbitrate=Size: 0.7 MB");
        row("target size typed into the box", {convert, "-f", "mp4_h265_aac", "--set", "vbitrate=Size: 3.5 MB", "a"},
            "convert format=mp4_h265_aac inputs=a vbitrate=Size: 3.5 MB");
        row("speed", {convert, "-f", "mkv_av1_opus", "--set", "speed=faster", "a"},
            "convert format=mkv_av1_opus inputs=a speed=faster");
        row("target size that does not read", {convert, "-f", "mp4_h264_aac", "--target-size", "25 megs", "a"},
            "error: --target-size takes a size in bytes, or with k, M or G (thousands, millions, billions), such as "
            "25M or 700k, not \"25 megs\"");
        // A size of zero is refused with the same message as a size that does not read.
        row("target size of nothing", {convert, "-f", "mp4_h264_aac", "--target-size", "0M", "a"},
            "error: --target-size takes a size in bytes, or with k, M or G (thousands, millions, billions), such as "
            "25M or 700k, not \"0M\"");
        row("typed size that does not read", {convert, "-f", "mp4_h264_aac", "--set", "vbitrate=Size: lots MB", "a"},
            "error: --set vbitrate=Size: lots MB: expected a size in megabytes as \"Size: N MB\", such as \"Size: 25 "
            "MB\", or auto (this format offers auto, 500, 1000, 1500, 2500, 4000, 8000, Quality: visually lossless, "
            "Quality: high, Quality: medium, Quality: small file)");
        // The target size is checked as the vbitrate value it turns into, so the message names
        // --set vbitrate.
        row("target size for a codec that cannot aim at one", {convert, "-f", "avi_mpeg4_mp3", "--target-size", "25M", "a"},
            "error: --set vbitrate=Size: 25 MB: mpeg4 cannot aim at a file size (libx264, libx265, libvpx-vp9, "
            "libaom-av1, libsvtav1 can); give a bit rate");
        row("target size with a codec chosen after it",
            {convert, "-f", "mp4_h264_aac", "--target-size", "25M", "--set", "vcodec=mpeg4", "a"},
            "error: --set vbitrate=Size: 25 MB: mpeg4 cannot aim at a file size (libx264, libx265, libvpx-vp9, "
            "libaom-av1, libsvtav1 can); give a bit rate");
        row("speed for a codec without presets", {convert, "-f", "avi_mpeg4_mp3", "--set", "speed=smaller", "a"},
            "error: --set speed=smaller: mpeg4 has no speed presets; only balanced is offered");
        // mp3 holds no video, so speed stays balanced and cannot be set at all.
        row("speed of an audio format", {convert, "-f", "mp3", "--set", "speed=faster", "a"},
            "error: --set speed=faster: this format does not let speed be changed (it stays balanced)");
        row("unknown speed", {convert, "-f", "mp4_h264_aac", "--set", "speed=ludicrous", "a"},
            "error: --set speed=ludicrous: this format offers faster, balanced, smaller");
        row("size of the wrong form", {convert, "-f", "mp4_h264_aac", "--set", "size=640*480", "a"},
            "error: --set size=640*480: expected WIDTHxHEIGHT in pixels, such as 640x480, or auto (this format offers "
            "auto, 320x240, 480x360, 640x480, 720x480, 720x576, 1280x720, 1920x1080)");
        row("frame rate zero", {convert, "-f", "mp4_h264_aac", "--set", "framerate=0", "a"},
            "error: --set framerate=0: expected frames per second, such as 25, 29.97 or 30000/1001, or auto (this "
            "format offers auto, 15, 23.976, 24, 25, 29.97, 30)");
        row("sample rate with a fraction", {convert, "-f", "mp4_h264_aac", "--set", "samplerate=44.1", "a"},
            "error: --set samplerate=44.1: expected a sample rate in Hz, such as 44100, or auto (this format offers "
            "auto, 44100, 48000)");
        // A box with one value in the profile is fixed, and the message names the value it keeps.
        row("box the format fixes", {convert, "-f", "mp4_h265_aac", "--set", "acodec=aac", "a"},
            "error: --set acodec=aac: this format does not let acodec be changed (it stays aac)");
        row("video box of an audio format", {convert, "-f", "mp3", "--set", "size=640x480", "a"},
            "error: --set size=640x480: this format does not let size be changed (it stays auto)");
        row("unknown answer", {convert, "-f", "mp4_h264_aac", "--if-exists", "ask", "a"},
            "error: --if-exists takes overwrite, skip or rename, not \"ask\"");
        // Only a negative count is refused; 0 means one job per core.
        row("negative jobs", {convert, "-f", "mp4_h264_aac", "-j", "-1", "a"},
            "error: -j takes the number of simultaneous conversions (0: one per core), not \"-1\"");
        row("type not converted", {convert, "-f", "mp4_h264_aac", "--ext", "avi,txt", "a"},
            "error: --ext: \"txt\" is not a file type Zendrel converts");
        row("no types", {convert, "-f", "mp4_h264_aac", "--ext", ",", "a"},
            "error: --ext needs file types, such as avi,mkv");
        // formats accepts only --json; an input or a convert option is refused.
        row("formats with an input", {"formats", "a.avi"}, "error: formats takes no arguments, not \"a.avi\"");
        row("formats with a convert option", {"formats", "-j", "2"}, "error: unknown option -j for formats");
    }

    // Parse errors come first. For convert the request is then resolved against the loaded
    // formats, which can still refuse settings; other commands are described with an empty plan.
    void lines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const CommandLine::Parsed parsed = CommandLine::parse(args);
        QString got;
        if (!parsed.error.isEmpty()) {
            got = QStringLiteral("error: ") + parsed.error;
        } else {
            ConvertPlan plan;
            if (parsed.request.command == CliRequest::Convert) {
                const CommandLine::Resolved resolved = CommandLine::resolve(parsed.request, m_formats);
                plan = resolved.plan;
                if (!resolved.error.isEmpty())
                    got = QStringLiteral("error: ") + resolved.error;
            }
            if (got.isEmpty())
                got = describe(parsed.request, plan);
        }
        QCOMPARE(got, expected);
    }

    // Files and folders named on the command line become files: a folder
    // by its media files (sub-folders when recursive, hidden ones never),
    // each file once, sorted; then the files that fail before the run.
    void inputs_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("expected"); // relative paths joined by ",", or "error: ..."

        // f/c.txt is not a media type and f/.hidden/e.avi lies in a hidden folder, so neither is
        // collected; upper-case extensions such as .MKV still count.
        QTest::newRow("folder, top level") << QStringList{"f"} << false << QStringList{} << "f/a.avi,f/b.MKV";
        QTest::newRow("folder, recursive")
            << QStringList{"f"} << true << QStringList{} << "f/a.avi,f/b.MKV,f/sub/d.avi";
        QTest::newRow("folder, narrowed") << QStringList{"f"} << true << QStringList{"avi"} << "f/a.avi,f/sub/d.avi";
        // Three spellings of one file give one entry, since relative names are resolved against
        // the current folder before duplicates are dropped.
        QTest::newRow("each file once") << QStringList{"f/a.avi", "f", "./f/a.avi"} << false << QStringList{}
                                        << "f/a.avi,f/b.MKV";
        // --ext narrows only what is found in folders, not files named directly.
        QTest::newRow("a named file is taken whatever --ext says")
            << QStringList{"f/b.MKV"} << false << QStringList{"avi"} << "f/b.MKV";
        // A missing media file fails on its own; a missing folder is an error.
        QTest::newRow("missing") << QStringList{"f/a.avi", "nothing.avi", "./nothing.avi"} << false << QStringList{}
                                 << "f/a.avi,failed nothing.avi: no such file or folder";
        // nothing has no media extension and, unlike nothing.avi, makes the whole collection fail.
        QTest::newRow("missing folder") << QStringList{"f/a.avi", "nothing"} << false << QStringList{}
                                        << "error: no such file or folder: nothing";
        // A name holding U+FFFD, the replacement character, fails on its own while f/a.avi is
        // still collected.
        QTest::newRow("a name that was not UTF-8")
            << QStringList{QStringLiteral("b\uFFFD.avi"), "f/a.avi"} << false << QStringList{}
            << QStringLiteral("f/a.avi,failed b\uFFFD.avi: the name is not valid UTF-8, so Zendrel cannot open it: "
                              "rename it (convmv converts names from other encodings) and add it again");
        QTest::newRow("not media") << QStringList{"f/c.txt"} << false << QStringList{}
                                   << "error: f/c.txt is not a media file Zendrel converts (by its extension)";
        // A recursive search through a folder without media files leaves no input, which is an
        // error.
        QTest::newRow("empty folder") << QStringList{"empty"} << true << QStringList{}
                                      << "error: no input to convert: the folders named hold no media files";
    }

    // Each row builds the same tree under m_tmp, with a text file, a sub-folder and a hidden
    // folder, and collects from it.
    void inputs()
    {
        QFETCH(QStringList, inputs);
        QFETCH(bool, recursive);
        QFETCH(QStringList, extensions);
        QFETCH(QString, expected);
        const QString root = m_tmp.path() + QLatin1Char('/');
        for (const char *f : {"f/a.avi", "f/b.MKV", "f/c.txt", "f/sub/d.avi", "f/.hidden/e.avi"})
            TestUtil::writeFile(root + QLatin1String(f), "x");
        QDir().mkpath(root + QStringLiteral("empty"));
        // collect resolves relative names against the current folder, so it is switched to root
        // for the call and restored straight after, before a failing QCOMPARE can return and leave
        // it changed.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(root);
        const Inputs::Collected got = Inputs::collect(inputs, recursive, extensions);
        QDir::setCurrent(previous);
        // Failures follow the files, each as "failed PATH: reason", with all paths made relative
        // to root so the expected strings do not depend on where m_tmp is.
        QString text = got.error.isEmpty() ? QString() : QStringLiteral("error: ") + got.error;
        if (text.isEmpty()) {
            QStringList relative;
            for (const QString &f : got.files)
                relative << QDir(root).relativeFilePath(f);
            for (const Inputs::Failure &f : got.failures)
                relative << QStringLiteral("failed %1: %2").arg(QDir(root).relativeFilePath(f.path), f.reason);
            text = relative.join(QLatin1Char(','));
        }
        QCOMPARE(text, expected);
    }
};

QTEST_GUILESS_MAIN(CliCommandLine)
#include "cli_commandline.moc"
