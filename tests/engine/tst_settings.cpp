// The settings layer: Windows initialisation-file rules over real files,
// and where the files are in a program folder, a read-only one and an
// installed program.
#include "TestFiles.h"

#include "engine/program/EncoderCarrier.h"
#include "engine/program/Errors.h"
#include "engine/program/IniFile.h"
#include "engine/program/Settings.h"

#include <QTest>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// Tests the initialisation-file reader and writer on real files, and where Settings puts each file
// for a given program folder and environment.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void longValueIsCutTo2047Bytes();
    void missingFileReadsDefaults();
    void writeChangesOneKeyAndKeepsTheRest();
    void writeCreatesFileAndSection();
    void valuesCannotBreakLines_data();
    void valuesCannotBreakLines();
    void refusedWriteRaises_data();
    void refusedWriteRaises();
    void settingsAccessorsUseTheirDefaults();
    void languageChoosesTheSet_data();
    void languageChoosesTheSet();

    void foldersFollowTheLayout_data();
    void foldersFollowTheLayout();
    void readOnlyProgramFolderCopyStaysUntouched();
    void xdgFolders_data();
    void xdgFolders();
    void profileFoldersShippedThenUser();
    void cleanup();

private:
    // HOME and the XDG variables point into a fresh folder; cleanup() puts
    // them back. Returns that folder with a trailing "/".
    QString useScratchHome();
    // Makes the folder read-only for everyone until cleanup(), root included.
    void makeReadOnly(const QString &dir);

    // Scratch folder for the single-file Ini tests; it lives for the whole test case.
    QTemporaryDir m_tmp;
    // Fresh scratch home made by useScratchHome(); cleanup() deletes it.
    std::unique_ptr<QTemporaryDir> m_home;
    // Folders made read-only, whose write bit cleanup() gives back.
    QStringList m_readOnly;
    // Each user variable's value before the test; a null value stands for a variable that was not
    // set.
    QList<QPair<QByteArray, QByteArray>> m_savedEnvironment;
};

namespace {

// The variables useScratchHome() changes and cleanup() restores.
const char *const UserVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"};

// Every file and folder below dir, as relative paths.
QStringList treeOf(const QString &dir)
{
    QStringList entries;
    // Hidden entries count too, as the user folders below HOME start with a dot.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(dir).relativeFilePath(it.next());
    // Sorted, so snapshots taken before and after compare regardless of the order the iterator
    // walks in.
    entries.sort();
    return entries;
}

} // namespace

QString TestSettings::useScratchHome()
{
    // Saved only on the first call of a test, so a second call cannot record scratch values as the
    // ones to restore.
    if (m_savedEnvironment.isEmpty()) {
        for (const char *name : UserVariables)
            m_savedEnvironment.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    }
    // Assigning a new folder deletes the previous scratch home, if any.
    m_home = std::make_unique<QTemporaryDir>();
    const QString root = m_home->path() + QLatin1Char('/');
    // The variables name folders that do not exist yet; any that appear afterwards were made by
    // Settings.
    qputenv("HOME", QFile::encodeName(root + "home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "xdg/config"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + "xdg/state"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "xdg/cache"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "xdg/data"));
    return root;
}

void TestSettings::makeReadOnly(const QString &dir)
{
    // Read and search bits for owner, group and others, with no write bit anywhere.
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::ExeOther));
    m_readOnly << dir;
}

void TestSettings::cleanup()
{
    for (const QString &dir : std::as_const(m_readOnly))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_readOnly.clear();
    for (const auto &[name, value] : std::as_const(m_savedEnvironment)) {
        // A null value was recorded for a variable that was unset, so it is unset again rather
        // than set to empty.
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
    m_savedEnvironment.clear();
    // Done after the permissions are restored, as removal cannot delete entries inside a read-only
    // folder.
    m_home.reset();
}

// Each row gives the raw file bytes, the section and key asked for, and the text expected when the
// default is "dflt".
void TestSettings::readString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[setting]\nkey=value\n") << "setting" << "key" << "value";
    // Section and key names match whatever their case.
    QTest::newRow("section case") << QByteArray("[SETTING]\nkey=v\n") << "setting" << "key" << "v";
    QTest::newRow("key case") << QByteArray("[setting]\nKEY=v\n") << "setting" << "Key" << "v";
    // Blanks around the key and the value are dropped; blanks inside the value stay.
    QTest::newRow("blanks dropped") << QByteArray("[s]\n  k  =   a b  \n") << "s" << "k" << "a b";
    // One surrounding pair of matching quotes is removed, and the blanks within it are kept.
    QTest::newRow("double quotes") << QByteArray("[s]\nk=\" a \"\n") << "s" << "k" << " a ";
    QTest::newRow("single quotes") << QByteArray("[s]\nk='x'\n") << "s" << "k" << "x";
    // Only the outer pair goes, so inner quotes survive.
    QTest::newRow("one pair only") << QByteArray("[s]\nk=\"\"x\"\"\n") << "s" << "k" << "\"x\"";
    QTest::newRow("unbalanced quote kept") << QByteArray("[s]\nk=\"x\n") << "s" << "k" << "\"x";
    QTest::newRow("crlf") << QByteArray("[s]\r\nk=v\r\n") << "s" << "k" << "v";
    QTest::newRow("missing key") << QByteArray("[s]\nother=v\n") << "s" << "k" << "dflt";
    QTest::newRow("missing section") << QByteArray("[t]\nk=v\n") << "s" << "k" << "dflt";
    // A key is looked for only in its own section, never in a later one.
    QTest::newRow("key in later section only") << QByteArray("[s]\na=1\n[t]\nk=v\n") << "s" << "k" << "dflt";
    // A key that is present but empty reads as empty, not as the default.
    QTest::newRow("empty value") << QByteArray("[s]\nk=\n") << "s" << "k" << "";
    QTest::newRow("utf8") << QByteArray("[s]\nk=转换\n") << "s" << "k" << QString::fromUtf8("转换");
}

void TestSettings::readString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString path = m_tmp.filePath(QStringLiteral("read.ini"));
    TestUtil::writeFile(path, file);
    QCOMPARE(Ini::readString(path, section, key, QStringLiteral("dflt")), expected);
}

// Decimal, "0x" hex in either case, surrounding blanks and quotes all parse; any other text, or a
// number beyond int, gives the default 99.
void TestSettings::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << QByteArray("3") << 3;
    QTest::newRow("negative") << QByteArray("-1") << -1;
    QTest::newRow("hex") << QByteArray("0x0A") << 10;
    QTest::newRow("hex upper") << QByteArray("0X1f") << 31;
    QTest::newRow("blanks") << QByteArray("  12  ") << 12;
    QTest::newRow("quoted") << QByteArray("\"7\"") << 7;
    QTest::newRow("word") << QByteArray("abc") << 99;
    QTest::newRow("trailing junk") << QByteArray("12abc") << 99;
    QTest::newRow("empty") << QByteArray("") << 99;
    QTest::newRow("fraction") << QByteArray("1.5") << 99;
    // Eleven digits exceed the range of int, so the default is returned instead of a cut-down
    // value.
    QTest::newRow("too large") << QByteArray("99999999999") << 99;
}

void TestSettings::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    const QString path = m_tmp.filePath(QStringLiteral("int.ini"));
    TestUtil::writeFile(path, "[setting]\nlogfile=" + value + "\n");
    QCOMPARE(Ini::readInteger(path, QStringLiteral("setting"), QStringLiteral("logfile"), 99), expected);
}

void TestSettings::longValueIsCutTo2047Bytes()
{
    const QString path = m_tmp.filePath(QStringLiteral("long.ini"));
    TestUtil::writeFile(path, "[s]\nk=" + QByteArray(3000, 'x') + "\n");
    // 3000 bytes are stored, but a read gives back at most 2047.
    QCOMPARE(Ini::readBytes(path, QStringLiteral("s"), QStringLiteral("k")).size(), 2047);
}

void TestSettings::missingFileReadsDefaults()
{
    const QString path = m_tmp.filePath(QStringLiteral("none.ini"));
    QCOMPARE(Ini::readString(path, QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(Ini::readInteger(path, QStringLiteral("s"), QStringLiteral("k"), 10), 10);
    // Reading a missing file must not create it.
    QVERIFY(!QFile::exists(path));
}

void TestSettings::writeChangesOneKeyAndKeepsTheRest()
{
    const QString path = m_tmp.filePath(QStringLiteral("write.ini"));
    // A comment, CR LF endings, a section header in capitals, blanks around a key and a line
    // without "=" must all come through a write byte for byte.
    const QByteArray before = "; my notes\r\n[common]\r\nlanguage=1\r\n\r\n[SETTING]\r\n  LogFile = 1 \r\noutputFolder=/old\r\n"
                              "odd line without equals\r\n\r\n[skin]\r\nskin=3\r\n";
    TestUtil::writeFile(path, before);
    // "setting" finds the "[SETTING]" section; only the value of the one line changes and its CR
    // LF ending stays.
    Ini::writeString(path, QStringLiteral("setting"), QStringLiteral("outputFolder"), QStringLiteral("/new folder"));
    QByteArray expected = before;
    expected.replace("outputFolder=/old", "outputFolder=/new folder");
    QCOMPARE(TestUtil::readFile(path), expected);

    // A new key goes at the end of its section, before the blank line.
    Ini::writeInteger(path, QStringLiteral("setting"), QStringLiteral("displayHelpDialog"), 0);
    // The new line follows the section's last non-blank line and uses the file's CR LF ending.
    expected.replace("odd line without equals\r\n", "odd line without equals\r\ndisplayHelpDialog=0\r\n");
    QCOMPARE(TestUtil::readFile(path), expected);
    QCOMPARE(Ini::readInteger(path, QStringLiteral("skin"), QStringLiteral("skin"), 10), 3);
}

void TestSettings::writeCreatesFileAndSection()
{
    const QString path = m_tmp.filePath(QStringLiteral("new.ini"));
    Ini::writeString(path, QStringLiteral("setting"), QStringLiteral("outputFolder"), QStringLiteral("/home/u"));
    Ini::writeInteger(path, QStringLiteral("skin"), QStringLiteral("skin"), 3);
    // A file that did not exist is written with LF endings and a blank line between sections.
    QCOMPARE(TestUtil::readFile(path), QByteArray("[setting]\noutputFolder=/home/u\n\n[skin]\nskin=3\n"));
}

// A folder name may hold a line break; written, it must not become a key
// or section of its own.
void TestSettings::valuesCannotBreakLines_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    // Each CR and each LF reads back as one blank, so CR LF gives two blanks and a trailing CR
    // ends as a blank that reading trims.
    QTest::newRow("new section") << "/a\n[skin]\nskin=7" << "/a [skin] skin=7";
    QTest::newRow("new key, CR LF") << "/b\r\nlogfile=1" << "/b  logfile=1";
    QTest::newRow("lone CR at the end") << "/c\r" << "/c";
}

void TestSettings::valuesCannotBreakLines()
{
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    const QString path = m_tmp.filePath(QStringLiteral("breaks.ini"));
    TestUtil::writeFile(path, "[setting]\noutputFolder=/old\n\n[skin]\nskin=3\n");
    Ini::writeString(path, QStringLiteral("setting"), QStringLiteral("outputFolder"), value);
    // The same value is also written into a new section appended at the end of the file.
    Ini::writeString(path, QStringLiteral("new"), QStringLiteral("folder"), value);
    QCOMPARE(Ini::readString(path, QStringLiteral("setting"), QStringLiteral("outputFolder")), readBack);
    QCOMPARE(Ini::readString(path, QStringLiteral("new"), QStringLiteral("folder")), readBack);
    // The injected "[skin]" text did not become a section that shadows the real one, which still
    // reads 3.
    QCOMPARE(Ini::readInteger(path, QStringLiteral("skin"), QStringLiteral("skin"), 0), 3);
    // Nor did the injected "logfile=1" become a key of its own.
    QCOMPARE(Ini::readInteger(path, QStringLiteral("setting"), QStringLiteral("logfile"), 0), 0);
    // The file had 5 line ends; the new section adds a blank line, "[new]" and its key, 3 more, so
    // 8 shows the values brought none.
    QCOMPARE(TestUtil::readFile(path).count('\n'), 8);
}

void TestSettings::refusedWriteRaises_data()
{
    QTest::addColumn<QString>("path");
    // Root ignores permission bits, so the refusals come from the file system.
    const QString blocker = m_tmp.filePath(QStringLiteral("plainfile"));
    TestUtil::writeFile(blocker, "x");
    // A folder standing where the file should be written.
    QDir().mkpath(m_tmp.filePath(QStringLiteral("isdir.ini")));
    QTest::newRow("folder is a file") << blocker + QStringLiteral("/config.ini");
    QTest::newRow("file is a folder") << m_tmp.filePath(QStringLiteral("isdir.ini"));
    // The parent folders are absent, and the write does not make them.
    QTest::newRow("missing folder") << m_tmp.filePath(QStringLiteral("no/such/config.ini"));
}

void TestSettings::refusedWriteRaises()
{
    QFETCH(QString, path);
    try {
        Ini::writeString(path, QStringLiteral("skin"), QStringLiteral("skin"), QStringLiteral("3"));
        QFAIL("no error raised");
    } catch (const ZError &e) {
        // The error names the path it could not write.
        QCOMPARE(e.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
}

void TestSettings::settingsAccessorsUseTheirDefaults()
{
    QTemporaryDir dir;
    Settings settings(dir.path());
    // The program folder comes back with a trailing slash, and here the folder is writable, so the
    // configuration file sits in it.
    QCOMPARE(settings.programDir(), dir.path() + QStringLiteral("/"));
    QCOMPARE(settings.configFile(), dir.path() + QStringLiteral("/config.ini"));
    // Without a file: language 2, skin 10, welcome dialog shown, log off.
    QCOMPARE(settings.languageIndex(), 2);
    QCOMPARE(settings.skinIndex(), 10);
    QVERIFY(settings.showWelcomeDialog());
    QVERIFY(!settings.logFileEnabled());

    TestUtil::writeFile(settings.configFile(), "[setting]\nlogfile=1\ndisplayHelpDialog=2\n[skin]\nskin=0x0A\n");
    // Each accessor reads the file again, so the file written after construction counts.
    QVERIFY(settings.logFileEnabled()); // read afresh, nothing cached
    // displayHelpDialog is 2, which hides the dialog: only the value 1 shows it.
    QVERIFY(!settings.showWelcomeDialog());
    // 0x0A parses as hex to 10, the same as the default.
    QCOMPARE(settings.skinIndex(), 10);
    settings.setSkinIndex(3);
    QCOMPARE(settings.skinIndex(), 3);
    TestUtil::writeFile(settings.configFile(), "[setting]\nlogfile=2\ndisplayHelpDialog=abc\n");
    // logfile=2 turns the log off; only 1 turns it on.
    QVERIFY(!settings.logFileEnabled());
    QVERIFY(settings.showWelcomeDialog()); // a word reads as the default 1
}

void TestSettings::languageChoosesTheSet_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("chinese");
    // No file at all picks the English set.
    QTest::newRow("none") << QByteArray() << false;
    QTest::newRow("1") << QByteArray("[common]\nlanguage=1\n") << true;
    // The language value is read as an integer, so "0x1" counts as 1 too; only 1 picks the other
    // set.
    QTest::newRow("hex 1") << QByteArray("[common]\nlanguage=0x1\n") << true;
    QTest::newRow("0") << QByteArray("[common]\nlanguage=0\n") << false;
    QTest::newRow("3") << QByteArray("[common]\nlanguage=3\n") << false;
    QTest::newRow("word") << QByteArray("[common]\nlanguage=chinese\n") << false;
}

void TestSettings::languageChoosesTheSet()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, chinese);
    QTemporaryDir dir;
    if (!config.isEmpty())
        TestUtil::writeFile(dir.filePath(QStringLiteral("config.ini")), config);
    Settings settings(dir.path());
    const QString p = dir.path() + QStringLiteral("/");
    QCOMPARE(settings.languageFile(), p + (chinese ? "language/gb.ini" : "language/en.ini"));
    QCOMPARE(settings.splashFile(), p + (chinese ? "splash-gb.bmp" : "splash-en.bmp"));
    QCOMPARE(settings.helpFile(), p + (chinese ? "help/gb/index.html" : "help/en/index.html"));
    // Only the feedback link differs between the two sets; the others end the same either way.
    QVERIFY(settings.links().feedback.endsWith(chinese ? "/contactus.htm" : "/feedback.htm"));
    QVERIFY(settings.links().codecs.endsWith("/codecs.php"));
    QVERIFY(settings.links().errorReport.endsWith("/bug_report_submit.php"));
    QVERIFY(settings.links().onlineHelp.endsWith("/help-video-converter.php"));
    QVERIFY(settings.links().supportMail.startsWith("mailto:"));
    for (const QString &url : {settings.links().homePage, settings.links().codecs, settings.links().errorReport, settings.links().feedback}) {
        // Each web link uses https and a host below the reserved ".example" domain.
        QVERIFY2(url.startsWith("https://") && QUrl(url).host().endsWith(".example"), qPrintable(url));
    }
}

void TestSettings::foldersFollowTheLayout_data()
{
    // The program folder's path below the scratch folder, how it is set up,
    // and where each kind of file is expected: <P> the program folder, <R>
    // the scratch folder, <C>, <S>, <K> the XDG config, state and cache
    // folders, each with zendrel/ below.
    QTest::addColumn<QString>("programSub");
    // Whether the program folder is made read-only before Settings starts.
    QTest::addColumn<bool>("readOnly");
    // Whether an executable encoder already sits in the program folder.
    QTest::addColumn<bool>("encoderBeside");
    // Whether a "../share/zendrel" folder exists beside the program folder.
    QTest::addColumn<bool>("shareBeside");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<bool>("installed");

    QTest::newRow("writable program folder") << "Zendrel" << false << false << false << "<P>" << "<P>" << "<P>" << "<P>" << false;
    // A folder Settings cannot write sends the configuration and state to the XDG folders and the
    // encoder to the cache; data stays with the program.
    QTest::newRow("read-only program folder") << "Zendrel" << true << false << false << "<P>" << "<C>" << "<S>" << "<K>" << false;
    // An encoder already beside the program is used in place rather than one in the cache.
    QTest::newRow("read-only, encoder beside") << "Zendrel" << true << true << false << "<P>" << "<C>" << "<S>" << "<P>" << false;
    // Installed even where it could write (root, or a prefix of the user's).
    QTest::newRow("installed") << "usr/bin" << false << false << true << "<R>usr/share/zendrel/" << "<C>" << "<S>"
                               << "<R>usr/lib/zendrel/" << true;
    // The folder's name alone does not count: without the share folder everything stays beside the
    // program.
    QTest::newRow("a bin folder alone") << "tools/bin" << false << false << false << "<P>" << "<P>" << "<P>" << "<P>" << false;
}

void TestSettings::foldersFollowTheLayout()
{
    QFETCH(QString, programSub);
    QFETCH(bool, readOnly);
    QFETCH(bool, encoderBeside);
    QFETCH(bool, shareBeside);
    QFETCH(QString, data);
    QFETCH(QString, config);
    QFETCH(QString, state);
    QFETCH(QString, encoder);
    QFETCH(bool, installed);

    const QString root = useScratchHome();
    const QString program = root + programSub + QLatin1Char('/');
    QVERIFY(QDir().mkpath(program));
    if (encoderBeside) {
        TestUtil::writeFile(program + "libm9s.exe", "#!/bin/sh\n");
        // Read and execute for the owner only, so the stub counts as executable.
        QVERIFY(QFile::setPermissions(program + "libm9s.exe", QFile::ReadOwner | QFile::ExeOwner));
    }
    if (shareBeside)
        QVERIFY(QDir().mkpath(program + "../share/zendrel"));
    if (readOnly)
        makeReadOnly(program);

    // Expands the placeholders of a row into absolute paths below the scratch folder.
    const auto where = [&](QString expected) {
        return expected.replace(QLatin1String("<P>"), program)
            .replace(QLatin1String("<R>"), root)
            .replace(QLatin1String("<C>"), root + "xdg/config/zendrel/")
            .replace(QLatin1String("<S>"), root + "xdg/state/zendrel/")
            .replace(QLatin1String("<K>"), root + "xdg/cache/zendrel/");
    };
    // Taken before Settings is built, so the difference afterwards shows what construction made.
    const QStringList before = treeOf(root);
    const Settings settings(program);
    QCOMPARE(settings.programDir(), program);
    QCOMPARE(settings.installed(), installed);
    QCOMPARE(settings.dataDir(), where(data));
    QCOMPARE(settings.configFile(), where(config) + "config.ini");
    QCOMPARE(settings.logFilePath(), where(state) + "logFile.txt");
    QCOMPARE(settings.encoderPath(), where(encoder) + "libm9s.exe");
    QCOMPARE(settings.carrierPath(), where(data) + "plug.exe");
    QCOMPARE(settings.profileFolder(), where(data) + "profile/");
    QCOMPARE(settings.skinFolder(), where(data) + "skins/");
    QCOMPARE(settings.languageFile(), where(data) + "language/en.ini");

    // The user's folders outside the program are made, ready for writing;
    // the program's own folders never are.
    QStringList made = treeOf(root);
    for (const QString &entry : before)
        made.removeOne(entry);
    QStringList expectedMade;
    // The data folder is left out: Settings is expected to make nothing for it.
    for (const QString &dir : {where(config), where(state), where(encoder)}) {
        if (dir.startsWith(root + "xdg/")) {
            // Every folder from the user folder up to the scratch root is expected, e.g.
            // "xdg/state/zendrel", then "xdg/state", then "xdg"; folders inside the program folder
            // are never expected.
            for (QString d = QDir(root).relativeFilePath(dir); d != QLatin1String("."); d = QFileInfo(d).path()) {
                if (!expectedMade.contains(d))
                    expectedMade << d;
            }
        }
    }
    expectedMade.sort();
    QCOMPARE(made, expectedMade);
    // Where the configuration moved out of the program folder, a write must land in the folder
    // just made.
    if (!settings.configFile().startsWith(program)) {
        settings.setSkinIndex(4);
        QCOMPARE(Ini::readInteger(settings.configFile(), QStringLiteral("skin"), QStringLiteral("skin"), 10), 4);
    }
}

void TestSettings::readOnlyProgramFolderCopyStaysUntouched()
{
    // A copy of the real program folder, encoder not yet extracted, that the
    // user may not write to: the first start's writes all land in the
    // user's folders and the encoder is installed from the carrier there.
    useScratchHome();
    // A copy of the program folder holding the carrier but not the encoder, then locked against
    // writes.
    const QString program = TestUtil::makeProgramDir(m_tmp, /*withEncoder=*/false);
    makeReadOnly(program);
    const QStringList before = treeOf(program);

    const Settings settings(program);
    settings.setOutputFolder(QStringLiteral("/films"));
    settings.setShowWelcomeDialog(false);
    QVERIFY(QFile::exists(settings.carrierPath()));
    QVERIFY(!QFile::exists(settings.encoderPath()));
    // The encoder is extracted from the carrier into the user's cache folder, as the program
    // folder cannot take it.
    QVERIFY(EncoderCarrier::extract(settings.carrierPath(), settings.encoderPath()));
    QVERIFY(QFileInfo(settings.encoderPath()).isExecutable());
    QCOMPARE(TestUtil::readFile(settings.encoderPath()), TestUtil::readFile(TestUtil::encoderPath()));
    // Writing the settings and extracting the encoder left the program folder unchanged.
    QCOMPARE(treeOf(program), before);

    // The next start reads what the first one wrote, the language too.
    Ini::writeInteger(settings.configFile(), QStringLiteral("common"), QStringLiteral("language"), 1);
    const Settings next(program);
    QCOMPARE(next.outputFolder(), QStringLiteral("/films"));
    QVERIFY(!next.showWelcomeDialog());
    QVERIFY(next.chinese());
    // The language file is still taken from the program folder, where the copy ships it.
    QCOMPARE(next.languageFile(), program + "language/gb.ini");
    QVERIFY(QFile::exists(next.languageFile()));
}

void TestSettings::xdgFolders_data()
{
    // Which variables are set (absolute, relative or not at all) and the
    // folders that follow, below the scratch folder.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("data");
    QTest::newRow("all set") << "absolute" << "xdg/config/" << "xdg/state/" << "xdg/cache/" << "xdg/data/";
    // Unset variables fall back to the usual folders below HOME.
    QTest::newRow("none set") << "unset" << "home/.config/" << "home/.local/state/" << "home/.cache/"
                              << "home/.local/share/";
    // Relative values are treated as unset.
    QTest::newRow("relative ignored") << "relative" << "home/.config/" << "home/.local/state/" << "home/.cache/"
                                      << "home/.local/share/";
}

void TestSettings::xdgFolders()
{
    QFETCH(QString, setting);
    QFETCH(QString, config);
    QFETCH(QString, state);
    QFETCH(QString, cache);
    QFETCH(QString, data);
    const QString root = useScratchHome();
    // Overrides the values useScratchHome() just set.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        if (setting == QLatin1String("unset"))
            qunsetenv(name);
        else if (setting == QLatin1String("relative"))
            qputenv(name, "relative/folder");
    }
    const QString program = root + "Zendrel/";
    QVERIFY(QDir().mkpath(program));
    // Read-only, so the user folders are used instead of the program folder.
    makeReadOnly(program);
    const Settings settings(program);
    QCOMPARE(settings.configDir(), root + config + "zendrel/");
    QCOMPARE(settings.stateDir(), root + state + "zendrel/");
    QCOMPARE(settings.encoderDir(), root + cache + "zendrel/");
    QCOMPARE(settings.userProfileFolder(), root + data + "zendrel/profile/");
    QVERIFY(QFileInfo(settings.configDir()).isDir());
    // A relative value must not create folders below the current folder.
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("relative"))));
}

void TestSettings::profileFoldersShippedThenUser()
{
    const QString root = useScratchHome();
    QVERIFY(QDir().mkpath(root + "Zendrel"));
    const Settings settings(root + "Zendrel");
    // The shipped profile folder comes first, the user's XDG data folder second.
    QCOMPARE(settings.profileFolders(),
             QStringList({root + "Zendrel/profile/", root + "xdg/data/zendrel/profile/"}));
    // The user's profile folder is the user's to make.
    QVERIFY(!QDir(root + "xdg/data").exists());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
