// Which hardware encoders work: the one-frame test encodes, the findings
// kept with the FFmpeg version they belong to, and the formats that are
// offered because of them. The real FFmpeg shows a machine without the
// hardware; a stand-in FFmpeg shows one that has it.
#include "TestFiles.h"

#include "engine/running/HardwareEncoders.h"
#include "engine/profiles/ProfileCatalogue.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList Nvenc{"h264_nvenc", "hevc_nvenc"};
const QStringList Vaapi{"h264_vaapi", "hevc_vaapi"};

// The keys of the shipped formats the catalogue offers for hardware.
QStringList hardwareFormats(const QStringList &working)
{
    // A fresh catalogue for each call, loaded from the shipped profile folder with only the given
    // encoders marked as working, so nothing is left over from an earlier call.
    ProfileCatalogue catalogue;
    catalogue.load(QStringList{TestUtil::programDir() + QStringLiteral("/profile/")}, working);
    QStringList keys;
    // An entry counts as hardware by the default value of its video codec box alone.
    for (const ProfileCatalogue::Entry &entry : catalogue.entries())
        if (HardwareEncoders::isHardware(entry.profile.videoCodec.defaultValue))
            keys << entry.key;
    // Sorted so the comparisons do not depend on the catalogue's own order.
    keys.sort();
    return keys;
}

QStringList calls(const QString &ffmpeg)
{
    return QString::fromUtf8(TestUtil::readFile(ffmpeg + QStringLiteral(".calls"))).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestHardwareEncoders : public QObject
{
    Q_OBJECT

private slots:
    // This machine has no graphics hardware: every test encode fails, the
    // finding is kept, and no hardware format is offered.
    void realFfmpegHidesWhatFails()
    {
        // Either device file means the test encodes could succeed here, and then the expectations
        // below would not hold.
        if (QFileInfo::exists(QStringLiteral("/dev/dri/renderD128")) || QFileInfo::exists(QStringLiteral("/dev/nvidiactl")))
            QSKIP("this machine has graphics hardware");
        QTemporaryDir tmp;
        const QString cache = tmp.filePath(QStringLiteral("hardware.txt"));
        HardwareEncoders hardware(cache, QStringLiteral("ffmpeg"));
        QSignalSpy checked(&hardware, &HardwareEncoders::checked);
        hardware.check();
        // The real test encodes can take long, hence the two-minute wait; the signal must come
        // exactly once.
        QVERIFY(checked.wait(120000));
        QCOMPARE(checked.count(), 1);
        QVERIFY2(hardware.ffmpegVersion().startsWith(QLatin1String("ffmpeg version ")), qPrintable(hardware.ffmpegVersion()));
        QCOMPARE(hardware.working(), QStringList());
        // The cache holds the version line, then one line of working encoders, empty here, so it
        // ends with two newlines.
        QCOMPARE(TestUtil::readFile(cache), hardware.ffmpegVersion().toUtf8() + "\n\n");
        QCOMPARE(hardwareFormats(hardware.working()), QStringList());
    }

    // Shipped formats for each encoder; those of a working one are offered.
    void formatsFollowTheEncoders()
    {
        QCOMPARE(hardwareFormats({}), QStringList());
        QCOMPARE(hardwareFormats(Nvenc), (QStringList{"mp4_h264_nvenc", "mp4_h265_nvenc"}));
        // With every encoder working, the count of hardware formats equals the count of encoders.
        QCOMPARE(hardwareFormats(HardwareEncoders::all()).size(), HardwareEncoders::all().size());
    }

    void check_data()
    {
        QTest::addColumn<QByteArray>("cacheBefore"); // "-": no file
        QTest::addColumn<QString>("version");        // the stand-in's; "-": no FFmpeg at all
        QTest::addColumn<QStringList>("works");
        QTest::addColumn<QString>("hangs");
        QTest::addColumn<QStringList>("workingBefore"); // before the check, from the cache
        QTest::addColumn<QStringList>("working");
        QTest::addColumn<int>("testEncodes");
        QTest::addColumn<QByteArray>("cacheAfter");

        const int all = int(HardwareEncoders::all().size());
        QTest::newRow("first start tries each") << QByteArray("-") << "9.1" << Nvenc << "" << QStringList() << Nvenc
                                                << all << QByteArray("ffmpeg version 9.1\nh264_nvenc hevc_nvenc\n");
        QTest::newRow("same FFmpeg: the finding holds")
            << QByteArray("ffmpeg version 9.1\nh264_nvenc\n") << "9.1" << QStringList() << "" << QStringList{"h264_nvenc"}
            << QStringList{"h264_nvenc"} << 0 << QByteArray("ffmpeg version 9.1\nh264_nvenc\n");
        QTest::newRow("FFmpeg changed: tried again")
            << QByteArray("ffmpeg version 9.0\nh264_nvenc\n") << "9.1" << Vaapi << "" << QStringList{"h264_nvenc"}
            << Vaapi << all << QByteArray("ffmpeg version 9.1\nh264_vaapi hevc_vaapi\n");
        // The second line holds words that name no encoder, so nothing is taken from the file
        // before the check, and it is rewritten afterwards.
        QTest::newRow("damaged file: tried again")
            << QByteArray("ffmpeg version 9.1\nh264_nvenc rm -rf\n") << "9.1" << QStringList() << "" << QStringList()
            << QStringList() << all << QByteArray("ffmpeg version 9.1\n\n");
        QTest::newRow("a test that hangs counts as failed")
            << QByteArray("-") << "9.1" << QStringList{"hevc_nvenc"} << "h264_nvenc" << QStringList()
            << QStringList{"hevc_nvenc"} << all << QByteArray("ffmpeg version 9.1\nhevc_nvenc\n");
        // Without an FFmpeg no test encode runs, nothing works for this session, and the cache
        // keeps its earlier finding untouched.
        QTest::newRow("no FFmpeg: nothing works, the finding is kept")
            << QByteArray("ffmpeg version 9.1\nh264_nvenc\n") << "-" << QStringList() << "" << QStringList{"h264_nvenc"}
            << QStringList() << 0 << QByteArray("ffmpeg version 9.1\nh264_nvenc\n");
    }
    void check()
    {
        QFETCH(QByteArray, cacheBefore);
        QFETCH(QString, version);
        QFETCH(QStringList, works);
        QFETCH(QString, hangs);
        QFETCH(QStringList, workingBefore);
        QFETCH(QStringList, working);
        QFETCH(int, testEncodes);
        QFETCH(QByteArray, cacheAfter);

        QTemporaryDir tmp;
        // The state folder does not exist unless cacheBefore writes the file, yet the first row
        // still expects the cache there after the check.
        const QString cache = tmp.filePath(QStringLiteral("state/hardware.txt"));
        if (cacheBefore != "-")
            TestUtil::writeFile(cache, cacheBefore);
        // With version "-" nothing is written here, so the path names no program at all.
        const QString ffmpeg = tmp.filePath(QStringLiteral("bin/ffmpeg"));
        if (version != QLatin1String("-"))
            TestUtil::writeHardwareFfmpeg(ffmpeg, version, works, hangs);

        HardwareEncoders hardware(cache, ffmpeg);
        // Keeps the hanging row short: the stalled test encode is given up after 1000 ms.
        hardware.setTestTimeout(1000);
        // Read from the cache when constructed, before any version is asked: in the row where
        // FFmpeg changed, the old finding still shows until the check.
        QCOMPARE(hardware.working(), workingBefore);
        // Reading the cache does not count as a check.
        QVERIFY(!hardware.isChecked());
        QSignalSpy checked(&hardware, &HardwareEncoders::checked);
        hardware.check();
        QVERIFY(checked.wait(30000));
        QCOMPARE(checked.count(), 1);
        QVERIFY(hardware.isChecked());
        QCOMPARE(hardware.working(), working);
        QCOMPARE(TestUtil::readFile(cache), cacheAfter);
        if (version != QLatin1String("-")) {
            // The first call is always the version query; each later line is one test encode, so
            // the size minus one counts them, 0 when the cached finding held.
            const QStringList made = calls(ffmpeg);
            QCOMPARE(made.value(0), QStringLiteral("-version"));
            QCOMPARE(made.size() - 1, testEncodes);
            // A test encode writes nothing anywhere.
            for (const QString &call : made.mid(1))
                QVERIFY2(call.endsWith(QLatin1String(" -f null -")), qPrintable(call));
        }
    }
};

QTEST_GUILESS_MAIN(TestHardwareEncoders)
#include "tst_hardwareencoders.moc"
