// The output formats on offer: which files of a profile folder are listed,
// in which order, with which titles, and what a broken one does to the list.
#include "TestFiles.h"

#include "engine/program/Errors.h"
#include "engine/profiles/ProfileCatalogue.h"
#include "engine/profiles/ProfileCipher.h"
#include "engine/profiles/SettingChoices.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>


using TestUtil::profileLine;

namespace {

QStringList entryPaths(const ProfileCatalogue &catalogue)
{
    QStringList paths;
    for (const ProfileCatalogue::Entry &e : catalogue.entries())
        paths << e.path;
    return paths;
}

// Flattens the entries to their titles in listing order, so a single QCOMPARE checks at once which
// files were listed and how they were sorted.
QStringList titles(const ProfileCatalogue &catalogue)
{
    QStringList t;
    for (const ProfileCatalogue::Entry &e : catalogue.entries())
        t << e.title;
    return t;
}

// A folder holding the given files.
QString makeFolder(const QTemporaryDir &tmp, const QMap<QString, QByteArray> &files)
{
    // Every call uses a folder named "profile" inside its own QTemporaryDir, so two temporary
    // folders give two distinct "profile" folders with the same leaf name, and each goes away with
    // its QTemporaryDir.
    const QString folder = tmp.filePath(QStringLiteral("profile"));
    QDir().mkpath(folder);
    // Each key is a file name relative to the folder and each value the file's exact bytes, so an
    // empty QByteArray gives an empty file.
    for (auto it = files.begin(); it != files.end(); ++it)
        TestUtil::writeFile(folder + QLatin1Char('/') + it.key(), it.value());
    return folder;
}

} // namespace

class TestProfileCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Plain and enciphered files, hidden ones and any letter case of ".pf";
    // folders named *.pf and other files are left out. The list is grouped
    // (video, audio, devices) and sorted by title within a group.
    void listing()
    {
        QTemporaryDir tmp;
        const QString folder =
            makeFolder(tmp, {{"plain.pf", profileLine("Vid\xc3\xa9o", "avi", "avi")},
                             {"ciphered.pf", ProfileCipher::encipher(profileLine("MP4 H.264 ", "mp4", "mp4")) + "\r\n"},
                             {".hidden.pf", profileLine("Hidden", "mkv", "matroska")},
                             {"UPPER.PF", profileLine("Upper", "mov", "mov")},
                             {"phone.pf", profileLine("Phone", "3gp", "3gp")},
                             {"sound.pf", profileLine("Sound", "mp3", "mp3", {}, "0")},
                             {"notes.txt", "not a profile"},
                             {"other.pfx", "not a profile"},
                             {"pf", "not a profile"}});
        // A folder whose name ends in ".pf" matches the pattern by name alone and must still be
        // left out.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("folder.pf")));
        // Six of the nine names qualify: plain, ciphered, phone and sound, plus .hidden.pf and
        // UPPER.PF. TestUtil's listing must agree on six before the catalogue itself is judged.
        QCOMPARE(TestUtil::profileListingOrder(folder).size(), 6);

        ProfileCatalogue catalogue;
        catalogue.load(folder);
        // The enciphered file ends in "\r\n" and must still read without a problem.
        QVERIFY(catalogue.problems().isEmpty());
        // Expected order: the four video titles sorted, with "MP4 H.264 " keeping its trailing
        // blank before "(*.mp4)". Then "Sound", whose extra "0" argument puts it in Audio, and
        // last "Phone" (3gp) in Devices. A title is the name followed directly by "(*.ext)".
        QCOMPARE(titles(catalogue), (QStringList{"Hidden(*.mkv)", "MP4 H.264 (*.mp4)", "Upper(*.mov)",
                                                 "Vid\u00e9o(*.avi)", "Sound(*.mp3)", "Phone(*.3gp)"}));
        QList<ProfileCatalogue::Group> groups;
        for (const ProfileCatalogue::Entry &e : catalogue.entries()) {
            // Each stored title must equal what the static title() builds from the entry's own
            // profile.
            QCOMPARE(e.title, ProfileCatalogue::title(e.profile));
            groups << e.group;
        }
        using G = ProfileCatalogue::Group;
        QCOMPARE(groups, (QList<G>{G::Video, G::Video, G::Video, G::Video, G::Audio, G::Devices}));
        // The first entry is the hidden file. Its path is the full file path, its formatName is
        // the third profileLine argument, and its key is the file name without ".pf", with the
        // leading dot kept.
        QCOMPARE(catalogue.entries().at(0).path, folder + QStringLiteral("/.hidden.pf"));
        QCOMPARE(catalogue.entries().at(0).profile.formatName, QStringLiteral("matroska"));
        QCOMPARE(catalogue.entries().at(0).key, QStringLiteral(".hidden"));
    }

    // Two files may give the same title; each entry keeps its own file.
    void sameNameTwice()
    {
        QTemporaryDir tmp;
        const QString folder = makeFolder(
            tmp, {{"one.pf", profileLine("Same", "avi", "first")}, {"two.pf", profileLine("Same", "avi", "second")}});
        ProfileCatalogue catalogue;
        catalogue.load(folder);
        // Equal titles are not merged: both entries stay in the list.
        QCOMPARE(titles(catalogue), (QStringList{"Same(*.avi)", "Same(*.avi)"}));
        // Each entry's formatName must match its own file, so nothing is swapped between entries
        // that share a title.
        for (const ProfileCatalogue::Entry &e : catalogue.entries())
            QCOMPARE(e.profile.formatName,
                     e.path.endsWith(QLatin1String("one.pf")) ? QStringLiteral("first") : QStringLiteral("second"));
    }

    // A file that does not read hides nothing else: it is left out and named
    // with its reason; every other file is listed.
    void badFilesAreLeftOutAndNamed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Each reason is the end of the problem text the loader reports for that content.
        QTest::newRow("too few fields") << QByteArray("a[KESTRUN]b[KESTRUN]c") << "List index out of bounds (3)";
        QTest::newRow("empty file") << QByteArray() << "Invalid file format";
        QTest::newRow("garbage") << QByteArray("\x01\x02 garbage") << "Invalid Base64 Character";
        // For these two rows the content is only a marker for what to create in place of p2.pf,
        // and no reason text is checked.
        QTest::newRow("a folder") << QByteArray("folder") << "";
        QTest::newRow("a pipe") << QByteArray("fifo") << "";
    }
    void badFilesAreLeftOutAndNamed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        QMap<QString, QByteArray> files;
        // Five good files, p0 to p4. p2 is then replaced by the bad case, so the expected list is
        // the other four in title order.
        for (int i = 0; i < 5; ++i)
            files.insert(QStringLiteral("p%1.pf").arg(i), profileLine("P" + QByteArray::number(i), "avi", "avi"));
        const QString folder = makeFolder(tmp, files);
        const QString bad = folder + QStringLiteral("/p2.pf");
        // The good p2.pf is removed first because mkfifo and mkdir fail on a path that already
        // exists.
        QFile::remove(bad);
        if (content == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0644), 0);
        else if (content == "folder")
            QVERIFY(QDir().mkdir(bad));
        else if (content != "folder")
            TestUtil::writeFile(bad, content);

        ProfileCatalogue catalogue;
        catalogue.load(folder);
        QCOMPARE(titles(catalogue), (QStringList{"P0(*.avi)", "P1(*.avi)", "P3(*.avi)", "P4(*.avi)"}));
        // A folder gives no problem at all, unlike the pipe, which is reported.
        if (content == "folder") {
            // A folder named *.pf is no file at all.
            QVERIFY(catalogue.problems().isEmpty());
            return;
        }
        QCOMPARE(catalogue.problems().size(), 1);
        // A problem reads "path: reason" with the full file path first; the text is printed when
        // the check fails.
        QVERIFY2(catalogue.problems().first().startsWith(bad + QStringLiteral(": ")), qPrintable(catalogue.problems().first()));
        // The pipe row has an empty reason, so only its path prefix is checked.
        if (!reason.isEmpty())
            QVERIFY2(catalogue.problems().first().endsWith(reason), qPrintable(catalogue.problems().first()));
    }

    // The first run starts on MP4 H.264 + AAC when it is offered, else on
    // the first format.
    void defaultFormat()
    {
        QTemporaryDir tmp;
        const QString folder = makeFolder(tmp, {{"avi.pf", profileLine("AVI", "avi", "avi")},
                                                {"mp4_h264_aac.pf", profileLine("MP4", "mp4", "mp4")}});
        ProfileCatalogue catalogue;
        catalogue.load(folder);
        // The default is found by key, the file name without ".pf", not by title: this entry's
        // title is "MP4".
        QCOMPARE(catalogue.entries().at(catalogue.defaultIndex()).key, QStringLiteral("mp4_h264_aac"));
        QFile::remove(folder + QStringLiteral("/mp4_h264_aac.pf"));
        // Reloading the same catalogue after the file is removed also shows that load replaces the
        // earlier entries.
        catalogue.load(folder);
        // Without that key the first entry is the default.
        QCOMPARE(catalogue.defaultIndex(), 0);
        QFile::remove(folder + QStringLiteral("/avi.pf"));
        catalogue.load(folder);
        // With no entries the index is -1, so a caller must check it before passing it to at().
        QCOMPARE(catalogue.defaultIndex(), -1);
    }

    // A later folder (the user's) adds formats and replaces shipped ones of
    // the same file name.
    void laterFolderOverridesByName()
    {
        QTemporaryDir shipped, user;
        const QString a = makeFolder(shipped, {{"mp4.pf", profileLine("Shipped MP4", "mp4", "mp4")},
                                               {"avi.pf", profileLine("AVI", "avi", "avi")}});
        const QString b = makeFolder(user, {{"mp4.pf", profileLine("My MP4", "mp4", "mp4")},
                                            {"mine.pf", profileLine("Mine", "mkv", "matroska")}});
        ProfileCatalogue catalogue;
        // Folders are applied in the order given. b's mp4.pf replaces a's, so "Shipped MP4"
        // disappears. The result, sorted by title, is AVI, Mine, My MP4.
        catalogue.load(QStringList{a, b});
        QCOMPARE(titles(catalogue), (QStringList{"AVI(*.avi)", "Mine(*.mkv)", "My MP4(*.mp4)"}));
    }

    void emptyFolder_data()
    {
        QTest::addColumn<bool>("removeFolder");
        QTest::newRow("empty folder") << false;
        // A folder that does not exist must give an empty catalogue, just as an empty folder does.
        QTest::newRow("no folder") << true;
    }
    void emptyFolder()
    {
        QFETCH(bool, removeFolder);
        QTemporaryDir tmp;
        const QString folder = makeFolder(tmp, {{"a.pf", profileLine("A", "avi", "avi")}});
        ProfileCatalogue catalogue;
        catalogue.load(folder);
        QCOMPARE(catalogue.count(), 1);

        // A second load starts afresh.
        QVERIFY(QFile::remove(folder + QStringLiteral("/a.pf")));
        // The folder keeps a non-profile file, so "empty" here means that no profile matches.
        TestUtil::writeFile(folder + QStringLiteral("/readme.txt"), "no profiles here");
        if (removeFolder)
            QVERIFY(QDir(folder).removeRecursively());
        // The same catalogue is loaded again, so the entry from the first load must not linger.
        catalogue.load(folder);
        QVERIFY(catalogue.isEmpty());
        QCOMPARE(catalogue.count(), 0);
    }

    // The shipped set: every profile lists, every box of each shows one of
    // its own values at the start, and the expected formats are all there.
    void shippedProfiles()
    {
        ProfileCatalogue catalogue;
        // This reads the profiles installed in the program folder, not a fixture.
        catalogue.load(TestUtil::programDir() + QStringLiteral("/profile"));
        // The check asks for at least 20, and the real count is printed when it fails.
        QVERIFY2(catalogue.count() >= 20, qPrintable(QString::number(catalogue.count())));

        QSet<QString> extensions, audioOnly;
        for (const ProfileCatalogue::Entry &e : catalogue.entries()) {
            const Profile &p = e.profile;
            // The title is the name, then "(*.", the extension and ")", with nothing in between.
            QCOMPARE(e.title, p.name + QStringLiteral("(*.") + p.extension + QLatin1Char(')'));
            QVERIFY2(!p.formatName.isEmpty(), qPrintable(e.title));
            extensions.insert(p.extension);
            // A profile without video marks its extension as audio-only; these are checked apart
            // from the full extension set.
            if (!p.hasVideo)
                audioOnly.insert(p.extension);
            // Pointers to members let one loop treat all eight setting boxes of a profile the same
            // way.
            const SettingTriple Profile::*boxes[] = {&Profile::videoCodec,   &Profile::videoBitrate, &Profile::frameRate,
                                                     &Profile::videoSize,    &Profile::audioCodec,   &Profile::audioBitrate,
                                                     &Profile::sampleRate,   &Profile::channels};
            for (const auto box : boxes) {
                const SettingChoices c = SettingChoices::fromTriple(p.*box);
                // The text a box shows at the start, initialText(false), must be one of its items.
                // The title and defaultValue are printed on failure.
                QVERIFY2(c.items.contains(c.initialText(false)), qPrintable(e.title + QLatin1Char(' ') + c.defaultValue));
            }
        }
        // Each of these extensions must be offered by at least one profile.
        for (const char *ext : {"avi", "mp4", "mov", "mkv", "webm", "flv", "3gp", "3g2", "wmv", "asf", "mpg", "ogv"})
            QVERIFY2(extensions.contains(QLatin1String(ext)), ext);
        // These must each come from a profile that has no video.
        for (const char *ext : {"mp3", "m4a", "wav", "flac", "ogg", "ac3", "mp2"})
            QVERIFY2(audioOnly.contains(QLatin1String(ext)), ext);
    }
};

QTEST_GUILESS_MAIN(TestProfileCatalogue)
#include "tst_profilecatalogue.moc"
