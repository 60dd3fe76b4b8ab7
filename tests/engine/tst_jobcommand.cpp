// The job command: the run's settings and the job's trim against the exact
// command text and the word list the encoder is started from, and a real
// encode from that word list with blanks and quotes in the paths.
#include "TestFiles.h"

#include "engine/profiles/JobCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Texts are written with "·" for each blank, as they are easier to count.
QString dots(const char *text)
{
    // Replaces each middle dot (U+00B7) with a blank, so the doubled blanks in the expected texts
    // can be seen and counted.
    return QString::fromUtf8(text).replace(QChar(0x00B7), QLatin1Char(' '));
}

// Ends in a slash: the command text and first word are this folder and the encoder's file name
// joined directly.
const QString ProgramDir = QStringLiteral("/opt/zendrel/");
const QString InPath = QStringLiteral("/media/in.avi");
const QString OutPath = QStringLiteral("/media/out/in.avi");

// The boxes in this order: video codec, video bit rate, frame rate, size,
// aspect, audio codec, audio bit rate, sample rate, channels, and perhaps
// the speed (balanced when left out).
JobSettings settings(const QStringList &box, const QString &format, const QString &extension, bool hasVideo)
{
    // The box list needs at least nine items, as at() has no fallback; only the tenth, the speed,
    // has a default through value().
    JobSettings s;
    s.formatName = format;
    s.extension = extension;
    s.hasVideo = hasVideo;
    s.videoCodec = box.at(0);
    s.videoBitrate = box.at(1);
    s.frameRate = box.at(2);
    s.videoSize = box.at(3);
    s.aspect = box.at(4);
    s.audioCodec = box.at(5);
    s.audioBitrate = box.at(6);
    s.sampleRate = box.at(7);
    s.channels = box.at(8);
    s.speed = box.value(9, QStringLiteral("balanced"));
    return s;
}

// Nine boxes, no speed, so settings() gives these rows the balanced speed.
const QStringList AllAuto{"auto", "auto", "auto", "auto", "auto", "auto", "auto", "auto", "auto"};

} // namespace

class TestJobCommand : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds the boxes, format, extension, whether the profile has video, the trim and the
    // expected text; options are joined by two blanks, the output path and anything after it by
    // one.
    void commandText_data()
    {
        QTest::addColumn<QStringList>("box");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("hasVideo");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("expected");   // after the program folder; {in} and {out} for the paths
        QTest::addColumn<bool>("wordsFromText"); // no value holds a blank

        // All-auto boxes add no option, but a start of 00:00:00 still gives -ss.
        QTest::newRow("every box auto")
            << AllAuto << "avi" << "avi" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··{out}") << true;
        // A bare number as a bit rate gets a "k": 800 becomes 800k and 128 becomes 128k; -acodec
        // comes after the other audio options, while -vcodec follows the other video options.
        QTest::newRow("typical job")
            << QStringList{"mpeg4", "800", "auto", "auto", "auto", "mp3", "128", "44100", "2"} << "avi" << "avi"
            << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··-b·800k··-vcodec·mpeg4··-ab·128k··-ar·44100"
                    "··-ac·2··-acodec·mp3··{out}")
            << true;
        // The full order: -t before -ss, then -b, -r, -s, -aspect and -vcodec, then -ab, -ar, -ac
        // and -acodec.
        QTest::newRow("every option, duration before start")
            << QStringList{"mpeg4", "800", "25", "320x240", "4:3", "mp2", "64", "22050", "1"} << "avi" << "avi"
            << true << "00:00:05" << "00:00:10"
            << dots("libm9s.exe·-i·{in}··-y··-f·avi··-t·00:00:10··-ss·00:00:05··-b·800k··-r·25··-s·320x240"
                    "··-aspect·4:3··-vcodec·mpeg4··-ab·64k··-ar·22050··-ac·1··-acodec·mp2··{out}")
            << true;
        QTest::newRow("aspect 16:9") << QStringList{"auto", "auto", "auto", "auto", "16:9", "auto", "auto", "auto", "auto"}
                                     << "avi" << "avi" << true << "00:00:00" << ""
                                     << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··-aspect·16:9··{out}") << true;
        // An aspect of 1:1 gives no -aspect at all, unlike 4:3 and 16:9 in the rows above.
        QTest::newRow("other aspect texts give none")
            << QStringList{"auto", "auto", "auto", "auto", "1:1", "auto", "auto", "auto", "auto"} << "avi" << "avi"
            << true << "00:00:00" << "" << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··{out}") << true;
        // Without video every video box is dropped, the 16:9 aspect too, and -vn stands in their
        // place.
        QTest::newRow("profile without video")
            << QStringList{"mpeg4", "800", "25", "320x240", "16:9", "mp3", "128", "22050", "1"} << "mp3" << "mp3"
            << false << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·mp3··-ss·00:00:00··-vn··-ab·128k··-ar·22050··-ac·1··-acodec·mp3··{out}")
            << true;
        // An asf extension adds -vtag MP4S after the output path, joined by single blanks.
        QTest::newRow("asf") << AllAuto << "asf" << "asf" << true << "00:00:00" << ""
                             << dots("libm9s.exe·-i·{in}··-y··-f·asf··-ss·00:00:00··{out}·-vtag·MP4S") << true;
        QTest::newRow("asf without video")
            << QStringList{"wmv1", "256", "auto", "auto", "auto", "wmav2", "64", "auto", "auto"} << "asf" << "asf"
            << false << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·asf··-ss·00:00:00··-vn··-ab·64k··-acodec·wmav2··{out}·-vtag·MP4S")
            << true;
        // The same asf format with the extension in capitals gets no tag, so the tag follows the
        // extension, matched in lower case only.
        QTest::newRow("ASF in capitals") << AllAuto << "asf" << "ASF" << true << "00:00:00" << ""
                                         << dots("libm9s.exe·-i·{in}··-y··-f·asf··-ss·00:00:00··{out}") << true;
        // "auto" is matched in any letter case.
        QTest::newRow("auto in any letter case")
            << QStringList{"AUTO", "Auto", "aUtO", "AUTO", "auto", "Auto", "AUTO", "auTO", "AuTo"} << "avi" << "avi"
            << true << "00:00:00" << "" << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··{out}") << true;
        // Boxes are not trimmed: " auto" as frame rate passes through, and "auto " as audio bit
        // rate becomes "auto k"; splitting this text at blanks would break those values, so words
        // are not checked against it.
        QTest::newRow("auto with a blank is a value")
            << QStringList{"auto", "auto", " auto", "auto", "auto", "auto", "auto ", "auto", "auto"} << "avi" << "avi"
            << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··-r··auto··-ab·auto·k··{out}") << false;
        // A typed "k" is the unit already: it is not doubled.
        QTest::newRow("typed k kept single")
            << QStringList{"auto", "800k", "auto", "auto", "auto", "auto", "", "auto", "auto"} << "avi" << "avi" << true
            << "00:00:00" << "" << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··-b·800k··-ab·k··{out}") << true;
        // Likewise an empty video bit rate gives "-b k".
        QTest::newRow("empty video bit rate")
            << QStringList{"auto", "", "auto", "auto", "auto", "auto", "128k", "auto", "auto"} << "avi" << "avi" << true
            << "00:00:00" << "" << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··-b·k··-ab·128k··{out}") << true;
        // Empty codec and channel boxes give nothing, as auto does, unlike the empty bit rates
        // above.
        QTest::newRow("empty pick-only boxes")
            << QStringList{"", "auto", "auto", "auto", "auto", "", "auto", "auto", ""} << "avi" << "avi" << true
            << "00:00:00" << "" << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··{out}") << true;
        // Values go through as written: 0 becomes 0k, size 0 and sample rate -1 are kept, and
        // MPEG4 keeps its capitals.
        QTest::newRow("values as the box shows them")
            << QStringList{"MPEG4", "0", "29.97", "0", "auto", "auto", "auto", "-1", "auto"} << "avi" << "avi" << true
            << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··-b·0k··-r·29.97··-s·0··-vcodec·MPEG4··-ar·-1··{out}")
            << true;
        // Blanks, tabs and line ends around the start and duration are cut off.
        QTest::newRow("start and duration trimmed")
            << AllAuto << "avi" << "avi" << true << "  00:01:00 \t" << "\t00:00:30\r\n"
            << dots("libm9s.exe·-i·{in}··-y··-f·avi··-t·00:00:30··-ss·00:01:00··{out}") << true;
        // A start of only blanks drops -ss, and an empty duration drops -t.
        QTest::newRow("blank start and duration")
            << AllAuto << "avi" << "avi" << true << "   " << "" << dots("libm9s.exe·-i·{in}··-y··-f·avi··{out}") << true;
        // Times are not checked for form.
        QTest::newRow("odd times passed through")
            << AllAuto << "avi" << "avi" << true << "1:2" << "abc"
            << dots("libm9s.exe·-i·{in}··-y··-f·avi··-t·abc··-ss·1:2··{out}") << true;
        // An empty format drops -f.
        QTest::newRow("no format") << AllAuto << "" << "" << true << "00:00:00" << ""
                                   << dots("libm9s.exe·-i·{in}··-y··-ss·00:00:00··{out}") << true;
        // A quality level: no bit rate, the encoder's own constant-quality
        // value after the output path.
        QTest::newRow("quality level, H.264")
            << QStringList{"libx264", "Quality: high", "auto", "auto", "auto", "aac", "128", "auto", "auto"} << "mp4"
            << "mp4" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·mp4··-ss·00:00:00··-vcodec·libx264··-ab·128k··-acodec·aac··{out}·-crf·21")
            << true;
        // The small file level gives -crf 40 for VP9, and the high level gives 21 for libx264 in
        // the row above.
        QTest::newRow("quality level, VP9")
            << QStringList{"libvpx-vp9", "Quality: small file", "auto", "auto", "auto", "auto", "auto", "auto", "auto"}
            << "webm" << "webm" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·webm··-ss·00:00:00··-vcodec·libvpx-vp9··{out}·-crf·40") << true;
        // libx265 in MP4 gets -vtag hvc1 after its -crf; high gives 24 here, not the 21 of
        // libx264, so each encoder has its own values per level.
        QTest::newRow("H.265 in MP4 tagged hvc1")
            << QStringList{"libx265", "Quality: high", "auto", "auto", "auto", "auto", "auto", "auto", "auto"} << "mp4"
            << "mp4" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·mp4··-ss·00:00:00··-vcodec·libx265··{out}·-crf·24·-vtag·hvc1") << true;
        // A hardware encoder name passes through as a codec, and with a numeric bit rate the usual
        // -b appears; Matroska adds no tag.
        QTest::newRow("H.265 in Matroska untagged")
            << QStringList{"hevc_vaapi", "2000", "auto", "auto", "auto", "auto", "auto", "auto", "auto"} << "matroska"
            << "mkv" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·matroska··-ss·00:00:00··-b·2000k··-vcodec·hevc_vaapi··{out}") << true;
        // A target size: no bit rate, the size in bytes for the encoder to
        // work the rate out from; a speed where the encoder has presets.
        QTest::newRow("target size, H.264")
            << QStringList{"libx264", "Size: 25 MB", "auto", "auto", "auto", "aac", "128", "auto", "auto"} << "mp4"
            << "mp4" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·mp4··-ss·00:00:00··-vcodec·libx264··-ab·128k··-acodec·aac··{out}"
                    "·-targetsize·25000000")
            << true;
        // "0.7 MB" gives 700000 bytes: one MB counts as 1000000, and tenths are allowed; a speed
        // other than balanced follows as -speed.
        QTest::newRow("target size in tenths, faster, VP9")
            << QStringList{"libvpx-vp9", "Size: 0.7 MB", "auto", "auto", "auto", "auto", "auto", "auto", "auto", "faster"}
            << "webm" << "webm" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·webm··-ss·00:00:00··-vcodec·libvpx-vp9··{out}·-targetsize·700000"
                    "·-speed·faster")
            << true;
        // The speed comes after -crf as well.
        QTest::newRow("smaller, H.265 quality level")
            << QStringList{"libx265", "Quality: high", "auto", "auto", "auto", "auto", "auto", "auto", "auto", "smaller"}
            << "matroska" << "mkv" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·matroska··-ss·00:00:00··-vcodec·libx265··{out}·-crf·24·-speed·smaller")
            << true;
        // Balanced adds no -speed.
        QTest::newRow("balanced is the encoder's own")
            << QStringList{"libx264", "800", "auto", "auto", "auto", "auto", "auto", "auto", "auto", "balanced"} << "mp4"
            << "mp4" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·mp4··-ss·00:00:00··-b·800k··-vcodec·libx264··{out}") << true;
        // mpeg4 has no presets, so its faster speed is dropped.
        QTest::newRow("no speed for an encoder without presets")
            << QStringList{"mpeg4", "800", "auto", "auto", "auto", "auto", "auto", "auto", "auto", "faster"} << "avi"
            << "avi" << true << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·avi··-ss·00:00:00··-b·800k··-vcodec·mpeg4··{out}") << true;
        // Without video the target size and speed are dropped along with the other video boxes.
        QTest::newRow("size and speed, profile without video")
            << QStringList{"libx264", "Size: 25 MB", "auto", "auto", "auto", "mp3", "auto", "auto", "auto", "faster"}
            << "mp3" << "mp3" << false << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·mp3··-ss·00:00:00··-vn··-acodec·mp3··{out}") << true;
        // A quality level is dropped the same way, so no -crf appears.
        QTest::newRow("quality level, profile without video")
            << QStringList{"libx264", "Quality: high", "auto", "auto", "auto", "mp3", "auto", "auto", "auto"} << "mp3"
            << "mp3" << false << "00:00:00" << ""
            << dots("libm9s.exe·-i·{in}··-y··-f·mp3··-ss·00:00:00··-vn··-acodec·mp3··{out}") << true;
    }
    void commandText()
    {
        QFETCH(QStringList, box);
        QFETCH(QString, format);
        QFETCH(QString, extension);
        QFETCH(bool, hasVideo);
        QFETCH(QString, start);
        QFETCH(QString, duration);
        QFETCH(QString, expected);
        QFETCH(bool, wordsFromText);

        const JobCommand command =
            JobCommand::build(ProgramDir, InPath, OutPath, start, duration, settings(box, format, extension, hasVideo));
        // The expected text with the two paths put in place of their markers.
        const QString want =
            ProgramDir + QString(expected).replace(QLatin1String("{in}"), InPath).replace(QLatin1String("{out}"), OutPath);
        QCOMPARE(command.text, want);
        // The first word is always the program folder joined with the encoder name, even when the
        // words are not checked in full.
        QCOMPARE(command.arguments.value(0), ProgramDir + QStringLiteral("libm9s.exe"));
        // Without a blank in any value, the words are exactly the text split at blanks, the
        // doubled blanks adding no empty words.
        if (wordsFromText)
            QCOMPARE(command.arguments, want.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }

    // The two odd values above as words: a value with a blank stays one word.
    void valueWithBlankIsOneWord()
    {
        // The same boxes as the row where "auto" holds a blank.
        const JobCommand command =
            JobCommand::build(ProgramDir, InPath, OutPath, QStringLiteral("00:00:00"), QString(),
                              settings({"auto", "auto", " auto", "auto", "auto", "auto", "auto ", "auto", "auto"}, "avi",
                                       "avi", true));
        QCOMPARE(command.arguments, (QStringList{ProgramDir + "libm9s.exe", "-i", InPath, "-y", "-f", "avi", "-ss",
                                                 "00:00:00", "-r", " auto", "-ab", "auto k", OutPath}));
    }

    // Paths with blanks, quotes and a leading "-" stay one word each; the
    // text keeps them unquoted.
    void wordsWithBlanks()
    {
        // Blanks and double quotes in the input path.
        const QString in = QStringLiteral("/home/user/my clips/holiday \"best\" part.mpeg");
        // Blanks, single quotes and a file name starting with "-" in the output path.
        const QString out = QStringLiteral("/home/user/out dir/-holiday 'best' part.asf");
        const JobCommand command =
            JobCommand::build(ProgramDir, in, out, QStringLiteral(" 00:00:01 "), QString(),
                              settings({"mpeg4", "800", "auto", "auto", "auto", "auto", "128", "auto", "auto"}, "asf",
                                       "asf", true));
        // The text shows the paths unquoted, so it cannot be split back into these words; the
        // start of " 00:00:01 " is trimmed here too.
        QCOMPARE(command.text, ProgramDir + QStringLiteral("libm9s.exe -i ") + in +
                                   QStringLiteral("  -y  -f asf  -ss 00:00:01  -b 800k  -vcodec mpeg4  -ab 128k  ") +
                                   out + QStringLiteral(" -vtag MP4S"));
        QCOMPARE(command.arguments,
                 (QStringList{ProgramDir + QStringLiteral("libm9s.exe"), "-i", in, "-y", "-f", "asf", "-ss", "00:00:01",
                              "-b", "800k", "-vcodec", "mpeg4", "-ab", "128k", out, "-vtag", "MP4S"}));
    }

    // Each command holds only its own job's options.
    void nothingCarriedOver()
    {
        // The result is thrown away; this build sets every option, the tag and -vn, so anything it
        // left behind would show in the next.
        JobCommand::build(ProgramDir, InPath, OutPath, QStringLiteral("00:00:05"), QStringLiteral("00:00:10"),
                          settings({"mpeg4", "800", "25", "320x240", "16:9", "mp3", "128", "44100", "2"}, "asf", "asf",
                                   false));
        const JobCommand second = JobCommand::build(ProgramDir, QStringLiteral("/b.avi"), QStringLiteral("/o/b.avi"),
                                                    QStringLiteral("00:00:00"), QString(),
                                                    settings(AllAuto, "avi", "avi", true));
        // None of the first job's -t, -b, -vn or -vtag appear.
        QCOMPARE(second.text, ProgramDir + dots("libm9s.exe·-i·/b.avi··-y··-f·avi··-ss·00:00:00··/o/b.avi"));
        QCOMPARE(second.arguments, (QStringList{ProgramDir + QStringLiteral("libm9s.exe"), "-i", "/b.avi", "-y", "-f",
                                                "avi", "-ss", "00:00:00", "/o/b.avi"}));
    }

    void encode_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<QString>("audioCodec");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<QByteArray>("videoName"); // as ffprobe names the stream
        // The output folder and name hold blanks and double quotes.
        QTest::newRow("avi, blanks") << "avi" << "avi" << "mpeg4" << "mp2" << "out dir/a \"short\" clip.avi"
                                     << QByteArray("mpeg4");
        // The MP4S tag on mpeg4 video still probes as mpeg4.
        QTest::newRow("asf with its tag") << "asf" << "asf" << "mpeg4" << "wmav2" << "out dir/a 'short' clip.asf"
                                          << QByteArray("mpeg4");
    }

    // The word list starts the real encoder on a real clip; the output
    // replaces the placeholder a run leaves there.
    void encode()
    {
        QFETCH(QString, format);
        QFETCH(QString, extension);
        QFETCH(QString, videoCodec);
        QFETCH(QString, audioCodec);
        QFETCH(QString, outputName);
        QFETCH(QByteArray, videoName);

        QTemporaryDir tmp;
        // The input folder holds a blank too, and the name holds double quotes.
        const QString input = tmp.filePath(QStringLiteral("my clips/a \"short\" clip.avi"));
        QVERIFY(QDir().mkpath(QFileInfo(input).path()));
        // A one-second test picture and tone, so both streams exist.
        TestUtil::makeClip(input, QStringLiteral("testsrc=size=160x120:rate=10:duration=1"),
                           QStringLiteral("sine=frequency=440:duration=1"));
        const QString output = tmp.filePath(outputName);
        // The command's -y lets the encoder overwrite this placeholder.
        TestUtil::writeFile(output, "temp\r\n");

        // The real encoder's folder, ending in a slash since build joins the name to it directly.
        const QString programDir = QFileInfo(TestUtil::encoderPath()).absolutePath() + QLatin1Char('/');
        const JobCommand command = JobCommand::build(
            programDir, input, output, QStringLiteral("00:00:00"), QString(),
            settings({videoCodec, "200", "auto", "auto", "auto", audioCodec, "64", "22050", "1"}, format, extension,
                     true));
        QCOMPARE(command.arguments.first(), programDir + QStringLiteral("libm9s.exe"));

        QByteArray log;
        // The program and the remaining words are passed apart; the log is shown when the encode
        // fails.
        QVERIFY2(TestUtil::run(command.arguments.first(), command.arguments.mid(1), &log), log.constData());
        const QByteArray probe = TestUtil::probe(output);
        QVERIFY2(probe.contains("codec_type=\"video\"") && probe.contains("codec_name=\"" + videoName + "\""),
                 probe.constData());
        QVERIFY2(probe.contains("codec_type=\"audio\"") && probe.contains("codec_name=\"" + audioCodec.toUtf8() + "\""),
                 probe.constData());
        // The input still has content after the encode.
        QVERIFY(!TestUtil::readFile(input).isEmpty());
    }

    // Four encoders, each in a container that can hold it.
    void qualityLevels_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<QByteArray>("videoName"); // as ffprobe names the stream
        QTest::newRow("H.264") << "mp4" << "libx264" << QByteArray("h264");
        QTest::newRow("H.265") << "mp4" << "libx265" << QByteArray("hevc");
        QTest::newRow("VP9") << "webm" << "libvpx-vp9" << QByteArray("vp9");
        QTest::newRow("AV1") << "matroska" << "libsvtav1" << QByteArray("av1");
    }
    // Each level reaches the real encoder: the best level makes a larger
    // file than the smallest one, both in the codec asked for.
    void qualityLevels()
    {
        QFETCH(QString, format);
        QFETCH(QString, videoCodec);
        QFETCH(QByteArray, videoName);

        QTemporaryDir tmp;
        const QString input = tmp.filePath(QStringLiteral("in.avi"));
        // A two-second picture without sound.
        TestUtil::makeClip(input, QStringLiteral("testsrc=size=320x240:rate=25:duration=2"));
        const QString programDir = QFileInfo(TestUtil::encoderPath()).absolutePath() + QLatin1Char('/');
        QList<qint64> sizes;
        // The best level first, so sizes[0] is expected to be the larger file.
        for (const char *level : {"Quality: visually lossless", "Quality: small file"}) {
            // Named 0.out and 1.out from the count so far; the extension "out" brings no tag.
            const QString output = tmp.filePath(QString::number(sizes.size()) + QStringLiteral(".out"));
            const JobCommand command = JobCommand::build(
                programDir, input, output, QStringLiteral("00:00:00"), QString(),
                settings({videoCodec, level, "auto", "auto", "auto", "auto", "auto", "auto", "auto"}, format, "out",
                         true));
            // A quality level gives -crf and never -b.
            QVERIFY2(command.text.contains(QLatin1String(" -crf ")) && !command.text.contains(QLatin1String(" -b ")),
                     qPrintable(command.text));
            QByteArray log;
            QVERIFY2(TestUtil::run(command.arguments.first(), command.arguments.mid(1), &log), log.constData());
            const QByteArray probe = TestUtil::probe(output);
            QVERIFY2(probe.contains("codec_name=\"" + videoName + "\""), probe.constData());
            sizes << QFileInfo(output).size();
        }
        // Only the order is checked, no size ratio.
        QVERIFY2(sizes[0] > sizes[1], qPrintable(QStringLiteral("%1 <= %2").arg(sizes[0]).arg(sizes[1])));
    }
};

QTEST_GUILESS_MAIN(TestJobCommand)
#include "tst_jobcommand.moc"
