// The profile reader: fields, flags, triples, the first-line rule and every
// failure text, including what a failed load leaves behind.
#include "TestFiles.h"

#include "engine/program/Errors.h"
#include "engine/profiles/ProfileCipher.h"
#include "engine/profiles/Profile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The plain-text field separator. splitBy matches it with exact letter case, and a line without it
// is read as enciphered.
const QByteArray Sep = QByteArrayLiteral("[KESTRUN]");

// Fourteen distinct fields; every text tells where it came from.
QList<QByteArray> sampleFields()
{
    // Fields 4 to 7 and 9 to 12 are triples "default|values|enabled"; fields 8 and 13 are flags.
    // Texts reuse the field's short name, so a misplaced value shows where it came from.
    return {"Name", "Remark", "ext", "fmt",
            "vc|vc;vc2|1", "vb|-1;vb|0", "fr|fr;25|1", "vs|vs|0",
            "1",
            "ac|ac|0", "ab|ab;64|1", "sr|sr|1", "ch|1;ch|0",
            "0"};
}

QByteArray join(const QList<QByteArray> &fields) { return fields.join(Sep); }

// Returns the ZError message, or an empty string when the load succeeds. The profile keeps
// whatever the load had set before it threw, which the failure tests inspect.
QString loadError(Profile &p, const QByteArray &line)
{
    try {
        p.loadFromLine(line);
    } catch (const ZError &e) {
        return e.message();
    }
    return QString();
}

// The same as loadError, for loading from a path.
QString fileError(Profile &p, const QString &path)
{
    try {
        p.loadFromFile(path);
    } catch (const ZError &e) {
        return e.message();
    }
    return QString();
}

// Every field of a profile, in table order, for whole-record comparisons.
QStringList snapshot(const Profile &p)
{
    // Thirty entries: four texts, four video triples of three, hasVideo, four audio triples of
    // three, then reservedFlag. Flags are shown as T or F.
    auto b = [](bool v) { return v ? QStringLiteral("T") : QStringLiteral("F"); };
    return {p.name, p.remark, p.extension, p.formatName,
            p.videoCodec.defaultValue, p.videoCodec.values, b(p.videoCodec.enabled),
            p.videoBitrate.defaultValue, p.videoBitrate.values, b(p.videoBitrate.enabled),
            p.frameRate.defaultValue, p.frameRate.values, b(p.frameRate.enabled),
            p.videoSize.defaultValue, p.videoSize.values, b(p.videoSize.enabled),
            b(p.hasVideo),
            p.audioCodec.defaultValue, p.audioCodec.values, b(p.audioCodec.enabled),
            p.audioBitrate.defaultValue, p.audioBitrate.values, b(p.audioBitrate.enabled),
            p.sampleRate.defaultValue, p.sampleRate.values, b(p.sampleRate.enabled),
            p.channels.defaultValue, p.channels.values, b(p.channels.enabled),
            b(p.reservedFlag)};
}

// What sampleFields() loads to. For example, field "vb|-1;vb|0" gives "vb", "-1;vb" and "F".
const QStringList SampleSnapshot = {
    "Name", "Remark", "ext", "fmt", "vc", "vc;vc2", "T", "vb", "-1;vb", "F", "fr", "fr;25", "T",
    "vs", "vs", "F", "T", "ac", "ac", "F", "ab", "ab;64", "T", "sr", "sr", "T", "ch", "1;ch", "F", "F"};

} // namespace

class tst_ProfileReader : public QObject
{
    Q_OBJECT

private slots:
    void newInstanceIsEmpty()
    {
        Profile p;
        // A fresh profile has empty texts and false at all ten flag positions.
        QStringList expected(30, QString());
        for (int i : {6, 9, 12, 15, 16, 19, 22, 25, 28, 29})
            expected[i] = QStringLiteral("F");
        QCOMPARE(snapshot(p), expected);
    }

    void splitBy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("items");
        // Splitting is plain and case-sensitive: n separators always give n+1 items, empty ones
        // included.
        QTest::newRow("empty text gives one empty item") << "" << "|" << QStringList{""};
        QTest::newRow("trailing separator") << "a|" << "|" << QStringList{"a", ""};
        QTest::newRow("only separators") << "||" << "|" << QStringList{"", "", ""};
        QTest::newRow("no separator") << "mpeg4" << "|" << QStringList{"mpeg4"};
        QTest::newRow("long separator") << "a[KESTRUN][KESTRUN]b" << "[KESTRUN]" << QStringList{"a", "", "b"};
        QTest::newRow("other letter case does not split") << "a[kestrun]b" << "[KESTRUN]" << QStringList{"a[kestrun]b"};
        QTest::newRow("partial separator at the end") << "a[KESTRUN" << "[KESTRUN]" << QStringList{"a[KESTRUN"};
    }
    void splitBy()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QStringList, items);
        QCOMPARE(Profile::splitBy(text, separator), items);
    }

    void fieldsInTableOrder()
    {
        Profile p;
        p.loadFromLine(join(sampleFields()));
        QCOMPARE(snapshot(p), SampleSnapshot);
    }

    void textFieldsKeepBlanksAndBytes()
    {
        QList<QByteArray> f = sampleFields();
        // Text fields are not trimmed, and the bytes are read as UTF-8, so "\xc3\xa9" becomes the
        // single character é.
        f[0] = "  Vid\xc3\xa9o  ";
        f[1] = "";
        f[2] = " avi";
        Profile p;
        p.loadFromLine(join(f));
        QCOMPARE(p.name, QStringLiteral("  Vid\u00e9o  "));
        QCOMPARE(p.remark, QString());
        QCOMPARE(p.extension, QStringLiteral(" avi"));
    }

    void flags_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("value");
        // Only the exact text "0" reads as false. Anything else is true, including empty, "00", "
        // 0" and "false".
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("empty") << QByteArray("") << true;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("yes") << QByteArray("yes") << true;
        QTest::newRow("00") << QByteArray("00") << true;
        QTest::newRow("blank 0") << QByteArray(" 0") << true;
        QTest::newRow("0 blank") << QByteArray("0 ") << true;
        QTest::newRow("false") << QByteArray("false") << true;
    }
    // The same rule for HasVideo, ReservedFlag and every enabled item.
    void flags()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, value);
        QList<QByteArray> f = sampleFields();
        // Fields 8 and 13 are hasVideo and reservedFlag; fields 4 and 12 are the video codec and
        // channels triples.
        f[8] = text;
        f[13] = text;
        f[4] = "a|b|" + text;
        f[12] = "a|b|" + text;
        Profile p;
        // Presetting each flag to the opposite value proves the load wrote it.
        p.hasVideo = p.reservedFlag = p.videoCodec.enabled = p.channels.enabled = !value;
        p.loadFromLine(join(f));
        QCOMPARE(p.hasVideo, value);
        QCOMPARE(p.reservedFlag, value);
        QCOMPARE(p.videoCodec.enabled, value);
        QCOMPARE(p.channels.enabled, value);
    }

    void triples_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("values");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("error");
        // A triple splits on '|' and uses only its first three items. Extra items are ignored, and
        // the values item is kept as one text, semicolons and blanks included.
        QTest::newRow("plain") << QByteArray("800|-1;400;800|1") << "800" << "-1;400;800" << true << "";
        QTest::newRow("all empty") << QByteArray("||") << "" << "" << true << "";
        QTest::newRow("more items ignored") << QByteArray("a|b|0|x|y") << "a" << "b" << false << "";
        QTest::newRow("list kept as one text") << QByteArray("-1|;;-1;;|0") << "-1" << ";;-1;;" << false << "";
        QTest::newRow("blanks kept") << QByteArray(" 8 | a ; b |1") << " 8 " << " a ; b " << true << "";
        // With fewer than three items, the items present are set and the error names the index of
        // the first missing one. For example, "two items" sets the default and the values but
        // keeps enabled as it was.
        QTest::newRow("one item") << QByteArray("mpeg4") << "mpeg4" << "old values" << true
                                  << "List index out of bounds (1)";
        QTest::newRow("two items") << QByteArray("mpeg4|mpeg4;msmpeg4") << "mpeg4" << "mpeg4;msmpeg4" << true
                                   << "List index out of bounds (2)";
        QTest::newRow("empty field") << QByteArray("") << "" << "old values" << true
                                     << "List index out of bounds (1)";
    }
    // A triple sets its items in order; a missing item fails after the ones
    // before it were set.
    void triples()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, defaultValue);
        QFETCH(QString, values);
        QFETCH(bool, enabled);
        QFETCH(QString, error);
        QList<QByteArray> f = sampleFields();
        f[7] = field; // video size
        Profile p;
        // Presetting values and enabled shows which items were written before the failure.
        p.videoSize.values = QStringLiteral("old values");
        p.videoSize.enabled = true;
        QCOMPARE(loadError(p, join(f)), error);
        QCOMPARE(p.videoSize.defaultValue, defaultValue);
        QCOMPARE(p.videoSize.values, values);
        QCOMPARE(p.videoSize.enabled, enabled);
    }

    void fieldCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("error");
        QTest::newRow("14 fields") << 14 << "";
        QTest::newRow("15 fields") << 15 << "";
        QTest::newRow("20 fields") << 20 << "";
        QTest::newRow("13 fields") << 13 << "List index out of bounds (13)";
        QTest::newRow("8 fields") << 8 << "List index out of bounds (8)";
        QTest::newRow("4 fields") << 4 << "List index out of bounds (4)";
        QTest::newRow("2 fields") << 2 << "List index out of bounds (2)";
    }
    // Fields before the missing one take their new values; the rest keep
    // those of the profile loaded before.
    void fieldCount()
    {
        QFETCH(int, count);
        QFETCH(QString, error);
        QList<QByteArray> f = sampleFields();
        // Pads with extra triples up to `count`, then cuts down to `count`. Fields past the
        // fourteenth are ignored.
        while (f.size() < count)
            f.append("extra|x|0");
        f = f.mid(0, count);

        Profile p;
        // A first load gives every field an old value, so fields the failing load never reaches
        // can be told apart.
        QList<QByteArray> old = {"OldName", "OldRemark", "oext", "ofmt", "o|o|0", "o|o|0", "o|o|0", "o|o|0", "0",
                                 "o|o|0", "o|o|0", "o|o|0", "o|o|0", "1"};
        p.loadFromLine(join(old));
        const QStringList before = snapshot(p);
        QCOMPARE(loadError(p, join(f)), error);

        // Field i fills these snapshot positions.
        const QList<QList<int>> positions = {{0}, {1}, {2}, {3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16},
                                         {17, 18, 19}, {20, 21, 22}, {23, 24, 25}, {26, 27, 28}, {29}};
        const QStringList after = snapshot(p);
        for (int field = 0; field < 14; ++field)
            for (int at : positions[field])
                QCOMPARE(after[at], field < count ? SampleSnapshot[at] : before[at]);
    }

    void separatorInOtherCaseMeansEnciphered()
    {
        Profile p;
        QByteArray line = join(sampleFields());
        // With no exact-case separator the line is read as enciphered. It fails while decoding,
        // before any field is set, so the name stays empty.
        QCOMPARE(loadError(p, line.replace("[KESTRUN]", "[kestrun]")), QStringLiteral("Invalid Base64 Character"));
        QCOMPARE(p.name, QString());
    }

    void encipheredLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error");
        // An empty line or one that decodes to too few bytes gives "Invalid file format". A
        // character outside the accepted set, such as a blank, NUL, 8-bit byte, ':' or '_', gives
        // "Invalid Base64 Character". A well-formed cipher without separators reaches the field
        // split and fails at index 1.
        QTest::newRow("empty line") << QByteArray() << "Invalid file format";
        QTest::newRow("decodes to 3 bytes") << QByteArray("QUJD") << "Invalid file format";
        QTest::newRow("decodes to 7 bytes") << QByteArray("QUJDREVGRw==") << "Invalid file format";
        QTest::newRow("blank") << QByteArray("QUJD REVG") << "Invalid Base64 Character";
        QTest::newRow("brace") << QByteArray("QUJD{EVG") << "Invalid Base64 Character";
        QTest::newRow("tilde") << QByteArray("~") << "Invalid Base64 Character";
        QTest::newRow("8-bit byte") << QByteArray("QUJD\xe9") << "Invalid Base64 Character";
        QTest::newRow("NUL byte") << QByteArray("QUJD\0QUJD", 9) << "Invalid Base64 Character";
        QTest::newRow("colon inside the range") << QByteArray("QU:D") << "Invalid Base64 Character";
        QTest::newRow("underscore inside the range") << QByteArray("QU_D") << "Invalid Base64 Character";
        QTest::newRow("8 bytes that decipher to no separator")
            << ProfileCipher::encipher("ABCDEFGH") << "List index out of bounds (1)";
    }
    void encipheredLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        Profile p;
        QCOMPARE(loadError(p, line), error);
    }

    void encipheredLineLoadsLikePlain()
    {
        Profile p;
        // The cipher only wraps the same fields, so an enciphered line must give the same snapshot
        // as the plain one.
        p.loadFromLine(ProfileCipher::encipher(join(sampleFields())));
        QCOMPARE(snapshot(p), SampleSnapshot);
    }

    void firstLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("line");
        // The first line ends at LF or Ctrl-Z. Every CR in it is dropped wherever it stands, and
        // NUL bytes stay.
        QTest::newRow("LF ends") << QByteArray("ab\ncd") << QByteArray("ab");
        QTest::newRow("CRLF") << QByteArray("ab\r\ncd") << QByteArray("ab");
        QTest::newRow("CR inside dropped") << QByteArray("a\rb\r\r") << QByteArray("ab");
        QTest::newRow("Ctrl-Z ends") << QByteArray("ab\x1a" "cd\n") << QByteArray("ab");
        QTest::newRow("no end") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("empty first line") << QByteArray("\nabc") << QByteArray();
        QTest::newRow("NUL kept") << QByteArray("a\0b\n", 4) << QByteArray("a\0b", 3);
    }
    void firstLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, line);
        QCOMPARE(Profile::firstLine(bytes), line);
    }

    void files_data()
    {
        const QByteArray good = join(sampleFields());
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // Only the first line counts: anything after the LF or Ctrl-Z is ignored, even text with
        // separators. CRs inside an enciphered line are dropped before decoding. An empty first
        // line fails even when a good line follows.
        QTest::newRow("plain, LF") << good + "\nrubbish" << "";
        QTest::newRow("plain, CRLF") << good + "\r\n" << "";
        QTest::newRow("plain, Ctrl-Z") << good + "\x1a[KESTRUN]x" << "";
        QTest::newRow("enciphered, CRLF") << ProfileCipher::encipher(good) + "\r\n" << "";
        QTest::newRow("enciphered with CRs inside") << ProfileCipher::encipher(good).insert(8, "\r\r") << "";
        QTest::newRow("empty file") << QByteArray() << "Invalid file format";
        QTest::newRow("empty first line, good second") << "\n" + good << "Invalid file format";
        QTest::newRow("only a CR line") << QByteArray("\r\n") + good << "Invalid file format";
        QTest::newRow("13 fields") << join(sampleFields().mid(0, 13)) << "List index out of bounds (13)";
    }
    void files()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.pf"));
        TestUtil::writeFile(path, content);
        Profile p;
        // A successful load from a file must give the same fields as loading the line directly.
        QCOMPARE(fileError(p, path), error);
        if (error.isEmpty())
            QCOMPARE(snapshot(p), SampleSnapshot);
    }

    // The line has no length limit: a name of 300 kB comes through whole.
    void longLine()
    {
        QList<QByteArray> f = sampleFields();
        // The line is enciphered, so the decoder also handles the long line. Checking the last
        // field proves the whole line was split.
        f[0] = QByteArray(300000, 'n');
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.pf"));
        TestUtil::writeFile(path, ProfileCipher::encipher(join(f)) + "\n");
        Profile p;
        p.loadFromFile(path);
        QCOMPARE(p.name.size(), 300000);
        QCOMPARE(p.channels.values, QStringLiteral("1;ch"));
    }

    void fileErrors()
    {
        QTemporaryDir dir;
        Profile p;
        // A missing file and a missing folder both give "File not found".
        QCOMPARE(fileError(p, dir.filePath(QStringLiteral("missing.pf"))), QStringLiteral("File not found"));
        QCOMPARE(fileError(p, dir.filePath(QStringLiteral("nofolder/x.pf"))), QStringLiteral("File not found"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.pf")));
        // A folder that exists but is not a file gives "I/O error 5".
        QCOMPARE(fileError(p, dir.filePath(QStringLiteral("folder.pf"))), QStringLiteral("I/O error 5"));
        // A pipe must fail at once rather than wait for a writer.
        const QString fifo = dir.filePath(QStringLiteral("pipe.pf"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(fileError(p, fifo), QStringLiteral("I/O error 5"));
        // A dangling link is a missing file.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.pf")), dir.filePath(QStringLiteral("link.pf"))));
        QCOMPARE(fileError(p, dir.filePath(QStringLiteral("link.pf"))), QStringLiteral("File not found"));
        // None of the failed loads above changed the profile; it still equals a fresh one.
        QCOMPARE(snapshot(p), snapshot(Profile()));
    }
};

QTEST_GUILESS_MAIN(tst_ProfileReader)
#include "tst_profilereader.moc"
