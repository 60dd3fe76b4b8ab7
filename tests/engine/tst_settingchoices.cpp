// What a profile's triple puts into a setting box, the "auto" test, and how
// the boxes' first texts reach a job's command.
#include "TestFiles.h"

#include "engine/profiles/JobCommand.h"
#include "engine/profiles/SettingChoices.h"

#include <QTest>

// Checks how SettingChoices::fromTriple turns a triple of default text, semicolon-separated values
// and an enabled flag into a box's items, selected index and first text.
class TestSettingChoices : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the triple and whether the box takes typed text, then the items, the selected
    // index (-1 for none) and the first text the box should show.
    void fill_data()
    {
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("values");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("editable"); // a box that takes typed text
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("text");
        // A "-1" among the values becomes the item "auto"; the default "-1" matches that item at
        // index 0, so the box shows "auto".
        QTest::newRow("-1 is auto and selected") << "-1" << "-1;400;800" << true << true
                                                 << QStringList{"auto", "400", "800"} << 0 << "auto";
        QTest::newRow("fixed codec, disabled") << "mpeg4" << "mpeg4;msmpeg4" << false << false
                                               << QStringList{"mpeg4", "msmpeg4"} << 0 << "mpeg4";
        // With no item equal to the default, nothing is selected; a box that takes typed text
        // shows the default anyway.
        QTest::newRow("default outside the list, editable") << "500" << "400;800" << true << true
                                                            << QStringList{"400", "800"} << -1 << "500";
        // The same triple in a pick-only box gives an empty first text, since it can show only an
        // item.
        QTest::newRow("default outside the list, pick-only") << "500" << "400;800" << true << false
                                                             << QStringList{"400", "800"} << -1 << "";
        // Empty pieces between, before and after the semicolons are dropped, so ";a;;b;" gives two
        // items and "b" sits at index 1.
        QTest::newRow("empty items dropped") << "b" << ";a;;b;" << true << true << QStringList{"a", "b"} << 1 << "b";
        // Duplicates are kept as items, and the selected index is that of the last one equal to
        // the default: 2 here, not 0.
        QTest::newRow("last match wins") << "x" << "x;y;x" << true << false << QStringList{"x", "y", "x"} << 2 << "x";
        QTest::newRow("match is case-sensitive, pick-only") << "MPEG4" << "mpeg4;h263" << true << false
                                                            << QStringList{"mpeg4", "h263"} << -1 << "";
        QTest::newRow("match is case-sensitive, editable") << "AUTO" << "-1;320x240" << true << true
                                                           << QStringList{"auto", "320x240"} << -1 << "AUTO";
        // The default is compared with the raw values before "-1" is turned into "auto", so "auto"
        // does not match "-1" and nothing is selected.
        QTest::newRow("match before the auto replacement") << "auto" << "-1;25" << true << true
                                                           << QStringList{"auto", "25"} << -1 << "auto";
        // A pick-only box shows a default that equals an item's text.
        QTest::newRow("pick-only shows a matching auto item") << "auto" << "-1;mp2" << true << false
                                                              << QStringList{"auto", "mp2"} << -1 << "auto";
        // A default that matches nothing keeps its own text even when it is "-1"; the swap to
        // "auto" applies only to items.
        QTest::newRow("-1 outside the list stays -1") << "-1" << "64;128" << false << true << QStringList{"64", "128"}
                                                      << -1 << "-1";
        QTest::newRow("empty list, editable") << "800" << "" << true << true << QStringList{} << -1 << "800";
        // ";;" holds only empty pieces, so the list is empty.
        QTest::newRow("empty list, pick-only") << "2" << ";;" << false << false << QStringList{} << -1 << "";
        // Blanks are not trimmed, so neither " 44100" nor "44100 " equals the default "44100".
        QTest::newRow("blanks belong to the items") << "44100" << " 44100;44100 " << true << true
                                                    << QStringList{" 44100", "44100 "} << -1 << "44100";
    }
    void fill()
    {
        QFETCH(QString, defaultValue);
        QFETCH(QString, values);
        QFETCH(bool, enabled);
        QFETCH(bool, editable);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        QFETCH(QString, text);
        const SettingChoices c = SettingChoices::fromTriple({defaultValue, values, enabled});
        QCOMPARE(c.items, items);
        QCOMPARE(c.selected, selected);
        QCOMPARE(c.defaultValue, defaultValue);
        QCOMPARE(c.enabled, enabled);
        // The first text depends on the box kind, which the triple does not carry.
        QCOMPARE(c.initialText(editable), text);
    }

    void isAuto_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isAuto");
        // Letters match in any case, but the text must be exactly those four letters: no blanks,
        // nothing longer.
        QTest::newRow("auto") << "auto" << true;
        QTest::newRow("capitals") << "AUTO" << true;
        QTest::newRow("mixed") << "aUtO" << true;
        QTest::newRow("blank before") << " auto" << false;
        QTest::newRow("blank after") << "auto " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("longer") << "autos" << false;
        QTest::newRow("-1") << "-1" << false;
        // Only ASCII letters fold: full-width forms and a Cyrillic letter that looks the same do
        // not count.
        QTest::newRow("full-width letters") << "ａｕｔｏ" << false;
        QTest::newRow("Cyrillic A") << "\u0410uto" << false;
    }
    void isAuto()
    {
        QFETCH(QString, text);
        QFETCH(bool, isAuto);
        QCOMPARE(SettingChoices::isAuto(text), isAuto);
    }

    // What the boxes leave in a job: a disabled box still counts, "auto"
    // and an empty pick-only box give no option.
    void choicesReachTheJob()
    {
        // Builds a box's first text the way a dialog would, to feed the job settings below.
        auto text = [](const SettingTriple &t, bool editable) {
            return SettingChoices::fromTriple(t).initialText(editable);
        };
        JobSettings s;
        s.formatName = QStringLiteral("avi");
        s.extension = QStringLiteral("avi");
        // A disabled box with a fixed codec still passes its text, which comes out as "-vcodec
        // mpeg4".
        s.videoCodec = text({"mpeg4", "mpeg4;msmpeg4", false}, false);
        // Each "-1" default shows "auto" in its box, which adds no option to the command.
        s.videoBitrate = text({"-1", "-1;400;800", true}, true);
        s.frameRate = text({"-1", "-1", true}, true);
        s.videoSize = text({"-1", "-1", true}, true);
        // Pick-only box whose "-1" default selects the "auto" item, so again no option.
        s.audioCodec = text({"-1", "-1;mp2", true}, false);
        s.audioBitrate = text({"-1", "-1", true}, true);
        s.sampleRate = text({"-1", "-1", true}, true);
        // Default 500 is not among the pick-only items, so the first text is empty and no channel
        // option appears.
        s.channels = text({"500", "400;800", true}, false);
        const JobCommand job = JobCommand::build(QStringLiteral("/opt/zendrel/"), QStringLiteral("/in.avi"),
                                                 QStringLiteral("/out.avi"), QStringLiteral("00:00:00"), QString(), s);
        // Only the encoder beside the program folder, the input, -y, the format, the start time,
        // the one codec and the output remain.
        QCOMPARE(job.arguments, (QStringList{"/opt/zendrel/libm9s.exe", "-i", "/in.avi", "-y", "-f", "avi", "-ss",
                                             "00:00:00", "-vcodec", "mpeg4", "/out.avi"}));
    }
};

QTEST_GUILESS_MAIN(TestSettingChoices)
#include "tst_settingchoices.moc"
