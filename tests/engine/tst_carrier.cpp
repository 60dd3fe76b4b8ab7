// Installing the encoder from its carrier file.
#include "TestFiles.h"

#include "engine/program/EncoderCarrier.h"

#include <QDir>
#include <QTest>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
// Writes n as four little-endian bytes of its two's-complement form: le32(19) gives 13 00 00 00,
// and le32(-8) gives F8 FF FF FF.
QByteArray le32(qint32 n)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(n) >> (8 * i)) & 0xFF);
    return b;
}
} // namespace

class TestCarrier : public QObject
{
    Q_OBJECT
private slots:
    void extract_data();
    void extract();
    void unwritableTargetWritesNothing();
    void install_data();
    void install();
    void shippedCarrierHoldsTheEncoder();
};

void TestCarrier::extract_data()
{
    QTest::addColumn<QByteArray>("carrier");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("payload");

    // The last four bytes hold N, and the payload is the N-4 bytes starting N bytes before the
    // end; here N = 19 covers the 15 payload bytes plus the trailer, so the prefix is never read.
    const QByteArray body = QByteArray("prefix-bytes-not-read") + QByteArray("ENCODER-PAYLOAD");
    QTest::newRow("payload") << body + le32(15 + 4) << true << QByteArray("ENCODER-PAYLOAD");
    QByteArray big(2000, 'p');
    // Bytes vary as i % 251, so an extract that starts even one byte off returns different content
    // and fails the comparison.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i % 251);
    // N = 1000: the 996 bytes that start 1000 bytes before the end.
    const QByteArray withTrailer = big + le32(1000);
    QTest::newRow("N 1000") << withTrailer << true << withTrailer.mid(withTrailer.size() - 1000, 996);
    // N may equal the whole file length: 2 payload bytes plus 4 trailer bytes gives N = 6.
    QTest::newRow("whole file") << QByteArray("XY") + le32(6) << true << QByteArray("XY");
    // N = 4 leaves a zero-length payload, which counts as failure just like N below 4, negative N
    // or N past the start of the file.
    QTest::newRow("N 4, empty payload") << QByteArray("abc") + le32(4) << false << QByteArray();
    QTest::newRow("N below 4") << QByteArray("abc") + le32(3) << false << QByteArray();
    QTest::newRow("N negative") << QByteArray("abc") + le32(-8) << false << QByteArray();
    QTest::newRow("N beyond file") << QByteArray("abc") + le32(100) << false << QByteArray();
    QTest::newRow("shorter than 4 bytes") << QByteArray("ab") << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
}

void TestCarrier::extract()
{
    QFETCH(QByteArray, carrier);
    QFETCH(bool, ok);
    QFETCH(QByteArray, payload);
    QTemporaryDir dir;
    const QString plug = dir.filePath(QStringLiteral("plug.exe"));
    const QString target = dir.filePath(QStringLiteral("libm9s.exe"));
    TestUtil::writeFile(plug, carrier);
    QCOMPARE(EncoderCarrier::extract(plug, target), ok);
    QCOMPARE(QFile::exists(target), ok);
    if (ok) {
        QCOMPARE(TestUtil::readFile(target), payload);
        QVERIFY(QFileInfo(target).isExecutable());
    }
    // Nothing half-written is left beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), ok ? 2 : 1);
}

void TestCarrier::unwritableTargetWritesNothing()
{
    QTemporaryDir dir;
    const QString plug = dir.filePath(QStringLiteral("plug.exe"));
    TestUtil::writeFile(plug, QByteArray("PAYLOAD") + le32(11));
    // A missing carrier fails without creating the target.
    QVERIFY(!EncoderCarrier::extract(dir.filePath(QStringLiteral("missing.exe")), dir.filePath(QStringLiteral("x"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x"))));

    // A folder where the target should be, and a file where its folder should be.
    QDir().mkpath(dir.filePath(QStringLiteral("libm9s.exe")));
    // When the target path is a directory, extract fails and leaves the directory in place.
    QVERIFY(!EncoderCarrier::extract(plug, dir.filePath(QStringLiteral("libm9s.exe"))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("libm9s.exe"))).isDir());
    // A target whose parent folder is a regular file also fails, and no stray file appears.
    QVERIFY(!EncoderCarrier::extract(plug, plug + QStringLiteral("/libm9s.exe")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// The encoder in the program folder is the one carried: one left by an
// earlier version is replaced, the current one is left as it is, and one
// that runs is kept when there is nothing better to put in its place.
void TestCarrier::install_data()
{
    QTest::addColumn<QByteArray>("carrier");
    QTest::addColumn<QByteArray>("installed"); // "-": none
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after"); // "-": none
    // N = 15 is the 11-byte payload plus the 4-byte trailer.
    const QByteArray plug = QByteArray("NEW-ENCODER") + le32(11 + 4);
    QTest::newRow("missing") << plug << QByteArray("-") << true << QByteArray("NEW-ENCODER");
    QTest::newRow("earlier version") << plug << QByteArray("OLD-ENCODER") << true << QByteArray("NEW-ENCODER");
    QTest::newRow("cut short") << plug << QByteArray("NEW-ENC") << true << QByteArray("NEW-ENCODER");
    QTest::newRow("current") << plug << QByteArray("NEW-ENCODER") << true << QByteArray("NEW-ENCODER");
    // A carrier that yields no payload still makes install return true when an encoder is already
    // present, and that encoder is kept as it is.
    QTest::newRow("damaged carrier, encoder kept") << QByteArray("junk") << QByteArray("OLD-ENCODER") << true
                                                   << QByteArray("OLD-ENCODER");
    QTest::newRow("damaged carrier, no encoder") << QByteArray("junk") << QByteArray("-") << false << QByteArray("-");
}

void TestCarrier::install()
{
    QFETCH(QByteArray, carrier);
    QFETCH(QByteArray, installed);
    QFETCH(bool, ok);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString plug = dir.filePath(QStringLiteral("plug.exe"));
    const QString target = dir.filePath(QStringLiteral("libm9s.exe"));
    TestUtil::writeFile(plug, carrier);
    // "-" means no encoder is in place before install; otherwise one is written and marked
    // owner-executable so it counts as usable.
    if (installed != "-") {
        TestUtil::writeFile(target, installed);
        QVERIFY(QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner));
    }
    // A file written again is a new one (written beside, then renamed).
    const auto inode = [&] {
        struct stat st {};
        // A missing file yields inode 0, so both "-" cases compare equal.
        return ::stat(QFile::encodeName(target).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    QCOMPARE(EncoderCarrier::install(plug, target), ok);
    if (after == "-") {
        QVERIFY(!QFile::exists(target));
    } else {
        QCOMPARE(TestUtil::readFile(target), after);
        QVERIFY(QFileInfo(target).isExecutable());
    }
    // When the content must not change, the inode must not change either: an unchanged encoder is
    // left alone rather than written again under the same name.
    if (after == installed)
        QCOMPARE(inode(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), after == "-" ? 1 : 2);
}

void TestCarrier::shippedCarrierHoldsTheEncoder()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("libm9s.exe"));
    // The carrier shipped in the program folder must extract to a byte-for-byte copy of the
    // encoder found at encoderPath.
    QVERIFY(EncoderCarrier::extract(TestUtil::programDir() + QStringLiteral("/plug.exe"), target));
    QCOMPARE(TestUtil::readFile(target), TestUtil::readFile(TestUtil::encoderPath()));
}

QTEST_GUILESS_MAIN(TestCarrier)
#include "tst_carrier.moc"
