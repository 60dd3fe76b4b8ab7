// The format list and the eight setting boxes of the main window, on real
// widgets in a temporary program folder.
#include "TestUtil.h"

#include "engine/program/Errors.h"
#include "engine/running/HardwareEncoders.h"
#include "engine/profiles/JobCommand.h"
#include "engine/profiles/Profile.h"
#include "engine/profiles/ProfileCipher.h"
#include "engine/profiles/SettingCheck.h"
#include "gui/MainWindow.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using TestUtil::profileLine;

namespace {

// The order matches the order of the eight setting triples in a profile line, so fillSettingBox
// can use a name's position here as the triple to replace.
const char *const BoxNames[8] = {"videoCodecCombo", "videoBitrateCombo", "frameRateCombo",
                                 "videoSizeCombo",  "audioCodecCombo",   "audioBitrateCombo",
                                 "sampleRateCombo", "channelsCombo"};

// Returns the message of the ZError that Profile::loadFromFile throws for the file, or an empty
// string when the file loads. manyBrokenProfiles takes each expected reason from here instead of
// writing one out per file.
QString loadError(const QString &path)
{
    Profile p;
    try {
        p.loadFromFile(path);
    } catch (const ZError &e) {
        return e.message();
    }
    return QString();
}

// findChild returns null when no combo box has that object name; fillSettingBox checks for that
// before using the box.
QComboBox *box(const char *name) { return mainWindow()->findChild<QComboBox *>(QLatin1String(name)); }

// Everything a setting box shows.
QStringList boxState(QComboBox *b)
{
    // The item texts come first and three markers follow. An empty box therefore gives only the
    // markers, as in the "empty list" rows.
    QStringList s;
    for (int i = 0; i < b->count(); ++i)
        s << b->itemText(i);
    // The bool for isEnabled formats as 1 or 0, which gives "enabled=1" or "enabled=0".
    s << QStringLiteral("index=%1").arg(b->currentIndex()) << QStringLiteral("text=") + b->currentText()
      << QStringLiteral("enabled=%1").arg(b->isEnabled());
    return s;
}

// The states of all eight boxes in BoxNames order, compared whole to show that a failed selection
// changed none of them.
QList<QStringList> allBoxes()
{
    QList<QStringList> all;
    for (const char *name : BoxNames)
        all << boxState(box(name));
    return all;
}

// The list's items: formats carry their file, the group titles nothing.
bool isFormat(int item) { return !TestUtil::box("formatCombo")->itemData(item).toString().isEmpty(); }

// Combo indexes of the format rows only, so entry i of entries() is combo item formatItems()[i].
// In formatList the shown list is "# Video", four formats, "# Audio", one, "# Devices", one, which
// gives [1, 2, 3, 4, 6, 8].
QList<int> formatItems()
{
    QList<int> items;
    for (int i = 0; i < TestUtil::box("formatCombo")->count(); ++i)
        if (isFormat(i))
            items << i;
    return items;
}

// Texts of the format rows in combo order, with group titles left out.
QStringList entries()
{
    QStringList texts;
    for (int i : formatItems())
        texts << TestUtil::box("formatCombo")->itemText(i);
    return texts;
}

// Runs parallel to entries(): the file path held as item data by each format row, in the same
// order.
QStringList entryPaths()
{
    QStringList paths;
    for (int i : formatItems())
        paths << TestUtil::box("formatCombo")->itemData(i).toString();
    return paths;
}

// Every item as the list shows it, group titles marked "# ".
QStringList shownItems()
{
    // The marker puts titles and formats into one list that can be compared in a single QCOMPARE.
    QStringList texts;
    for (int i = 0; i < TestUtil::box("formatCombo")->count(); ++i)
        texts << (isFormat(i) ? QString() : QStringLiteral("# ")) + TestUtil::box("formatCombo")->itemText(i);
    return texts;
}

// The user picks format `index` of entries(); the change event runs from
// the event loop, so a failure reaches the general error handler as it
// would for a user.
void choose(int index)
{
    // The two guard rows exist because there are two kinds of box, the editable ones and the
    // pick-only ones.
    QComboBox *format = TestUtil::box("formatCombo");
    // An index outside entries() gives -1, which clears the combo's selection and emits
    // activated(-1).
    const int item = formatItems().value(index, -1);
    // setCurrentIndex alone emits no activated signal, so the user's pick is completed by emitting
    // it explicitly on the next line.
    format->setCurrentIndex(item);
    QMetaObject::invokeMethod(format, [format, item] { emit format->activated(item); }, Qt::QueuedConnection);
    // Delivers the posted call before choose returns, so the caller can check boxes and errors
    // right away.
    QCoreApplication::processEvents();
}

// The index in entries() of the format shown.
int chosen() { return int(formatItems().indexOf(TestUtil::box("formatCombo")->currentIndex())); }

} // namespace

// Each test builds its own program folder with makeFolder, or with makeProgramDir directly, and
// then starts the program on it. cleanup() stops the program and removes the folder, so no test
// sees another's window or files.
class tst_FormatList : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_tmp = nullptr;
    // Set by makeFolder and shippedProfiles; passed to TestUtil::startProgram.
    QString m_dir;     // program folder
    // Ends with a slash, so file names are appended to it directly.
    QString m_profile; // its profile folder

    // A fresh program folder whose profile folder holds the given files.
    void makeFolder(const QMap<QString, QByteArray> &files)
    {
        // Deleting the QTemporaryDir removes its directory, so calling this again in a test starts
        // from nothing.
        delete m_tmp;
        m_tmp = new QTemporaryDir;
        m_dir = TestUtil::makeProgramDir(*m_tmp, false);
        m_profile = m_dir + QStringLiteral("profile/");
        // Whatever makeProgramDir put in profile/ is removed, so the folder holds exactly the
        // given files; shippedProfiles skips this step to keep them.
        QDir(m_profile).removeRecursively();
        QDir().mkpath(m_profile);
        for (auto it = files.begin(); it != files.end(); ++it)
            TestUtil::writeFile(m_profile + it.key(), it.value());
    }

private slots:
    // Qt Test runs this after each test function and each data row. The program is stopped before
    // its folder is deleted.
    void cleanup()
    {
        if (mainWindow())
            TestUtil::stopProgram();
        delete m_tmp;
        m_tmp = nullptr;
    }

    // Each row gives one box's triple as a default value, a semicolon list of values and an
    // enabled flag, with the expected boxState after the profile is applied. By these rows,
    // videoCodecCombo, audioCodecCombo and channelsCombo are pick-only, and the other five are
    // editable.
    void fillSettingBox_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("values");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("state");
        // The default "-1" matches the item "-1" at index 0, and that item is then shown as
        // "auto".
        QTest::newRow("-1 is auto and selected")
            << "videoBitrateCombo" << "-1" << "-1;400;800" << true
            << QStringList{"auto", "400", "800", "index=0", "text=auto", "enabled=1"};
        QTest::newRow("fixed codec, disabled")
            << "videoCodecCombo" << "mpeg4" << "mpeg4;msmpeg4" << false
            << QStringList{"mpeg4", "msmpeg4", "index=0", "text=mpeg4", "enabled=0"};
        // A default missing from the list leaves no item selected. An editable box still shows the
        // default as its edit text, while the pick-only row below shows an empty text.
        QTest::newRow("default outside the list, editable")
            << "videoBitrateCombo" << "500" << "400;800" << true
            << QStringList{"400", "800", "index=-1", "text=500", "enabled=1"};
        QTest::newRow("default outside the list, pick-only")
            << "channelsCombo" << "500" << "400;800" << true
            << QStringList{"400", "800", "index=-1", "text=", "enabled=1"};
        // Empty items are dropped before the default is matched. "b" is then item 1 of [a, b], not
        // item 4 of the raw list.
        QTest::newRow("empty items dropped") << "sampleRateCombo" << "b" << ";a;;b;" << true
                                             << QStringList{"a", "b", "index=1", "text=b", "enabled=1"};
        // With duplicate items the last match is selected: "x" appears at 0 and 2, and index 2 is
        // chosen.
        QTest::newRow("last match wins") << "audioCodecCombo" << "x" << "x;y;x" << true
                                         << QStringList{"x", "y", "x", "index=2", "text=x", "enabled=1"};
        QTest::newRow("match is case-sensitive, pick-only")
            << "videoCodecCombo" << "MPEG4" << "mpeg4;h263" << true
            << QStringList{"mpeg4", "h263", "index=-1", "text=", "enabled=1"};
        QTest::newRow("match is case-sensitive, editable")
            << "videoSizeCombo" << "AUTO" << "-1;320x240" << true
            << QStringList{"auto", "320x240", "index=-1", "text=AUTO", "enabled=1"};
        // The default is matched against the raw value "-1", not the shown "auto". In this
        // editable box "auto" therefore stays loose text with index -1.
        QTest::newRow("match before the auto replacement")
            << "frameRateCombo" << "auto" << "-1;25" << true
            << QStringList{"auto", "25", "index=-1", "text=auto", "enabled=1"};
        // A pick-only box shows a default that matches an entry's text.
        QTest::newRow("pick-only shows a matching auto entry")
            << "audioCodecCombo" << "auto" << "-1;mp2" << true
            << QStringList{"auto", "mp2", "index=0", "text=auto", "enabled=1"};
        // "-1" becomes "auto" only as a list item. As a default that is not in the list, it is
        // shown unchanged.
        QTest::newRow("-1 outside the list stays -1") << "audioBitrateCombo" << "-1" << "64;128" << false
                                                      << QStringList{"64", "128", "index=-1", "text=-1", "enabled=0"};
        QTest::newRow("empty list, editable")
            << "videoBitrateCombo" << "800" << "" << true << QStringList{"index=-1", "text=800", "enabled=1"};
        QTest::newRow("empty list, pick-only")
            << "channelsCombo" << "2" << ";;" << false << QStringList{"index=-1", "text=", "enabled=0"};
        // Items are not trimmed, so "44100" matches neither " 44100" nor "44100 ".
        QTest::newRow("blanks belong to the items")
            << "sampleRateCombo" << "44100" << " 44100;44100 " << true
            << QStringList{" 44100", "44100 ", "index=-1", "text=44100", "enabled=1"};
    }
    // Two profiles are written, and only B carries the row's triple. The program opens on A, so
    // choosing B really changes the box.
    void fillSettingBox()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, defaultValue);
        QFETCH(QString, values);
        QFETCH(bool, enabled);
        QFETCH(QStringList, state);
        // The triple goes into the box's place in a profile of its own.
        int place = 0;
        // Finds the triple's position from the box name; a name that is not listed ends at 8 and
        // fails the QVERIFY.
        while (place < 8 && boxName != QLatin1String(BoxNames[place]))
            ++place;
        QVERIFY(place < 8);
        QList<QByteArray> triples = TestUtil::defaultProfileTriples();
        // The triple takes the form default|values|flag, with flag 1 for an enabled box, e.g.
        // "-1|-1;400;800|1".
        triples[place] = (defaultValue + QLatin1Char('|') + values + QLatin1Char('|')).toUtf8() + (enabled ? "1" : "0");
        makeFolder({{"a.pf", profileLine("A", "avi", "avi")}, {"b.pf", profileLine("B", "avi", "avi", triples)}});
        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        QComboBox *b = box(qPrintable(boxName));
        QVERIFY(b);
        // Whatever the box held before goes.
        b->clear();
        b->addItems({QStringLiteral("old1"), QStringLiteral("old2")});
        b->setCurrentIndex(1);
        // The enabled state is set opposite to the row's value, so the expected value can only
        // come from the profile.
        b->setEnabled(!enabled);
        choose(entries().indexOf(QStringLiteral("B(*.avi)")));
        QCOMPARE(errors.texts.join(QLatin1String(" | ")), QString());
        QCOMPARE(boxState(b), state);
    }

    // What the boxes leave in the job: a disabled box still counts, and an
    // empty pick-only box gives no option.
    void boxesReachTheJob()
    {
        // The codec triple is disabled and still reaches the job. The video bit rate defaults to
        // -1 ("auto") and should add no -b. The last triple puts "500" into the pick-only channels
        // box with "500" missing from its values, leaving it empty, so no -ac should appear.
        makeFolder({{"a.pf", profileLine("A", "avi", "avi",
                                         {"mpeg4|mpeg4;msmpeg4|0", "-1|-1;400;800|1", "-1|-1|1", "-1|-1|1",
                                          "-1|-1;mp2|1", "-1|-1|1", "-1|-1|1", "500|400;800|1"})}});
        TestUtil::startProgram(m_dir);
        // JobCommand::build is given the panel's current job settings; only its text is kept.
        const QString job = JobCommand::build(mainWindow()->settings().programDir(), QStringLiteral("/in.avi"),
                                              QStringLiteral("/out.avi"), QStringLiteral("00:00:00"), QString(),
                                              TestUtil::settingsPanel()->jobSettings())
                                .text;
        // The spaces around each option make these checks match whole words, not part of a longer
        // option.
        QVERIFY2(job.contains(QLatin1String(" -vcodec mpeg4 ")), qPrintable(job));
        QVERIFY2(!job.contains(QLatin1String(" -ac ")), qPrintable(job));
        QVERIFY2(!job.contains(QLatin1String(" -b ")), qPrintable(job));
        QVERIFY2(job.contains(QLatin1String(" -f avi ")), qPrintable(job));
    }

    // The bit-rate box offers the quality levels and the target size of
    // the codec chosen now, only while the profile lets the box change.
    void qualityLevelsFollowTheCodec()
    {
        // A has an editable codec box and an enabled bit-rate box. B has a fixed libx264 codec and
        // a disabled bit-rate box, where no levels should appear.
        makeFolder({{"a.pf", profileLine("A", "mp4", "mp4", {"libx264|libx264;mpeg4|1", "-1|-1;800|1"})},
                    {"b.pf", profileLine("B", "mp4", "mp4", {"libx264|libx264|1", "-1|-1;800|0"})}});
        TestUtil::startProgram(m_dir);
        MainWindow *w = mainWindow();
        choose(entries().indexOf(QStringLiteral("A(*.mp4)")));
        const QStringList levels{"Quality: visually lossless", "Quality: high", "Quality: medium",
                                 "Quality: small file"};
        // The profile's own values come first, then the four quality levels, then the size entry.
        // "auto" stays selected.
        QCOMPARE(boxState(TestUtil::box("videoBitrateCombo")),
                 (QStringList{"auto", "800"} + levels + QStringList{"Size: 25 MB", "index=0", "text=auto", "enabled=1"}));

        TestUtil::box("videoBitrateCombo")->setCurrentIndex(TestUtil::box("videoBitrateCombo")->findText(QStringLiteral("Quality: high")));
        const JobCommand job = JobCommand::build(w->settings().programDir(), QStringLiteral("/in.avi"),
                                                 QStringLiteral("/out.mp4"), QStringLiteral("00:00:00"), QString(),
                                                 TestUtil::settingsPanel()->jobSettings());
        // The chosen level appears in the job as -crf 21 after the output path, in place of a bit
        // rate.
        QVERIFY2(job.text.endsWith(QLatin1String("/out.mp4 -crf 21")), qPrintable(job.text));
        // check gives an empty result when the settings have nothing to report.
        QVERIFY(!SettingCheck::check(TestUtil::settingsPanel()->jobSettings()));

        // A codec without levels: they go, and a chosen level gives way.
        TestUtil::box("videoCodecCombo")->setCurrentIndex(TestUtil::box("videoCodecCombo")->findText(QStringLiteral("mpeg4")));
        // Switching to mpeg4 removes the levels and the size entry, and the selected level falls
        // back to index 0, "auto".
        QCOMPARE(boxState(TestUtil::box("videoBitrateCombo")), (QStringList{"auto", "800", "index=0", "text=auto", "enabled=1"}));
        // A level typed for it is refused before the run.
        TestUtil::box("videoBitrateCombo")->setEditText(QStringLiteral("Quality: high"));
        const auto problem = SettingCheck::check(TestUtil::settingsPanel()->jobSettings());
        QVERIFY(problem);
        // The reported expectation names the current codec.
        QCOMPARE(problem->expected, QStringLiteral("a bit rate in kbit/s (mpeg4 has no quality levels)"));

        // Back to a codec with levels: a typed rate stays.
        TestUtil::box("videoBitrateCombo")->setEditText(QStringLiteral("1200"));
        TestUtil::box("videoCodecCombo")->setCurrentIndex(TestUtil::box("videoCodecCombo")->findText(QStringLiteral("libx264")));
        // The levels return, and the typed "1200" stays as edit text with no item selected (index
        // -1).
        QCOMPARE(boxState(TestUtil::box("videoBitrateCombo")),
                 (QStringList{"auto", "800"} + levels + QStringList{"Size: 25 MB", "index=-1", "text=1200", "enabled=1"}));

        choose(entries().indexOf(QStringLiteral("B(*.mp4)")));
        // The disabled box in B gets only the profile's values, with no levels.
        QCOMPARE(boxState(TestUtil::box("videoBitrateCombo")), (QStringList{"auto", "800", "index=0", "text=auto", "enabled=0"}));
    }

    // The NV and VA profiles both exist in both rows. Only an encoder that passes its test puts
    // its format in the list, and VA passes in neither row.
    void hardwareFormatsOnlyWhereTheyWork_data()
    {
        QTest::addColumn<bool>("nvencWorks"); // a stand-in FFmpeg on a machine with the card
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("this machine") << false << QStringList{"A(*.mp4)"};
        QTest::newRow("NVENC works") << true << QStringList{"A(*.mp4)", "NV(*.mp4)"};
    }
    // The list starts without hardware formats and gains those whose
    // encoder passed its test, keeping the user's choice and boxes.
    void hardwareFormatsOnlyWhereTheyWork()
    {
        QFETCH(bool, nvencWorks);
        QFETCH(QStringList, offered);
        makeFolder({{"a.pf", profileLine("A", "mp4", "mp4", {"libx264|libx264|0", "-1|-1;800|1"})},
                    {"nv.pf", profileLine("NV", "mp4", "mp4", {"h264_nvenc|h264_nvenc|0", "-1|-1;800|1"})},
                    {"va.pf", profileLine("VA", "mp4", "mp4", {"h264_vaapi|h264_vaapi|0", "-1|-1;800|1"})}});
        // Writes an ffmpeg program into the program folder that reports the given version and the
        // h264_nvenc encoder; in the other row no such program is written.
        if (nvencWorks)
            TestUtil::writeHardwareFfmpeg(m_dir + QStringLiteral("ffmpeg"), QStringLiteral("9.1"),
                                          {QStringLiteral("h264_nvenc")});
        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        MainWindow *w = mainWindow();
        // The encoder test may already have finished when the window appears. The start-up list is
        // checked only while it has not.
        if (!w->hardwareEncoders()->isChecked())
            QCOMPARE(entries(), QStringList{"A(*.mp4)"});
        // A typed rate that must survive the list being rebuilt when the test finishes.
        TestUtil::box("videoBitrateCombo")->setEditText(QStringLiteral("1234"));
        // Waits up to 60 seconds for the test to end, running the event loop while it polls.
        QTRY_VERIFY_WITH_TIMEOUT(w->hardwareEncoders()->isChecked(), 60000);
        QCOMPARE(entries(), offered);
        QCOMPARE(TestUtil::box("formatCombo")->currentText(), QStringLiteral("A(*.mp4)"));
        QCOMPARE(TestUtil::box("videoBitrateCombo")->currentText(), QStringLiteral("1234"));
        QCOMPARE(errors.texts.join(QLatin1String(" | ")), QString());
    }

    // Plain and enciphered files, hidden ones and any letter case; grouped
    // under titles that cannot be chosen, sorted by name within a group.
    void formatList()
    {
        // The cases are a UTF-8 name with a trailing-space name in an enciphered file that ends in
        // CRLF, a dot-prefixed file, an upper-case .PF suffix, a profile whose last field is "0",
        // which lands under Audio, and a 3gp profile that lands under Devices. Other suffixes, a
        // bare "pf" and a folder named folder.pf must not be listed.
        makeFolder({{"plain.pf", profileLine("Vid\xc3\xa9o", "avi", "avi")},
                    {"ciphered.pf", ProfileCipher::encipher(profileLine("MP4 H.264 ", "mp4", "mp4")) + "\r\n"},
                    {".hidden.pf", profileLine("Hidden", "mkv", "matroska")},
                    {"UPPER.PF", profileLine("Upper", "mov", "mov")},
                    {"sound.pf", profileLine("Sound", "mp3", "mp3", {}, "0")},
                    {"phone.pf", profileLine("Phone", "3gp", "3gp")},
                    {"notes.txt", "not a profile"},
                    {"other.pfx", "not a profile"},
                    {"pf", "not a profile"}});
        QVERIFY(QDir(m_profile).mkdir(QStringLiteral("folder.pf")));

        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        QCOMPARE(errors.texts.join(QLatin1String(" | ")), QString());

        // Within Video the sort is by name: Hidden, MP4 H.264 , Upper, Vidéo. The trailing space
        // of "MP4 H.264 " stays in the shown text.
        QCOMPARE(shownItems(), (QStringList{"# Video", "Hidden(*.mkv)", "MP4 H.264 (*.mp4)", "Upper(*.mov)",
                                            "Vid\u00e9o(*.avi)", "# Audio", "Sound(*.mp3)", "# Devices", "Phone(*.3gp)"}));
        // Item data keeps the real file name, including the leading dot.
        QCOMPARE(entryPaths().first(), m_profile + QStringLiteral(".hidden.pf"));
        // A group title cannot be chosen.
        auto *model = qobject_cast<QStandardItemModel *>(TestUtil::box("formatCombo")->model());
        // Item 0 is the "# Video" title.
        QVERIFY(model && !(model->item(0)->flags() & Qt::ItemIsEnabled));

        // The first format is applied (there is no MP4 H.264 + AAC file here).
        QCOMPARE(chosen(), 0);
        // Entry 0 is Hidden, so its format "matroska" and extension "mkv" are in effect.
        QCOMPARE(TestUtil::settingsPanel()->currentFormat(), QStringLiteral("matroska"));
        QCOMPARE(TestUtil::settingsPanel()->currentExtension(), QStringLiteral("mkv"));
        // These values come from profileLine's default triples.
        QCOMPARE(boxState(TestUtil::box("videoCodecCombo")),
                 (QStringList{"mpeg4", "msmpeg4", "index=0", "text=mpeg4", "enabled=0"}));
        QCOMPARE(boxState(TestUtil::box("frameRateCombo")),
                 (QStringList{"15", "25", "30", "index=1", "text=25", "enabled=1"}));
        QCOMPARE(boxState(TestUtil::box("sampleRateCombo")),
                 (QStringList{"auto", "44100", "index=1", "text=44100", "enabled=1"}));
        // aspectCombo is not one of the eight profile boxes and is expected to hold three items
        // here.
        QCOMPARE(TestUtil::box("aspectCombo")->count(), 3);
    }

    // A first run starts on MP4 H.264 + AAC.
    void startsOnMp4()
    {
        // "AVI" sorts before "MP4 H.264 + AAC", so seeing MP4 chosen shows the start-up preference
        // and not list order.
        makeFolder({{"avi.pf", profileLine("AVI", "avi", "avi")},
                    {"mp4_h264_aac.pf", profileLine("MP4 H.264 + AAC", "mp4", "mp4")}});
        TestUtil::startProgram(m_dir);
        QCOMPARE(TestUtil::box("formatCombo")->currentText(), QStringLiteral("MP4 H.264 + AAC(*.mp4)"));
        QCOMPARE(TestUtil::settingsPanel()->currentExtension(), QStringLiteral("mp4"));
    }

    // Every selection reloads its file and applies all eight triples.
    void selectingEntries()
    {
        // B sets all eight triples. Examples: "1000|-1;1000|0" gives [auto, 1000] with 1000
        // selected and the box disabled, and "48000|48000|0" gives one disabled item.
        makeFolder({{"a.pf", profileLine("A", "avi", "avi")},
                    {"b.pf", profileLine("B", "webm", "webm",
                                         {"libvpx|libvpx|1", "1000|-1;1000|0", "-1|-1;30|0", "640x480|-1;640x480|1",
                                          "libvorbis|libvorbis|0", "-1|-1;128|1", "48000|48000|0", "1|1;2|0"})}});
        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        const int b = entries().indexOf(QStringLiteral("B(*.webm)"));
        const int a = entries().indexOf(QStringLiteral("A(*.avi)"));
        choose(b);
        QCOMPARE(errors.texts.join(QLatin1String(" | ")), QString());
        QCOMPARE(TestUtil::settingsPanel()->currentFormat(), QStringLiteral("webm"));
        QCOMPARE(TestUtil::settingsPanel()->currentExtension(), QStringLiteral("webm"));
        const QList<QStringList> expected = {
            {"libvpx", "index=0", "text=libvpx", "enabled=1"},
            {"auto", "1000", "index=1", "text=1000", "enabled=0"},
            {"auto", "30", "index=0", "text=auto", "enabled=0"},
            {"auto", "640x480", "index=1", "text=640x480", "enabled=1"},
            {"libvorbis", "index=0", "text=libvorbis", "enabled=0"},
            {"auto", "128", "index=0", "text=auto", "enabled=1"},
            {"48000", "index=0", "text=48000", "enabled=0"},
            {"1", "2", "index=0", "text=1", "enabled=0"}};
        QCOMPARE(allBoxes(), expected);

        // Changed on disk: the next selection shows the change.
        TestUtil::writeFile(m_profile + QStringLiteral("a.pf"), profileLine("A", "avi", "avi2"));
        choose(a);
        QCOMPARE(TestUtil::settingsPanel()->currentFormat(), QStringLiteral("avi2"));
        QCOMPARE(TestUtil::settingsPanel()->profile().name, QStringLiteral("A"));
        // A's default channels triple selects "2" at index 1, replacing B's disabled "1".
        QCOMPARE(boxState(TestUtil::box("channelsCombo")), (QStringList{"1", "2", "index=1", "text=2", "enabled=1"}));
        QCOMPARE(errors.texts.join(QLatin1String(" | ")), QString());
    }

    void sameNameTwice()
    {
        // The two files share a display name and differ only in their format field.
        makeFolder({{"one.pf", profileLine("Same", "avi", "first")}, {"two.pf", profileLine("Same", "avi", "second")}});
        TestUtil::startProgram(m_dir);
        QCOMPARE(entries(), (QStringList{"Same(*.avi)", "Same(*.avi)"}));
        const QStringList paths = entryPaths();
        // The entries differ only in the path stored as item data.
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 2);
        // Entry 0 is already shown at start-up, so choosing 1 first makes each choice a real
        // change.
        for (int i : {1, 0}) {
            choose(i);
            // Which file sits at which index is not assumed; the expected format follows from the
            // path.
            QCOMPARE(TestUtil::settingsPanel()->currentFormat(),
                     paths[i].endsWith(QLatin1String("one.pf")) ? QStringLiteral("first") : QStringLiteral("second"));
        }
    }

    // A failed selection leaves the boxes and the current format alone.
    void failedSelection_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: file deleted
        QTest::addColumn<QString>("error");
        // An empty content in this row means the file is deleted rather than rewritten.
        QTest::newRow("deleted after start-up") << QByteArray() << "File not found";
        // Dropping "[KESTRUN]0" from the line leaves 13 fields, and the message names that count.
        QTest::newRow("13 fields") << profileLine("Broken", "mp4", "mp4").replace("[KESTRUN]0", "")
                                   << "List index out of bounds (13)";
        QTest::newRow("bad cipher") << QByteArray("not~base64") << "Invalid Base64 Character";
    }
    void failedSelection()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        // B differs from A in format, codec and group, so any partly applied load would show in
        // the boxes.
        makeFolder({{"a.pf", profileLine("A", "avi", "avi")},
                    {"b.pf", profileLine("B", "mkv", "matroska", {"libx264|libx264|1"}, "0")}});
        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        const int a = entries().indexOf(QStringLiteral("A(*.avi)"));
        const int b = entries().indexOf(QStringLiteral("B(*.mkv)"));
        choose(a);
        const QList<QStringList> before = allBoxes();
        if (content.isEmpty())
            QVERIFY(QFile::remove(m_profile + QStringLiteral("b.pf")));
        else
            TestUtil::writeFile(m_profile + QStringLiteral("b.pf"), content);

        // The user moves to the next entry with the keyboard.
        QTest::keyClick(TestUtil::box("formatCombo"), b > a ? Qt::Key_Down : Qt::Key_Up);
        // The combo shows B even though loading it failed.
        QCOMPARE(chosen(), b);
        QCOMPARE(errors.texts.join(QLatin1String(" | ")), QString(error));
        QCOMPARE(allBoxes(), before);
        QCOMPARE(TestUtil::settingsPanel()->currentFormat(), QStringLiteral("avi"));
        QCOMPARE(TestUtil::settingsPanel()->currentExtension(), QStringLiteral("avi"));
        // In the 13-field case the profile's name is already B's "Broken" when the load fails.
        if (error.startsWith(QLatin1String("List index")))
            QCOMPARE(TestUtil::settingsPanel()->profile().name, QStringLiteral("Broken")); // a mix of old and new fields
    }

    // A profile that does not read hides nothing else: every other file is
    // listed and the first applied, and the bad one is named once.
    void failureDuringBuild_data()
    {
        // The broken file's index among p0..p4, so the failure is placed first, in the middle and
        // last.
        QTest::addColumn<int>("brokenAt");
        QTest::newRow("first") << 0;
        QTest::newRow("third") << 2;
        QTest::newRow("last") << 4;
    }
    void failureDuringBuild()
    {
        QFETCH(int, brokenAt);
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 5; ++i)
            files.insert(QStringLiteral("p%1.pf").arg(i), profileLine("P" + QByteArray::number(i), "avi", "avi"));
        makeFolder(files);
        const QString bad = m_profile + QStringLiteral("p%1.pf").arg(brokenAt);
        // Three fields give "List index out of bounds (3)".
        TestUtil::writeFile(bad, "a[KESTRUN]b[KESTRUN]c");

        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        // All failures are gathered into one message, which starts with the msgBadProfiles text
        // and ends with the path and reason.
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts.first().startsWith(TestUtil::mainText("msgBadProfiles")), qPrintable(errors.texts.first()));
        QVERIFY2(errors.texts.first().endsWith(bad + QStringLiteral(": List index out of bounds (3)")),
                 qPrintable(errors.texts.first()));
        QStringList expected;
        for (int i = 0; i < 5; ++i)
            if (i != brokenAt)
                expected << QStringLiteral("P%1(*.avi)").arg(i);
        QCOMPARE(entries(), expected);
        // With p0 broken, entry 0 is P1; either way the first remaining entry is applied.
        QCOMPARE(chosen(), 0);
        QCOMPARE(TestUtil::settingsPanel()->currentExtension(), QStringLiteral("avi"));
        QVERIFY(TestUtil::action("convertAction")->isEnabled());
    }

    // Many broken profiles and nothing else: one message names them all with
    // their reasons, one says that no format is there, and Convert is off.
    void manyBrokenProfiles()
    {
        // Each file fails to load in its own way, from empty content and a leading blank line to
        // missing or short triples, a lower-case separator, undecodable or raw bytes, and
        // enciphered content with no separator.
        const QMap<QString, QByteArray> broken = {
            {"empty.pf", ""},
            {"blankline.pf", "\n" + profileLine("Second line", "avi", "avi")},
            {"thirteen.pf", profileLine("T", "avi", "avi").replace("[KESTRUN]0", "")},
            {"triple.pf", profileLine("T", "avi", "avi", {"mpeg4"})},
            {"shorttriple.pf", profileLine("T", "avi", "avi", {"a|b|c", "-1|-1"})},
            {"lowercase.pf", profileLine("T", "avi", "avi").replace("[KESTRUN]", "[kestrun]")},
            {"short.pf", "QUJD"},
            {"binary.pf", QByteArray("\x00\xff\xfe\x80garbage", 11)},
            {"count.pf", ProfileCipher::desEcb(ProfileCipher::profileKey(), "ABCDEFG\x09", true).toBase64()},
            {"noseparator.pf", ProfileCipher::encipher("plain text")},
        };
        makeFolder(broken);
        QVERIFY(QDir(m_profile).mkdir(QStringLiteral("folder.pf")));
        // A named pipe with a .pf name; mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(m_profile + QStringLiteral("pipe.pf")).constData(), 0600), 0);

        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        // One message lists the bad files and the other says no format is left.
        QCOMPARE(errors.texts.size(), 2);
        const QStringList lines = errors.texts.first().split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), TestUtil::mainText("msgBadProfiles"));
        QSet<QString> reasons;
        // The reasons come from loadError, so each listed line must read "path: reason" exactly as
        // the loader gives it.
        for (const QString &path : TestUtil::profileListingOrder(m_profile)) {
            const QString expected = loadError(path);
            QVERIFY2(!expected.isEmpty(), qPrintable(path));
            QVERIFY2(lines.contains(path + QStringLiteral(": ") + expected), qPrintable(path));
            reasons.insert(expected);
        }
        // The twelve paths share reasons, so the set has six distinct entries.
        QCOMPARE(reasons, (QSet<QString>{"Invalid file format", "List index out of bounds (13)",
                                         "List index out of bounds (1)", "List index out of bounds (2)",
                                         "Invalid Base64 Character", "I/O error 5"}));
        // The second message names the profile folder.
        QCOMPARE(errors.texts.last(), TestUtil::mainText("msgNoFormats").arg(m_profile));
        QCOMPARE(TestUtil::box("formatCombo")->count(), 0);
        QVERIFY(!TestUtil::action("convertAction")->isEnabled());
    }

    void emptyFolder_data()
    {
        QTest::addColumn<bool>("removeFolder");
        QTest::newRow("empty folder") << false;
        QTest::newRow("no folder") << true;
    }
    // In one row the folder holds only a non-profile file; in the other it does not exist. Both
    // must give the same single message.
    void emptyFolder()
    {
        QFETCH(bool, removeFolder);
        makeFolder({{"readme.txt", "no profiles here"}});
        if (removeFolder)
            QVERIFY(QDir(m_profile).removeRecursively());
        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        // Said plainly, and Convert stays off: no job could be made.
        QCOMPARE(errors.texts, QStringList{TestUtil::mainText("msgNoFormats").arg(m_profile)});
        QVERIFY(!TestUtil::action("convertAction")->isEnabled());
        QCOMPARE(TestUtil::box("formatCombo")->count(), 0);
        QCOMPARE(TestUtil::settingsPanel()->currentFormat(), QString());
        QCOMPARE(TestUtil::settingsPanel()->currentExtension(), QString());
        // With no profile applied, none of the eight boxes holds any item.
        for (const char *name : BoxNames)
            QCOMPARE(box(name)->count(), 0);
        // The aspect box does not depend on profiles and still shows "auto".
        QCOMPARE(TestUtil::box("aspectCombo")->currentText(), QStringLiteral("auto"));
    }

    // The shipped set: every profile lists and applies, every pick-only box
    // shows a value, and the expected formats are all there.
    void shippedProfiles()
    {
        // makeFolder is not used here, so the profiles that makeProgramDir put in the folder stay.
        delete m_tmp;
        m_tmp = new QTemporaryDir;
        m_dir = TestUtil::makeProgramDir(*m_tmp, false);
        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(m_dir);
        QCOMPARE(errors.texts.join(QLatin1String(" | ")), QString());
        // The preferred default format is shown on a first run.
        QCOMPARE(TestUtil::box("formatCombo")->currentText(), QStringLiteral("MP4 - H.264 video, AAC audio (*.mp4)"));
        const int count = int(entries().size());
        QVERIFY2(count >= 20, qPrintable(QString::number(count)));

        QSet<QString> extensions, audioOnly;
        for (int i = 0; i < count; ++i) {
            // Choosing each entry loads its file, and any failure would reach errors.
            choose(i);
            QCOMPARE(errors.texts.join(QLatin1String(" | ")), QString());
            const Profile *p = &TestUtil::settingsPanel()->profile();
            const QString name = entries().at(i);
            // The entry text is built as name, then "(*.", the extension and ")", e.g.
            // "AVI(*.avi)".
            QCOMPARE(name, p->name + QStringLiteral("(*.") + p->extension + QLatin1Char(')'));
            QCOMPARE(TestUtil::settingsPanel()->currentExtension(), p->extension);
            QVERIFY2(!TestUtil::settingsPanel()->currentFormat().isEmpty(), qPrintable(name));
            extensions.insert(p->extension);
            // Extensions of profiles without video are kept apart for the audio check below.
            if (!p->hasVideo)
                audioOnly.insert(p->extension);
            // Each default is one of its box's values, so the box shows it
            // selected rather than as loose text.
            for (const char *boxName : BoxNames)
                QVERIFY2(box(boxName)->currentIndex() >= 0, qPrintable(name + QLatin1Char(' ') + QLatin1String(boxName)));
        }
        // Video and audio profiles are both collected in extensions, so this checks only that the
        // listed containers exist.
        for (const char *ext : {"avi", "mp4", "mov", "mkv", "webm", "flv", "3gp", "3g2", "wmv", "asf", "mpg", "ogv"})
            QVERIFY2(extensions.contains(QLatin1String(ext)), ext);
        for (const char *ext : {"mp3", "m4a", "wav", "flac", "ogg", "ac3", "mp2"})
            QVERIFY2(audioOnly.contains(QLatin1String(ext)), ext);
    }
};

ZENDREL_TEST_MAIN(tst_FormatList)
#include "tst_formatlist.moc"
