// The queue estimate on synthetic runs: each row is a script of jobs,
// progress reports and clock readings (the clock is the test's), with the
// figures expected at chosen moments.
#include "engine/media/MediaProbe.h"
#include "engine/queue/QueueEstimator.h"

#include <QtTest>

#include <cmath>

class CliQueueEstimator : public QObject
{
    Q_OBJECT

private slots:
    void scripts_data()
    {
        QTest::addColumn<QStringList>("script");

        // Four equal jobs one at a time: the first one's pace stands for all.
        QTest::newRow("equal jobs, one at a time") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 320x240", "job 3 10 320x240", "job 4 10 320x240",
            "expect files=0/4 percent=0 remaining=-1",
            "at 0.5", "start 1",
            "at 2.5", "progress 1 5/10",
            // Job 1 needs 2 s more, each other one 4 s.
            "expect remaining=14 percent=12.5 speed=2 elapsed=2.5",
            "at 4.5", "end 1 done", "start 2",
            "expect files=1/4 percent=25 remaining=12",
        };
        // Elapsed time and the pace leave the pause out.
        QTest::newRow("a pause is not counted") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 320x240",
            "at 0", "start 1", "at 2", "progress 1 5/10", "pause",
            "at 60", "expect elapsed=2 remaining=6", "resume",
            "at 62", "progress 1 10/10", "end 1 done", "start 2",
            "expect elapsed=4 remaining=4 speed=2.5",
        };
        // Two slots: the running pair first, then the rest two by two.
        QTest::newRow("two at a time") << QStringList{
            "begin mp4 2", "job 1 10 320x240", "job 2 10 320x240", "job 3 10 320x240", "job 4 10 320x240",
            "job 5 10 320x240",
            "at 0", "start 1", "start 2", "at 2", "progress 1 5/10", "progress 2 5/10",
            "expect remaining=10 percent=20 speed=5",
        };
        // Classes are learned apart; a class not seen yet borrows from the
        // others of its format by a fixed cost plus a cost per pixel-second.
        QTest::newRow("per class, and a new class fitted") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 1280x720", "job 3 10 320x240", "job 4 10 1280x720",
            "job 5 10 1920x1080",
            "at 0", "start 1", "at 2", "progress 1 10/10", "end 1 done", "start 2",
            // Only 240p known: the others go by pixels, 2 s per 768000
            // pixel-seconds: 24 + 2 + 24 + 54.
            "expect remaining=104",
            "at 14", "progress 2 10/10", "end 2 done", "start 3",
            // 240p 2 s, 720p 12 s, 1080p 1.0909 + 20736000 x 10/8448000 s.
            "expect remaining=39.636",
        };
        // The machine slowed down: the latest job counts most (an older
        // one weighs 0.9), so 3.05 s rather than the plain mean of 3 s.
        QTest::newRow("the latest jobs count most") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 320x240", "job 3 10 320x240",
            "at 0", "start 1", "at 2", "progress 1 10/10", "end 1 done",
            "start 2", "at 6", "progress 2 10/10", "end 2 done", "start 3",
            "expect remaining=3.053",
        };
        // A young job looks slow (the encoder's start, reports a second
        // apart): its pace moves its own estimate a little, never what the
        // class learned. Job 2: 0.1 x 15 + 0.9 x 2 = 3.3 s, 1.8 s to go.
        QTest::newRow("a young job does not teach") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 320x240", "job 3 10 320x240",
            "at 0", "start 1", "at 2", "progress 1 10/10", "end 1 done",
            "start 2", "at 3.5", "progress 2 1/10",
            "expect remaining=3.8",
        };
        // Trims shorten the work; the percentage is weighted by seconds.
        QTest::newRow("percentage by seconds") << QStringList{
            "begin mp4 1", "job 1 30 320x240", "job 2 10 320x240",
            "at 0", "start 1", "at 3", "progress 1 30/30", "end 1 done", "start 2",
            "expect percent=75 files=1/2 remaining=1 speed=10",
        };
        // A job not probed counts with the length its encoder reports and
        // the frame size of the others.
        QTest::newRow("unknown work") << QStringList{
            "begin mp4 1", "job 1 ? ?", "job 2 ? ?",
            "expect percent=0 remaining=-1",
            "at 0", "start 1", "at 1", "progress 1 0/1",
            "expect percent=0",
            "at 2", "progress 1 4/8",
            "expect percent=25 remaining=6",
        };
        // Failed and skipped jobs end like converted ones, but only what was
        // converted counts for the speed, and they teach nothing. A stopped
        // job is not done: only what it had converted counts.
        QTest::newRow("jobs that end without converting") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 320x240", "job 3 10 320x240", "job 4 10 320x240",
            "at 0", "start 1", "at 2", "progress 1 10/10", "end 1 done",
            "start 2", "at 4", "progress 2 2/10", "end 2 failed",
            "start 3", "end 3 skipped",
            "expect files=3/4 percent=75 speed=3 remaining=2",
            "start 4", "at 5", "progress 4 4/10", "end 4 stopped",
            "expect files=3/4 percent=85 remaining=0",
        };
        // A length the encoder tells late (longer than the others') adds
        // work, but the share shown never goes back.
        QTest::newRow("the share never goes back") << QStringList{
            "begin mp4 1", "job 1 ? ?", "job 2 ? ?",
            "at 0", "start 1", "at 1", "progress 1 8/8", "end 1 done",
            "expect percent=50", "start 2",
            "at 2", "progress 2 1/40",
            "expect percent=50",
            "at 3", "progress 2 32/40",
            "expect percent=83.333",
        };
        // What a queue learned serves the next one from its first second.
        QTest::newRow("learned for the next queue") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "at 0", "start 1", "at 4", "progress 1 10/10", "end 1 done",
            "begin mp4 1", "job 7 20 320x240", "job 8 5 320x240",
            "expect remaining=10 elapsed=0",
            "begin mkv 1", "job 9 20 320x240",
            "expect remaining=-1",
        };
    }

    void scripts()
    {
        QFETCH(QStringList, script);
        qint64 nowMs = 0;
        QueueEstimator estimator;
        estimator.setClock([&nowMs] { return nowMs; });

        auto state = [](const QString &word) {
            if (word == QLatin1String("done"))
                return JobState::Done;
            if (word == QLatin1String("failed"))
                return JobState::Failed;
            if (word == QLatin1String("stopped"))
                return JobState::Stopped;
            return JobState::Skipped;
        };
        for (const QString &line : std::as_const(script)) {
            const QStringList w = line.split(QLatin1Char(' '));
            const QString &op = w.at(0);
            if (op == QLatin1String("begin")) {
                estimator.begin(w.at(1), w.at(2).toInt());
            } else if (op == QLatin1String("job")) {
                QueueEstimator::Work work;
                if (w.at(2) != QLatin1String("?"))
                    work.seconds = w.at(2).toDouble();
                if (w.at(3) != QLatin1String("?")) {
                    const QStringList size = w.at(3).split(QLatin1Char('x'));
                    work.pixels = size.at(0).toDouble() * size.at(1).toDouble();
                    work.inputClass = QueueEstimator::classOf(false, size.at(1).toInt());
                }
                estimator.addJob(w.at(1).toULongLong(), work);
            } else if (op == QLatin1String("at")) {
                nowMs = qint64(std::llround(w.at(1).toDouble() * 1000));
            } else if (op == QLatin1String("start")) {
                estimator.jobStarted(w.at(1).toULongLong());
            } else if (op == QLatin1String("progress")) {
                const QStringList p = w.at(2).split(QLatin1Char('/'));
                JobProgress progress;
                progress.secondsDone = p.at(0).toDouble();
                progress.secondsToDo = p.at(1).toDouble();
                estimator.jobProgress(w.at(1).toULongLong(), progress);
            } else if (op == QLatin1String("end")) {
                estimator.jobFinished(w.at(1).toULongLong(), state(w.at(2)));
            } else if (op == QLatin1String("pause")) {
                estimator.pause();
            } else if (op == QLatin1String("resume")) {
                estimator.resume();
            } else if (op == QLatin1String("expect")) {
                const QueueEstimator::Snapshot s = estimator.snapshot();
                for (const QString &pair : w.mid(1)) {
                    const QString key = pair.section(QLatin1Char('='), 0, 0);
                    const QString value = pair.section(QLatin1Char('='), 1);
                    const QString where = QStringLiteral("%1 at \"%2\"").arg(key, line);
                    if (key == QLatin1String("files")) {
                        QCOMPARE(QStringLiteral("%1/%2").arg(s.filesDone).arg(s.filesTotal), value);
                        continue;
                    }
                    const double got = key == QLatin1String("remaining") ? s.remainingSeconds
                                       : key == QLatin1String("percent") ? s.percent
                                       : key == QLatin1String("speed")   ? s.speed
                                                                         : s.elapsedSeconds;
                    QVERIFY2(std::abs(got - value.toDouble()) < 0.01,
                             qPrintable(QStringLiteral("%1: %2, expected %3").arg(where).arg(got).arg(value)));
                }
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + line));
            }
        }
    }

    void workOfProbedFile_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("audioOnly");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("pixels");
        QTest::addColumn<QString>("inputClass");

        QTest::newRow("whole file") << 1280 << 720 << false << "00:00:00" << "" << 60.0 << 921600.0 << "720p";
        QTest::newRow("start trimmed") << 1920 << 1080 << false << "00:00:50" << "" << 10.0 << 2073600.0 << "1080p";
        QTest::newRow("trim past the end")
            << 320 << 240 << false << "00:00:30" << "00:01:00" << 30.0 << 76800.0 << "240p";
        QTest::newRow("duration inside")
            << 640 << 480 << false << "00:00:10" << "00:00:05" << 5.0 << 307200.0 << "480p";
        QTest::newRow("audio only") << 0 << 0 << true << "00:00:00" << "" << 60.0 << QueueEstimator::AudioOnlyPixels
                                    << "audio";
    }

    void workOfProbedFile()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, audioOnly);
        QFETCH(QString, start);
        QFETCH(QString, duration);
        MediaInfo info;
        info.readable = true;
        info.durationSeconds = 60;
        info.width = width;
        info.height = height;
        info.audioOnly = audioOnly;
        const QueueEstimator::Work work = QueueEstimator::workOf(info, start, duration);
        QTEST(work.seconds, "seconds");
        QTEST(work.pixels, "pixels");
        QTEST(work.inputClass, "inputClass");
    }
};

QTEST_GUILESS_MAIN(CliQueueEstimator)
#include "cli_queueestimator.moc"
