// The encoder option set and its command line.
#include "TestFiles.h"

#include <QTest>

#include "engine/profiles/EncoderOptions.h"

class TestEncoderOptions : public QObject
{
    Q_OBJECT
private slots:
    void emptyGivesExecutableName();
    void exampleLine();
    void disableVideoSkipsTheVideoGroup();
    void everyOptionInTableOrder();
    void valuesAreTakenAsTheyAre();
    void valuesPersistBetweenCalls();
    void wordsMatchTheText();
    void wordsKeepBlanksInsideValues();
};

void TestEncoderOptions::emptyGivesExecutableName()
{
    EncoderOptions f;
    // With nothing set, both forms hold the executable name alone, with no trailing blank.
    QCOMPARE(f.commandLine(), QStringLiteral("libm9s.exe"));
    QCOMPARE(f.arguments(), QStringList{QStringLiteral("libm9s.exe")});
    f.setOverwrite(true);
    // Each option's text carries a blank on both sides, so the flag alone gives "libm9s.exe" plus
    // " -y ", ending in a blank.
    QCOMPARE(f.commandLine(), QStringLiteral("libm9s.exe -y "));
}

void TestEncoderOptions::exampleLine()
{
    EncoderOptions f;
    f.setInputFile(QStringLiteral("C:\\IN.AVI"));
    f.setOverwrite(true);
    f.setOutputFormat(QStringLiteral("avi"));
    f.setVideoBitrate(QStringLiteral("800k"));
    f.setVideoCodec(QStringLiteral("mpeg4"));
    f.setAudioBitrate(QStringLiteral("128k"));
    f.setAudioCodec(QStringLiteral("mp3"));
    f.setOutputFile(QStringLiteral("C:\\OUT.AVI"));
    // Adjacent options leave two blanks between them, and the output file follows after a single
    // blank with none after it.
    QCOMPARE(f.commandLine(),
             QStringLiteral("libm9s.exe -i C:\\IN.AVI  -y  -f avi  -b 800k  -vcodec mpeg4  -ab 128k  -acodec mp3  C:\\OUT.AVI"));
}

void TestEncoderOptions::disableVideoSkipsTheVideoGroup()
{
    EncoderOptions f;
    f.setInputFile(QStringLiteral("in"));
    f.setDisableVideo(true);
    f.setVideoCodec(QStringLiteral("mpeg4"));
    f.setVideoBitrate(QStringLiteral("800k"));
    f.setTitle(QStringLiteral("t"));
    f.setVideoTag(QStringLiteral("MP4S"));
    f.setDeinterlace(true);
    f.setAudioCodec(QStringLiteral("mp2"));
    f.setMap(QStringLiteral("0"));
    f.setLoop(true);
    f.setOutputFile(QStringLiteral("out"));
    // With video disabled, -vn appears and the video codec, bitrate, title, tag and deinterlace
    // are all left out, while -map and -loop stay.
    QCOMPARE(f.commandLine(), QStringLiteral("libm9s.exe -i in  -vn  -acodec mp2  -map 0  -loop  out"));

    // The video values stay stored while disabled, so clearing the flag brings them back.
    f.setDisableVideo(false);
    const QString line = f.commandLine();
    QVERIFY(!line.contains(QStringLiteral(" -vn ")));
    QVERIFY(line.contains(QStringLiteral(" -vcodec mpeg4 ")));
    QVERIFY(line.contains(QStringLiteral(" -vtag MP4S ")));
}

void TestEncoderOptions::everyOptionInTableOrder()
{
    // Every text option set to "v<row>" and every flag true: the line is the
    // whole table in order, each text option with its value.
    EncoderOptions f;
    QString expected = QStringLiteral("libm9s.exe");
// Each text row is set to "v" plus its row number, and its text is expected with %s replaced by
// that value.
#define T_ROW(n, text, name) f.set##name(QStringLiteral("v" #n)); expected += QString::fromLatin1(text).replace(QLatin1String("%s"), QStringLiteral("v" #n));
// Each flag row is set true; every flag row except row 6 adds its text to the expected line.
#define F_ROW(n, text, name) f.set##name(true); if (n != 6) expected += QLatin1String(text);
// X hands each table row to T_ROW or F_ROW by its kind, and the table expands it once per row in
// table order.
#define X(n, text, name, kind) kind##_ROW(n, text, name)
    ZENDREL_ENCODER_OPTIONS(X)
#undef X
    f.setDisableVideo(false);
    f.setOutputFile(QStringLiteral("out.avi"));
    expected += QStringLiteral(" out.avi");
    QCOMPARE(f.commandLine(), expected);
    // The word counts agree only because no "v<n>" value contains a blank.
    QCOMPARE(f.arguments().size(), expected.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
#undef T_ROW
#undef F_ROW
}

void TestEncoderOptions::valuesAreTakenAsTheyAre()
{
    EncoderOptions f;
    // Values are not checked: two blanks still emit -r, giving " -r " plus "  " plus " ", that is,
    // four blanks after -r and a fifth before -aspect, and "0" counts as set.
    f.setFrameRate(QStringLiteral("  "));
    f.setAspect(QStringLiteral("0"));
    QCOMPARE(f.commandLine(), QStringLiteral("libm9s.exe -r     -aspect 0 "));
    // An empty output file leaves the output part out.
    EncoderOptions g;
    g.setDuration(QStringLiteral("00:00:05"));
    // With no output file, the line ends on the option's trailing blank.
    QCOMPARE(g.commandLine(), QStringLiteral("libm9s.exe -t 00:00:05 "));
}

void TestEncoderOptions::valuesPersistBetweenCalls()
{
    EncoderOptions f;
    f.setAspect(QStringLiteral("4:3"));
    // Building the line leaves the stored values in place, so repeated calls match.
    QCOMPARE(f.commandLine(), f.commandLine());
    QVERIFY(f.commandLine().contains(QStringLiteral(" -aspect 4:3 ")));
}

void TestEncoderOptions::wordsMatchTheText()
{
    EncoderOptions f;
    f.setInputFile(QStringLiteral("/in/a.avi"));
    f.setOverwrite(true);
    f.setOutputFormat(QStringLiteral("avi"));
    f.setStartTime(QStringLiteral("00:00:00"));
    f.setDuration(QStringLiteral("00:00:03"));
    f.setVideoBitrate(QStringLiteral("800k"));
    f.setFrameSize(QStringLiteral("320x240"));
    f.setAudioCodec(QStringLiteral("libmp3lame"));
    f.setOutputFile(QStringLiteral("/out/a.avi"));
    QCOMPARE(f.arguments(), f.commandLine().split(QLatin1Char(' '), Qt::SkipEmptyParts));
    // -t comes before -ss although the start time was set first: the order is the table's, not the
    // order of the calls.
    QCOMPARE(f.arguments(),
             (QStringList{"libm9s.exe", "-i", "/in/a.avi", "-y", "-f", "avi", "-t", "00:00:03", "-ss", "00:00:00", "-b",
                          "800k", "-s", "320x240", "-acodec", "libmp3lame", "/out/a.avi"}));
}

void TestEncoderOptions::wordsKeepBlanksInsideValues()
{
    EncoderOptions f;
    f.setInputFile(QStringLiteral("/my clips/a b.avi"));
    f.setOutputFile(QStringLiteral("/out dir/-x.avi"));
    // Each value stays one word, blanks included, and an output path starting with '-' is passed
    // as given; splitting the text line would break these paths apart.
    QCOMPARE(f.arguments(), (QStringList{"libm9s.exe", "-i", "/my clips/a b.avi", "/out dir/-x.avi"}));
}

QTEST_GUILESS_MAIN(TestEncoderOptions)
#include "tst_encoderoptions.moc"
