// Reading the encoder's progress markers for one job: the input's length,
// the seconds written, the trim, and values that do not read.
#include "TestFiles.h"

#include "engine/running/ProgressTracker.h"

#include <QTest>

namespace {

QString dur(const QString &v)
{
    return QStringLiteral("ffmpeg_release_duration=") + v + QStringLiteral("=ffmpeg_release_duration");
}
QString tim(const QString &v)
{
    return QStringLiteral("ffmpeg_release_time=") + v + QStringLiteral("=ffmpeg_release_time");
}

} // namespace

class TestProgressTracker : public QObject
{
    Q_OBJECT

private slots:
    void markers_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QStringList>("before"); // deliveries read first
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("inputDuration");
        QTest::addColumn<qint64>("maxTime");
        QTest::addColumn<double>("secondsDone");
        QTest::addColumn<int>("percent");
        QTest::addColumn<qint64>("endSeconds");

        const QString z = QStringLiteral("00:00:00");
        const QString d200 = dur("00:03:20.00");
        // The duration marker's value 00:03:20.00 reads as 3·60+20 = 200 seconds; with no time
        // read yet the largest time and percent stay 0, and the end is the start 0 plus 200.
        QTest::newRow("duration marker") << z << "" << QStringList{} << "Input #0 " + d200 + " x" << 200LL << 0LL
                                         << 0.0 << 0 << 200LL;
        // Of two complete time markers in one delivery the later one counts: 100 of 200 seconds
        // gives 50 percent.
        QTest::newRow("last complete time wins") << z << "" << QStringList{d200}
                                                 << tim("50.00") + " frame=9 " + tim("100.00") << 200LL << 100LL
                                                 << 100.0 << 50 << 200LL;
        QTest::newRow("duration and time in one chunk") << z << "" << QStringList{} << d200 + "\n" + tim("100.00")
                                                        << 200LL << 100LL << 100.0 << 50 << 200LL;
        // A time marker without its closing half is passed over, so the complete 10.00 before it
        // gives 10/200 = 5 percent.
        QTest::newRow("cut-off pair ignored") << z << "" << QStringList{d200}
                                              << tim("10.00") + " ffmpeg_release_time=12" << 200LL << 10LL << 10.0
                                              << 5 << 200LL;
        // A cut-off marker alone changes nothing: the 30 read earlier stays, 30/200 = 15 percent.
        QTest::newRow("cut-off pair only") << z << "" << QStringList{d200, tim("30")} << "ffmpeg_release_time=12"
                                           << 200LL << 30LL << 30.0 << 15 << 200LL;
        // The seconds done are the time as told; the largest time in whole
        // seconds rounds halves to even.
        QTest::newRow("trimmed item") << "00:01:00" << "00:02:00" << QStringList{} << tim("60.4") << 0LL << 60LL
                                      << 60.4 << 50 << 180LL;
        // With no length marker the trim's duration is the whole: 2.5 of 100 seconds is 2.5
        // percent, which rounds to 2, and the largest time 2.5 rounds to 2.
        QTest::newRow("half down to even") << z << "00:01:40" << QStringList{} << tim("2.5") << 0LL << 2LL << 2.5
                                           << 2 << 100LL;
        QTest::newRow("half up to even") << z << "00:01:40" << QStringList{} << tim("3.5") << 0LL << 4LL << 3.5 << 4
                                         << 100LL;
        // Both 0.96 and 1.37 round to a largest time of 1; the percent takes the exact 1.37 of 4
        // seconds, 34.25, and rounds to 34.
        QTest::newRow("hundredths") << z << "00:00:04" << QStringList{tim("0.96")} << tim("1.37") << 0LL << 1LL << 1.37
                                    << 34 << 4LL;
        // 1 of 8 seconds is 12.5 percent, rounded to the even 12; the next row's 3 of 8 is 37.5,
        // rounded to 38.
        QTest::newRow("percent half to even, down") << z << "00:00:08" << QStringList{} << tim("1") << 0LL << 1LL
                                                    << 1.0 << 12 << 8LL;
        QTest::newRow("percent half to even, up") << z << "00:00:08" << QStringList{} << tim("3") << 0LL << 3LL
                                                  << 3.0 << 38 << 8LL;
        // Reaching or passing the end is shown as 99 percent, never 100, and the end stays 10
        // whatever time is told.
        QTest::newRow("stops at 99") << z << "00:00:10" << QStringList{} << tim("10.0") << 0LL << 10LL << 10.0 << 99
                                     << 10LL;
        QTest::newRow("past the end") << z << "00:00:10" << QStringList{} << tim("50") << 0LL << 50LL << 50.0 << 99
                                      << 10LL;
        // The largest time keeps 100 while the percent follows the latest time told: 40 of 200
        // gives 20.
        QTest::newRow("smaller time shown as it is") << z << "" << QStringList{d200, tim("100")} << tim("40.0")
                                                     << 200LL << 100LL << 40.0 << 20 << 200LL;
        QTest::newRow("no marker: the largest time") << z << "" << QStringList{d200, tim("50")}
                                                     << "frame=  10 fps=0.0" << 200LL << 50LL << 50.0 << 25 << 200LL;
        QTest::newRow("empty delivery") << z << "" << QStringList{d200, tim("50")} << "" << 200LL << 50LL << 50.0
                                        << 25 << 200LL;
        // Blanks, tabs and carriage returns around a value are dropped before it is read, so both
        // markers read as in the plain rows.
        QTest::newRow("blanks and controls around values") << z << "" << QStringList{}
                                                           << dur(" 00:03:20.00\r") + tim("\t12.0 \r") << 200LL
                                                           << 12LL << 12.0 << 6 << 200LL;
        // With no length known and a start of 0 the end follows the largest time, here 1, and the
        // percent holds at 99.
        QTest::newRow("unknown length, start 0") << z << "" << QStringList{} << tim("1.0") << 0LL << 1LL << 1.0 << 99
                                                 << 1LL;
        // With no length known and a later start no end can be given, so the end and percent are
        // 0.
        QTest::newRow("unknown length, later start") << "00:01:00" << "" << QStringList{} << tim("30") << 0LL << 30LL
                                                     << 30.0 << 0 << 0LL;
        // A start of 120 seconds past a 100-second input leaves the percent at 0 and the end at
        // the input's length.
        QTest::newRow("start beyond the input") << "00:02:00" << "" << QStringList{dur("00:01:40.00")} << tim("10")
                                                << 100LL << 10LL << 10.0 << 0 << 100LL;
        QTest::newRow("duration value without fraction") << z << "" << QStringList{dur("00:00:55.00")}
                                                         << dur("00:03:20") << 0LL << 0LL << 0.0 << 0 << 1LL;
        QTest::newRow("hours above 23") << z << "" << QStringList{} << dur("100:00:00.00") << 360000LL << 0LL << 0.0
                                        << 0 << 360000LL;
        // The start 1:00:00 still reads as 3600 seconds, leaving 7200 − 3600 = 3600 to convert;
        // 900 of them is 25 percent.
        QTest::newRow("start without leading hour digit") << "1:00:00" << "" << QStringList{dur("02:00:00.00")}
                                                          << tim("900") << 7200LL << 900LL << 900.0 << 25 << 7200LL;
        // A start that does not read counts as 0, so 50 of 100 seconds is 50 percent.
        QTest::newRow("start that does not read counts from 0") << "ab:cd:ef" << "" << QStringList{dur("00:01:40.00")}
                                                                << tim("50") << 100LL << 50LL << 50.0 << 50 << 100LL;
    }
    void markers()
    {
        QFETCH(QString, start);
        QFETCH(QString, duration);
        QFETCH(QStringList, before);
        QFETCH(QString, text);
        QFETCH(qint64, inputDuration);
        QFETCH(qint64, maxTime);
        QFETCH(double, secondsDone);
        QFETCH(int, percent);
        QFETCH(qint64, endSeconds);

        // The trim strings are given at construction; each read() takes one delivery of the
        // encoder's text, and the state it builds carries into the next call.
        ProgressTracker tracker(start, duration);
        for (const QString &delivery : before)
            tracker.read(delivery);
        const JobProgress p = tracker.read(text);

        QCOMPARE(tracker.inputDurationSeconds(), inputDuration);
        QCOMPARE(tracker.maxTimeSeconds(), maxTime);
        QCOMPARE(p.secondsDone, secondsDone);
        QCOMPARE(p.percent, percent);
        QCOMPARE(p.endSeconds, endSeconds);
        // progress() must give back the same figures as the last read() returned, without reading
        // anything.
        QCOMPARE(tracker.progress().percent, percent);
        QCOMPARE(tracker.progress().secondsDone, secondsDone);
    }

    // A marker whose value does not read is passed over: the last good
    // values stay and the job's progress goes on, never an error.
    void valuesThatDoNotRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("maxTime");
        QTest::newRow("comma decimal") << tim("1,5") << 20LL;
        QTest::newRow("group separator") << tim("1,000.5") << 20LL;
        QTest::newRow("not a number") << tim("N/A") << 20LL;
        QTest::newRow("letters") << tim("x") << 20LL;
        QTest::newRow("infinite") << tim("inf") << 20LL;
        QTest::newRow("duration parts") << dur("aa:bb:cc.dd") << 20LL;
        QTest::newRow("time marker around itself") << "ffmpeg_release_time=x=ffmpeg_release_time" << 20LL;
        QTest::newRow("bad length, good time") << dur("aa:bb:cc.dd") + "\n" + tim("30") << 30LL;
    }
    void valuesThatDoNotRead()
    {
        QFETCH(QString, text);
        QFETCH(qint64, maxTime);
        // Every row starts from a good length of 200 seconds and a time of 20, so a value that
        // does not read leaves 20 seconds and 10 percent.
        ProgressTracker tracker(QStringLiteral("00:00:00"), QString());
        tracker.read(dur("00:03:20.00"));
        tracker.read(tim("20"));
        const JobProgress p = tracker.read(text);
        QCOMPARE(tracker.inputDurationSeconds(), 200LL);
        QCOMPARE(tracker.maxTimeSeconds(), maxTime);
        QCOMPARE(p.secondsDone, double(maxTime));
        // The length is 200 seconds here, so the percent is half the seconds done: 30 seconds in
        // the last row gives 15.
        QCOMPARE(p.percent, int(maxTime / 2));
        QCOMPARE(p.endSeconds, 200LL);

        // The next good marker is read as usual.
        QCOMPARE(tracker.read(tim("100")).percent, 50);
    }

    void nothingReadYet()
    {
        // Before any read, the trim alone sets the figures: 10 seconds to do, ending at 5 + 10 =
        // 15.
        const ProgressTracker tracker(QStringLiteral("00:00:05"), QStringLiteral("00:00:10"));
        const JobProgress p = tracker.progress();
        QCOMPARE(p.percent, 0);
        QCOMPARE(p.secondsDone, 0.0);
        QCOMPARE(p.secondsToDo, 10.0);
        QCOMPARE(p.endSeconds, 15LL);
    }
};

// Runs without a GUI application object, since the tracker is read from plain strings alone.
QTEST_GUILESS_MAIN(TestProgressTracker)
#include "tst_progresstracker.moc"
