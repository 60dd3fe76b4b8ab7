// Text and clock-time helpers.
#include "TestFiles.h"

#include <QTest>

#include "engine/program/Errors.h"
#include "engine/program/TextHelpers.h"

class TestTextHelpers : public QObject
{
    Q_OBJECT
private slots:
    void splitToList_data();
    void splitToList();
    void extractBetween_data();
    void extractBetween();
    void clockTextToSeconds_data();
    void clockTextToSeconds();
    void clockTextToSecondsRaisesOnNonNumbers_data();
    void clockTextToSecondsRaisesOnNonNumbers();
    void secondsToClockText_data();
    void secondsToClockText();
    void trim();
};

void TestTextHelpers::splitToList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two") << "a;b" << ";" << QStringList{"a", "b"};
    // Empty pieces from leading, trailing or doubled separators are dropped, while pieces made of
    // blanks are kept, as the last row shows.
    QTest::newRow("empties dropped") << ";a;;b;" << ";" << QStringList{"a", "b"};
    QTest::newRow("single") << "a" << ";" << QStringList{"a"};
    QTest::newRow("empty") << "" << ";" << QStringList{};
    QTest::newRow("only separators") << ";;;" << ";" << QStringList{};
    // With a two-character separator, "XYXY" leaves an empty piece between the two separators, and
    // that piece is dropped.
    QTest::newRow("long separator") << "aXYbXYXYc" << "XY" << QStringList{"a", "b", "c"};
    QTest::newRow("blank items kept") << " ; " << ";" << QStringList{" ", " "};
}

void TestTextHelpers::splitToList()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, expected);
    QCOMPARE(TextHelpers::splitToList(text, separator), expected);
}

void TestTextHelpers::extractBetween_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The last "[" at "[3" has no "]" after it, so the last complete pair, "[2]", supplies the
    // value "2".
    QTest::newRow("last complete wins") << "[" << "]" << "[1] [2] [3" << "2";
    QTest::newRow("none") << "[" << "]" << "abc" << "";
    QTest::newRow("no start") << "[" << "]" << "abc]" << "";
    // An empty value and a failed match both give an empty string, so callers cannot tell them
    // apart.
    QTest::newRow("empty value") << "[" << "]" << "x[]y" << "";
    // Three start markers occur but the last has no end marker, so the second pair wins with
    // "100.00".
    QTest::newRow("markers") << "ffmpeg_release_time=" << "=ffmpeg_release_time"
                             << "ffmpeg_release_time=50.00=ffmpeg_release_time\nffmpeg_release_time=100.00=ffmpeg_release_time\nffmpeg_release_time=12"
                             << "100.00";
    // The start marker must end at or before the end marker begins.
    QTest::newRow("overlapping markers") << "ab" << "ba" << "xaba" << "";
    // The only ">" comes before the only "<", and nothing closes the "<", so there is no match.
    QTest::newRow("end before any start") << "<" << ">" << "> <" << "";
}

void TestTextHelpers::extractBetween()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TextHelpers::extractBetween(start, end, text), expected);
}

void TestTextHelpers::clockTextToSeconds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    // 1*3600 + 2*60 + 3 = 3723; the fraction is parsed but does not add to the result.
    QTest::newRow("fraction") << "01:02:03.5" << qint64(3723);
    // Any shape other than exactly h:m:s.f gives 0 rather than an error, as in the next three
    // rows.
    QTest::newRow("no fraction") << "01:02:03" << qint64(0);
    QTest::newRow("two parts") << "1:2.5" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("two dots") << "00:00:01.5.5" << qint64(0);
    // Parts are not range-checked: 360000 + 4500 + 80 = 364580.
    QTest::newRow("large parts") << "100:75:80.0" << qint64(100 * 3600 + 75 * 60 + 80);
    QTest::newRow("duration marker") << "00:03:20.00" << qint64(200);
    // 32-bit arithmetic wraps instead of overflowing.
    QTest::newRow("wraps") << "2000000:00:00.0" << qint64(qint32(quint32(2000000u * 3600u)));
}

void TestTextHelpers::clockTextToSeconds()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(TextHelpers::clockTextToSeconds(text), expected);
}

void TestTextHelpers::clockTextToSecondsRaisesOnNonNumbers_data()
{
    QTest::addColumn<QString>("text");
    // Numeric-looking fields that do not parse throw ZError of kind Convert instead of returning
    // 0.
    QTest::newRow("letters") << "aa:bb:cc.dd";
    QTest::newRow("bad fraction") << "00:00:01.x";
    // The hour field alone does not fit in 32 bits, so parsing fails, whereas in the "wraps" row
    // each field fits and only the product wraps.
    QTest::newRow("beyond 32 bits") << "9999999999:00:00.0";
}

void TestTextHelpers::clockTextToSecondsRaisesOnNonNumbers()
{
    QFETCH(QString, text);
    try {
        TextHelpers::clockTextToSeconds(text);
        // QFAIL is reached only if no exception was thrown; an exception of any other type leaves
        // the test uncaught.
        QFAIL("no conversion error");
    } catch (const ZError &e) {
        QCOMPARE(e.kind(), ZError::Convert);
    }
}

void TestTextHelpers::secondsToClockText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    // 3599 = 59*60 + 59; each field is padded to two digits.
    QTest::newRow("3599") << qint64(3599) << "00:59:59";
    // Hours do not wrap at 24: 360000 / 3600 = 100 gives a three-digit hour field.
    QTest::newRow("360000") << qint64(360000) << "100:00:00";
    QTest::newRow("0") << qint64(0) << "00:00:00";
    QTest::newRow("3723") << qint64(3723) << "01:02:03";
}

void TestTextHelpers::secondsToClockText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(TextHelpers::secondsToClockText(seconds), expected);
}

void TestTextHelpers::trim()
{
    QCOMPARE(TextHelpers::trim(QStringLiteral(" \t00:01:00\r\n ")), QStringLiteral("00:01:00"));
    // Text made only of blanks trims down to an empty string.
    QCOMPARE(TextHelpers::trim(QStringLiteral("   ")), QString());
    // Whitespace inside the text is kept; only the ends are trimmed.
    QCOMPARE(TextHelpers::trim(QStringLiteral("a b")), QStringLiteral("a b"));
}

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
