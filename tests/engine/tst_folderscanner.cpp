// The folder walk over real temporary trees: the wildcard match, what a walk
// finds and in which order, places that cannot be listed, and a large tree
// walked a slice at a time from the event loop.
#include "TestFiles.h"

#include "engine/media/FolderScanner.h"
#include "engine/queue/JobQueue.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the list by value and sorts the copy. It is used where the test does not check order.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Everything one asynchronous walk reports.
struct Walk
{
    // One entry per found emission. finished counts emissions, so a second finish shows up as 2.
    QList<QStringList> batches;
    int finished = 0;
    // All batches joined in arrival order.
    QStringList paths() const
    {
        QStringList all;
        for (const QStringList &b : batches)
            all += b;
        return all;
    }
};

// The walk runs from the event loop, so QTRY spins events for up to 30 s until finished comes. The
// scanner and its connections end when the function returns.
void walkAsync(const QString &folder, bool recursive, const QString &pattern, Walk &walk)
{
    FolderScanner scanner;
    QObject::connect(&scanner, &FolderScanner::found, [&](const QStringList &p) { walk.batches << p; });
    QObject::connect(&scanner, &FolderScanner::finished, [&] { ++walk.finished; });
    scanner.start(folder, recursive, pattern);
    QTRY_VERIFY_WITH_TIMEOUT(walk.finished > 0, 30000);
    // Once finished is emitted, the scanner no longer reports itself as running.
    QVERIFY(!scanner.isRunning());
}

} // namespace

// A tree with names that are not UTF-8, parents first.
const QByteArray UndecodableFolders[] = {"/ok", "/dir\xfd", "/dir\xfd/sub", "/.hidden\xfc"};
// Paths relative to the "undecodable" folder. They are created and removed with raw system calls
// on the bytes, because Qt cannot name them.
const QByteArray UndecodableFiles[] = {"/ok/a.avi",      "/ok/deep\xfb.mp4",         "/bad\xff.avi",
                                       "/notes\xfe.txt", "/dir\xfd/in.avi",          "/dir\xfd/sub/deeper.mkv",
                                       "/.hidden\xfc/x.avi"};

class TestFolderScanner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;
    QString root; // the generated tree
    // The descriptor returned by makeWalkTree. It stays open through all tests and is closed in
    // cleanupTestCase.
    int m_pipeWriter = -1;

    // Paths relative to the tree (or another folder), for short tables.
    QStringList relative(const QStringList &l, const QString &folder = {}) const
    {
        // Defaults to the tree. A path not under the folder plus "/" is left whole, so a stray
        // path shows in full when a comparison fails.
        const QString from = folder.isEmpty() ? root : folder;
        QStringList r;
        for (const QString &p : l)
            r << (p.startsWith(from + QLatin1Char('/')) ? p.mid(from.size() + 1) : p);
        return r;
    }
    // A folder's entries are walked where the folder is met: they form one block.
    static void checkBlock(const QStringList &rows, const QString &prefix)
    {
        // The matching rows form one unbroken run only when last - first + 1 equals count. Matches
        // at 2, 3 and 5 give 4, not 3, and fail.
        int first = -1, last = -1, count = 0;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).startsWith(prefix)) {
                if (first < 0)
                    first = i;
                last = i;
                ++count;
            }
        }
        QVERIFY2(count == 0 || last - first + 1 == count, qPrintable(prefix + " is not walked depth first"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        root = m_files.path() + QStringLiteral("/tree");
        // Builds the tree that the walk tables describe.
        m_pipeWriter = TestUtil::makeWalkTree(root);
        QVERIFY(m_pipeWriter >= 0);
    }
    void cleanupTestCase()
    {
        if (m_pipeWriter >= 0)
            ::close(m_pipeWriter);
        // Qt's own removal cannot see names that are not UTF-8.
        const QByteArray top = QFile::encodeName(m_files.path() + "/undecodable");
        // Files go first, then folders in reverse table order, deepest first, because rmdir
        // removes only empty folders.
        for (const QByteArray &entry : UndecodableFiles)
            ::unlink(top + entry);
        for (auto folder = std::rbegin(UndecodableFolders); folder != std::rend(UndecodableFolders); ++folder)
            ::rmdir(top + *folder);
    }

    void wildcard_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // "*.*" matches any name, even one without a dot or one that starts with a dot.
        QTest::newRow("*.* takes a name without a dot") << "*.*" << "noext" << true;
        QTest::newRow("*.* takes a hidden name") << "*.*" << ".hidden" << true;
        QTest::newRow("extension") << "*.avi" << "a.avi" << true;
        // Case is ignored, also for letters outside A to Z.
        QTest::newRow("letter case ignored") << "*.avi" << "UP.AVI" << true;
        QTest::newRow("letter case ignored beyond A-Z") << "*.vidéo" << "X.VIDÉO" << true;
        QTest::newRow("longer extension") << "*.avi" << "a.avi2" << false;
        QTest::newRow("extension inside the name") << "*.avi" << "a.avi.txt" << false;
        // A "?" inside the pattern needs exactly one character; at the end it matches none or one.
        QTest::newRow("? is one character") << "*.m?3" << "h.mp3" << true;
        QTest::newRow("? is not none inside") << "*.m?3" << "h.m3" << false;
        QTest::newRow("final ? may be none") << "*.mp?" << "h.mp" << true;
        QTest::newRow("final ? may be one") << "*.mp?" << "h.mp4" << true;
        QTest::newRow("final ? is not two") << "*.mp?" << "h.mp44" << false;
        // A trailing ".*" may match nothing, dot included, but if the dot is there it must be a
        // dot.
        QTest::newRow("final .* may be missing") << "clip.*" << "clip" << true;
        QTest::newRow("final .* takes any extension") << "clip.*" << "clip.tar.gz" << true;
        QTest::newRow("final .* needs the dot") << "clip.*" << "clipper" << false;
        // Regular-expression signs and brackets are matched literally.
        QTest::newRow("regular expression signs are plain") << "a+b(1).*" << "a+b(1).avi" << true;
        QTest::newRow("regular expression signs do not match others") << "a+b.*" << "aab.avi" << false;
        QTest::newRow("brackets are plain") << "[ab].avi" << "[ab].avi" << true;
        // "*" also spans a line feed.
        QTest::newRow("line break in a name") << "*.avi" << "a\nb.avi" << true;
    }
    void wildcard()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        // wildcard gives a regular expression that is matched against the bare name.
        QCOMPARE(FolderScanner::wildcard(pattern).match(name).hasMatch(), matches);
    }

    void walk_data()
    {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("queued"); // what the queue takes of it
        // Without recursion every matching entry is listed, folders and other non-files included.
        const QStringList topFound{"a.avi",       "UP.AVI", "b.txt",     "noext",        "h.mp3",    "sub",
                                   "clips.avi",   ".hidden", "with blanks", "empty",      "alias.avi", "sublink",
                                   "loop",        "dangling.avi", "plainfile"};
        // What the queue keeps of topFound.
        const QStringList topQueued{"a.avi", "UP.AVI", "h.mp3", "clips.avi", "alias.avi", "dangling.avi"};
        // Links and hidden folders are not entered but found like files.
        const QStringList allFound{"a.avi",        "UP.AVI",      "b.txt",           "noext",
                                   "h.mp3",        "sub/d.mp4",   "sub/deeper/e.avi", "sub/deeper/notes.txt",
                                   "sub/f.mkv",    "sub/pipe",    "clips.avi/g.avi", ".hidden",
                                   "with blanks/vidéo ñandú.avi", "alias.avi", "sublink", "loop/again",
                                   "dangling.avi", "plainfile"};
        const QStringList allQueued{"a.avi",     "UP.AVI",          "h.mp3",
                                    "sub/d.mp4", "sub/deeper/e.avi", "sub/f.mkv",
                                    "clips.avi/g.avi", "with blanks/vidéo ñandú.avi", "alias.avi",
                                    "dangling.avi"};
        QTest::newRow("*.* without sub-folders") << false << "*.*" << topFound << topQueued;
        QTest::newRow("*.* with sub-folders") << true << "*.*" << allFound << allQueued;
        // The pattern filters folders as well: only "clips.avi" is entered.
        const QStringList aviRecursive{"a.avi", "UP.AVI", "clips.avi/g.avi", "alias.avi", "dangling.avi"};
        QTest::newRow("avi with sub-folders") << true << "*.avi" << aviRecursive << aviRecursive;
        // Without recursion, the matching folder clips.avi is listed as an entry.
        const QStringList aviTop{"a.avi", "UP.AVI", "clips.avi", "alias.avi", "dangling.avi"};
        QTest::newRow("avi without sub-folders") << false << "*.avi" << aviTop << aviTop;
        QTest::newRow("wildcards") << false << "*.m?3" << QStringList{"h.mp3"} << QStringList{"h.mp3"};
        // sub does not match "*.txt" and is not entered, so sub/deeper/notes.txt is not found; the
        // queue keeps none of the result.
        QTest::newRow("unsupported") << true << "*.txt" << QStringList{"b.txt"} << QStringList{};
        QTest::newRow("no match") << true << "*.zzz" << QStringList{} << QStringList{};
    }
    void walk()
    {
        QFETCH(bool, recursive);
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        QFETCH(QStringList, queued);

        // The synchronous walk, whose result is the reference for the asynchronous one.
        const QStringList paths = FolderScanner::scan(root, recursive, pattern);
        QCOMPARE(sorted(relative(paths)), sorted(found));
        for (const QString &p : paths)
            QVERIFY2(p.startsWith(root + QLatin1Char('/')), qPrintable(p));
        // A folder's entries must form one contiguous block, both for a folder and for its
        // subfolder.
        checkBlock(paths, root + "/sub/");
        checkBlock(paths, root + "/sub/deeper/");

        // The walk from the event loop finds the same, in the same order.
        Walk walk;
        walkAsync(root, recursive, pattern, walk);
        QCOMPARE(walk.paths(), paths);
        QCOMPARE(walk.finished, 1);

        // The queue takes what it supports, each once.
        JobQueue queue;
        // Every path is added twice; comparing against queued, which has no repeats, shows that
        // duplicates are dropped.
        for (int pass = 0; pass < 2; ++pass)
            for (const QString &p : paths)
                queue.addFile(p);
        QStringList rows;
        for (int i = 0; i < queue.count(); ++i)
            rows << queue.at(i).inputPath;
        QCOMPARE(sorted(relative(rows)), sorted(queued));
    }

    void unlistablePlaces_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("missing") << m_files.path() + "/missing";
        QTest::newRow("a file") << root + "/plainfile";
        QTest::newRow("under a file") << root + "/plainfile/x";
        QTest::newRow("program resources") << ":/";
        QTest::newRow("relative") << "tree";
        QTest::newRow("empty") << "";
    }
    void unlistablePlaces()
    {
        QFETCH(QString, place);
        // A relative listing would find the tree from the working folder.
        const QString old = QDir::currentPath();
        // The temporary folder holds "tree", so a relative place resolved against the working
        // folder would find files.
        QDir::setCurrent(m_files.path());
        const QStringList paths = FolderScanner::scan(place, true, QStringLiteral("*.*"));
        Walk walk;
        walkAsync(place, true, QStringLiteral("*.*"), walk);
        // Restored before any comparison, so a failing check does not leave the working folder
        // changed.
        QDir::setCurrent(old);
        QCOMPARE(paths, QStringList{});
        QVERIFY(walk.batches.isEmpty());
        // An unlistable place still emits finished once, with no batch.
        QCOMPARE(walk.finished, 1);
    }

    // Files whose names on disk (or their folders' names) are not valid
    // UTF-8 (Qt's listing passes over them) are reported, never dropped
    // unsaid; such folders are walked as any other (hidden ones never).
    void undecodableNamesAreReported_data()
    {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("undecodable"); // relative, U+FFFD for each bad byte
        // Bad bytes show up in reported paths as replacement characters.
        const QString bad = QString(QChar::ReplacementCharacter);
        // The hidden folder is neither entered nor reported. The other undecodable folder is
        // walked, and its files are reported as undecodable.
        QTest::newRow("all, with sub-folders")
            << true << "*" << QStringList{"ok/a.avi"}
            << QStringList{"bad" + bad + ".avi", "dir" + bad + "/in.avi", "dir" + bad + "/sub/deeper.mkv",
                           "notes" + bad + ".txt", "ok/deep" + bad + ".mp4"};
        // Without recursion, only undecodable files at the top are reported; "ok" is found as an
        // entry.
        QTest::newRow("all, without sub-folders") << false << "*" << QStringList{"ok"}
                                                  << QStringList{"bad" + bad + ".avi", "notes" + bad + ".txt"};
        // The pattern also filters folders, and no folder name matches, so only the top
        // undecodable .avi file is reported.
        QTest::newRow("*.avi") << true << "*.avi" << QStringList{} << QStringList{"bad" + bad + ".avi"};
    }
    void undecodableNamesAreReported()
    {
        QFETCH(bool, recursive);
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        QFETCH(QStringList, undecodable);
        const QString top = m_files.path() + "/undecodable";
        const QByteArray raw = QFile::encodeName(top);
        // The tree is built on the first data row and reused by the later rows; EEXIST is accepted
        // for folders.
        if (!QFileInfo::exists(top)) {
            QVERIFY(QDir().mkpath(top));
            for (const QByteArray &folder : UndecodableFolders)
                QVERIFY(::mkdir(raw + folder, 0755) == 0 || errno == EEXIST);
            for (const QByteArray &file : UndecodableFiles) {
                const int fd = ::open(raw + file, O_WRONLY | O_CREAT, 0644);
                QVERIFY(fd >= 0);
                ::close(fd);
            }
        }
        QStringList reported;
        const QStringList paths = FolderScanner::scan(top, recursive, pattern, &reported);
        // Found paths are compared in walk order; reported paths are compared sorted.
        QCOMPARE(relative(paths, top), found);
        QCOMPARE(sorted(relative(reported, top)), undecodable);

        // The walk from the event loop reports the same.
        FolderScanner scanner;
        QStringList reportedAsync;
        int finished = 0;
        // Batches are appended, and the result must equal the synchronous report in the same
        // order.
        connect(&scanner, &FolderScanner::undecodableFound, this, [&](const QStringList &p) { reportedAsync += p; });
        connect(&scanner, &FolderScanner::finished, this, [&] { ++finished; });
        scanner.start(top, recursive, pattern);
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 30000);
        QCOMPARE(reportedAsync, reported);
    }

    // A path handed over whose name was not UTF-8 (it came with replacement
    // characters) is reported as such, not as a file.
    void givenNamesThatWereNotUtf8()
    {
        const QString file = root + QStringLiteral("/a.avi");
        QVERIFY(QFileInfo(file).isFile());
        // U+FFFD in a given path marks a name that was not valid UTF-8.
        const QString unnamed = root + QStringLiteral("/b\uFFFD.avi");
        FolderScanner scanner;
        QStringList found, undecodable;
        int finished = 0;
        connect(&scanner, &FolderScanner::found, this, [&](const QStringList &p) { found += p; });
        connect(&scanner, &FolderScanner::undecodableFound, this, [&](const QStringList &p) { undecodable += p; });
        connect(&scanner, &FolderScanner::finished, this, [&] { ++finished; });
        // Paths are taken directly instead of walking a folder. The file goes to found, and the
        // unnamed path goes to undecodableFound.
        scanner.addPaths({unnamed, file});
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 30000);
        QCOMPARE(found, QStringList{file});
        QCOMPARE(undecodable, QStringList{unnamed});
    }

    // Entry paths are the folder as given, a separator and the entry name.
    void joinsFolderAsGiven()
    {
        // The folder text is kept as given, so its trailing slash leads to "//" in the path.
        QCOMPARE(FolderScanner::scan(root + "/sub/", false, "*.mp4"), QStringList{root + "/sub//d.mp4"});
    }

    void keepsLongPaths()
    {
        // Five nested folders whose names are 220 letters each make the path longer than 1000
        // characters.
        QString deep = m_files.path() + "/long";
        for (int i = 0; i < 5; ++i)
            deep += QLatin1Char('/') + QString(220, QChar(0x61 + i));
        TestUtil::writeFile(deep + "/clip one.avi", "x");
        QVERIFY(deep.size() > 1000);
        QCOMPARE(FolderScanner::scan(m_files.path() + "/long", true, "*.*"), QStringList{deep + "/clip one.avi"});
    }

    // A new walk drops the one going on; a cancelled walk reports no more.
    void restartAndCancel()
    {
        FolderScanner scanner;
        Walk walk;
        connect(&scanner, &FolderScanner::found, this, [&](const QStringList &p) { walk.batches << p; });
        connect(&scanner, &FolderScanner::finished, this, [&] { ++walk.finished; });
        scanner.start(root, true, QStringLiteral("*.*"));
        // The second start drops the first walk, so finished comes once, with only f.mkv.
        scanner.start(root + "/sub", false, QStringLiteral("*.mkv"));
        QTRY_COMPARE(walk.finished, 1);
        QCOMPARE(walk.paths(), QStringList{root + "/sub/f.mkv"});

        scanner.start(root, true, QStringLiteral("*.*"));
        QVERIFY(scanner.isRunning());
        // cancel takes effect at once: isRunning is already false on the next line.
        scanner.cancel();
        QVERIFY(!scanner.isRunning());
        // A cancelled walk still emits finished, and the restarted walk added no batch before it.
        QTRY_COMPARE(walk.finished, 2);
        QCOMPARE(walk.batches.size(), 1);
    }

    // A large tree comes in slices: the walk starts from the event loop,
    // other events are served between slices, and together the slices are
    // the whole walk.
    void largeTreeInSlices()
    {
        QTemporaryDir big;
        // 40 folders of 50 files each, 2000 paths in all.
        for (int f = 0; f < 40; ++f)
            for (int i = 0; i < 50; ++i)
                TestUtil::writeFile(big.filePath(QStringLiteral("folder %1/clip %2.avi").arg(f).arg(i)), QByteArray());
        const QStringList all = FolderScanner::scan(big.path(), true, QStringLiteral("*.*"));
        QCOMPARE(all.size(), 2000);

        FolderScanner scanner;
        QList<int> ticksAtBatch; // timer ticks seen when each slice came
        int ticks = 0;
        QTimer ticker;
        // A zero interval fires on each pass of the event loop, so ticks counts passes.
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        QStringList paths;
        bool finished = false;
        qsizetype maxBatch = 0;
        connect(&scanner, &FolderScanner::found, this, [&](const QStringList &p) {
            paths += p;
            // The tick count when each slice arrives; it must rise strictly from one slice to the
            // next.
            ticksAtBatch << ticks;
            maxBatch = qMax(maxBatch, p.size());
        });
        connect(&scanner, &FolderScanner::finished, this, [&] { finished = true; });
        ticker.start();
        scanner.start(big.path(), true, QStringLiteral("*.*"));
        // start only schedules the walk; nothing is found until events are processed.
        QVERIFY(paths.isEmpty()); // nothing before the event loop runs
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        ticker.stop();

        QCOMPARE(paths, all);
        // No slice holds more than a quarter (500 paths), so there are at least four slices.
        QVERIFY2(maxBatch <= all.size() / 4, qPrintable(QStringLiteral("a slice of %1 paths").arg(maxBatch)));
        for (int i = 1; i < ticksAtBatch.size(); ++i)
            QVERIFY2(ticksAtBatch.at(i) > ticksAtBatch.at(i - 1), "no event served between two slices");
    }
};

QTEST_GUILESS_MAIN(TestFolderScanner)
#include "tst_folderscanner.moc"
