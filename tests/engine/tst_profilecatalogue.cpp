// The output formats on offer: which files of a profile folder are listed,
// in which order, with which titles, and what a broken one does to the list.
#include "TestFiles.h"

#include "engine/Errors.h"
#include "engine/ProfileCatalogue.h"
#include "engine/ProfileCipher.h"
#include "engine/SettingChoices.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>

namespace {

// A profile line: name, extension, format and the eight triples in box order.
QByteArray profileLine(const QByteArray &name, const QByteArray &ext, const QByteArray &format)
{
    const QList<QByteArray> triples = {"mpeg4|mpeg4;msmpeg4|0", "-1|-1;400;800|1", "25|15;25;30|1",
                                       "-1|-1;320x240|1",       "libmp3lame|libmp3lame;ac3|1", "128|96;128|1",
                                       "44100|-1;44100|1",      "2|1;2|1"};
    QList<QByteArray> f = {name, "remark", ext, format};
    f += triples.mid(0, 4);
    f.append("1");
    f += triples.mid(4, 4);
    f.append("0");
    return f.join("[KESTRUN]");
}

// The order in which the folder lists its entries (POSIX readdir), .pf
// files only: the order the catalogue must follow.
QStringList listingOrder(const QString &folder)
{
    QStringList paths;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return paths;
    while (dirent *e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        const QString path = folder + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1String(".pf"), Qt::CaseInsensitive) && !QFileInfo(path).isDir())
            paths.append(path);
    }
    ::closedir(dir);
    return paths;
}

QStringList entryPaths(const ProfileCatalogue &catalogue)
{
    QStringList paths;
    for (const ProfileCatalogue::Entry &e : catalogue.entries())
        paths << e.path;
    return paths;
}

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
    const QString folder = tmp.filePath(QStringLiteral("profile"));
    QDir().mkpath(folder);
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
    // folders named *.pf and other files are left out.
    void listing()
    {
        QTemporaryDir tmp;
        const QString folder =
            makeFolder(tmp, {{"plain.pf", profileLine("Vid\xc3\xa9o", "avi", "avi")},
                             {"ciphered.pf", ProfileCipher::encipher(profileLine("MP4 H.264 ", "mp4", "mp4")) + "\r\n"},
                             {".hidden.pf", profileLine("Hidden", "mkv", "matroska")},
                             {"UPPER.PF", profileLine("Upper", "mov", "mov")},
                             {"notes.txt", "not a profile"},
                             {"other.pfx", "not a profile"},
                             {"pf", "not a profile"}});
        QVERIFY(QDir(folder).mkdir(QStringLiteral("folder.pf")));
        const QStringList order = listingOrder(folder);
        QCOMPARE(order.size(), 4);

        ProfileCatalogue catalogue;
        catalogue.load(folder);
        QCOMPARE(catalogue.count(), 4);
        QCOMPARE(entryPaths(catalogue), order);
        QStringList expected;
        for (const QString &path : order) {
            Profile p;
            p.loadFromFile(path);
            expected << p.name + QStringLiteral("(*.") + p.extension + QLatin1Char(')');
        }
        QCOMPARE(titles(catalogue), expected);
        const QSet<QString> shown(expected.begin(), expected.end());
        QCOMPARE(shown, (QSet<QString>{"Vid\u00e9o(*.avi)", "MP4 H.264 (*.mp4)", "Hidden(*.mkv)", "Upper(*.mov)"}));
        for (const ProfileCatalogue::Entry &e : catalogue.entries())
            QCOMPARE(e.title, ProfileCatalogue::title(e.profile));
        const int hidden = order.indexOf(folder + QStringLiteral("/.hidden.pf"));
        QCOMPARE(catalogue.entries().at(hidden).profile.formatName, QStringLiteral("matroska"));
    }

    // Two files may give the same title; each entry keeps its own file.
    void sameNameTwice()
    {
        QTemporaryDir tmp;
        const QString folder = makeFolder(
            tmp, {{"one.pf", profileLine("Same", "avi", "first")}, {"two.pf", profileLine("Same", "avi", "second")}});
        ProfileCatalogue catalogue;
        catalogue.load(folder);
        QCOMPARE(titles(catalogue), (QStringList{"Same(*.avi)", "Same(*.avi)"}));
        for (const ProfileCatalogue::Entry &e : catalogue.entries())
            QCOMPARE(e.profile.formatName,
                     e.path.endsWith(QLatin1String("one.pf")) ? QStringLiteral("first") : QStringLiteral("second"));
    }

    // A file that fails ends the listing: the entries before it stay and
    // its error comes out.
    void failureEndsListing_data()
    {
        QTest::addColumn<int>("brokenAt");
        QTest::newRow("first") << 0;
        QTest::newRow("third") << 2;
        QTest::newRow("last") << 4;
    }
    void failureEndsListing()
    {
        QFETCH(int, brokenAt);
        QTemporaryDir tmp;
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 5; ++i)
            files.insert(QStringLiteral("p%1.pf").arg(i), profileLine("P" + QByteArray::number(i), "avi", "avi"));
        const QString folder = makeFolder(tmp, files);
        const QStringList order = listingOrder(folder);
        // Rewriting a file in place keeps the listing order.
        TestUtil::writeFile(order[brokenAt], "a[KESTRUN]b[KESTRUN]c");

        ProfileCatalogue catalogue;
        try {
            catalogue.load(folder);
            QFAIL("no error");
        } catch (const ZError &e) {
            QCOMPARE(e.message(), QStringLiteral("List index out of bounds (3)"));
        }
        QCOMPARE(entryPaths(catalogue), order.mid(0, brokenAt));
    }

    void emptyFolder_data()
    {
        QTest::addColumn<bool>("removeFolder");
        QTest::newRow("empty folder") << false;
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
        TestUtil::writeFile(folder + QStringLiteral("/readme.txt"), "no profiles here");
        if (removeFolder)
            QVERIFY(QDir(folder).removeRecursively());
        catalogue.load(folder);
        QVERIFY(catalogue.isEmpty());
        QCOMPARE(catalogue.count(), 0);
    }

    // The shipped set: every profile lists, every box of each shows one of
    // its own values at the start, and the expected formats are all there.
    void shippedProfiles()
    {
        ProfileCatalogue catalogue;
        catalogue.load(TestUtil::programDir() + QStringLiteral("/profile"));
        QVERIFY2(catalogue.count() >= 20, qPrintable(QString::number(catalogue.count())));

        QSet<QString> extensions, audioOnly;
        for (const ProfileCatalogue::Entry &e : catalogue.entries()) {
            const Profile &p = e.profile;
            QCOMPARE(e.title, p.name + QStringLiteral("(*.") + p.extension + QLatin1Char(')'));
            QVERIFY2(!p.formatName.isEmpty(), qPrintable(e.title));
            extensions.insert(p.extension);
            if (!p.hasVideo)
                audioOnly.insert(p.extension);
            const SettingTriple Profile::*boxes[] = {&Profile::videoCodec,   &Profile::videoBitrate, &Profile::frameRate,
                                                     &Profile::videoSize,    &Profile::audioCodec,   &Profile::audioBitrate,
                                                     &Profile::sampleRate,   &Profile::channels};
            for (const auto box : boxes) {
                const SettingChoices c = SettingChoices::fromTriple(p.*box);
                QVERIFY2(c.items.contains(c.initialText(false)), qPrintable(e.title + QLatin1Char(' ') + c.defaultValue));
            }
        }
        for (const char *ext : {"avi", "mp4", "mov", "mkv", "webm", "flv", "3gp", "3g2", "wmv", "asf", "mpg", "ogv"})
            QVERIFY2(extensions.contains(QLatin1String(ext)), ext);
        for (const char *ext : {"mp3", "m4a", "wav", "flac", "ogg", "ac3", "mp2"})
            QVERIFY2(audioOnly.contains(QLatin1String(ext)), ext);
    }
};

QTEST_GUILESS_MAIN(TestProfileCatalogue)
#include "tst_profilecatalogue.moc"
