// The queue estimate on synthetic runs, on the test's own clock: scripts of
// jobs, progress reports and clock readings with the figures expected at
// chosen moments; and whole runs played on a machine whose cost per job is
// known, with the estimate checked against the real time left all along;
// and real runs recorded on this machine, played again.
#include "engine/media/MediaProbe.h"
#include "engine/queue/QueueEstimator.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

class CliQueueEstimator : public QObject
{
    Q_OBJECT

private slots:
    void scripts_data()
    {
        QTest::addColumn<QStringList>("script");

        // Nothing known before the first progress; the share by seconds.
        QTest::newRow("equal jobs, one at a time") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 320x240", "job 3 10 320x240", "job 4 10 320x240",
            "expect files=0/4 percent=0 remaining=-1",
            "at 0.5", "start 1",
            "expect remaining=-1",
            "at 2.5", "progress 1 5/10",
            "expect remaining>0 percent=12.5 speed=2 elapsed=2.5",
            "at 4.5", "end 1 done", "start 2",
            "expect files=1/4 percent=25 remaining>0",
        };
        // Elapsed time and the pace leave the pause out; the figure shown
        // does not count down while paused.
        QTest::newRow("a pause is not counted") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 320x240",
            "at 0", "start 1", "at 2", "progress 1 5/10", "expect remaining>0", "pause",
            "at 60", "expect elapsed=2 remaining=same", "resume",
            "at 62", "progress 1 10/10", "end 1 done", "start 2",
            "expect elapsed=4 speed=2.5 remaining>0",
        };
        // Trims shorten the work; the percentage is weighted by seconds.
        QTest::newRow("percentage by seconds") << QStringList{
            "begin mp4 1", "job 1 30 320x240", "job 2 10 320x240",
            "at 0", "start 1", "at 3", "progress 1 30/30", "end 1 done", "start 2",
            "expect percent=75 files=1/2 speed=10",
        };
        // A job not probed counts with the length its encoder reports and
        // the frame size of the others.
        QTest::newRow("unknown work") << QStringList{
            "begin mp4 1", "job 1 ? ?", "job 2 ? ?",
            "expect percent=0 remaining=-1",
            "at 0", "start 1", "at 1", "progress 1 0/1",
            "expect percent=0",
            "at 2", "progress 1 4/8",
            "expect percent=25 remaining>0",
        };
        // Failed and skipped jobs end like converted ones, but only what was
        // converted counts for the speed. A stopped job is not done: only
        // what it had converted counts.
        QTest::newRow("jobs that end without converting") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 320x240", "job 3 10 320x240", "job 4 10 320x240",
            "at 0", "start 1", "at 2", "progress 1 10/10", "end 1 done",
            "start 2", "at 4", "progress 2 2/10", "end 2 failed",
            "start 3", "end 3 skipped",
            "expect files=3/4 percent=75 speed=3 remaining>0",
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
        // What a queue learned serves the next one of the same format and
        // number of slots from its first second.
        QTest::newRow("learned for the next queue") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "at 0", "start 1", "at 4", "progress 1 10/10", "end 1 done",
            "begin mp4 1", "job 7 20 320x240", "job 8 5 320x240",
            "expect remaining>0 elapsed=0",
            "begin mkv 1", "job 9 20 320x240",
            "expect remaining=-1",
            "begin mp4 2", "job 9 20 320x240",
            "expect remaining=-1",
        };
        // The figure eases; a job added, removed or failed shows at once.
        QTest::newRow("changes to the queue show at once") << QStringList{
            "begin mp4 1", "job 1 10 320x240", "job 2 10 320x240",
            "at 0", "start 1", "at 2", "progress 1 5/10",
            "expect remaining>0",
            "job 3 10 320x240",
            "expect remaining=raised",
            "remove 3",
            "expect remaining=lowered",
            "at 3", "progress 1 6/10", "end 1 failed", "start 2",
            "expect remaining=lowered",
        };
    }

    void scripts()
    {
        QFETCH(QStringList, script);
        qint64 nowMs = 0;
        double lastRemaining = -1;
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
            } else if (op == QLatin1String("remove")) {
                estimator.removeJob(w.at(1).toULongLong());
            } else if (op == QLatin1String("pause")) {
                estimator.pause();
            } else if (op == QLatin1String("resume")) {
                estimator.resume();
            } else if (op == QLatin1String("expect")) {
                const QueueEstimator::Snapshot s = estimator.snapshot();
                const double before = lastRemaining;
                lastRemaining = s.remainingSeconds;
                for (const QString &pair : w.mid(1)) {
                    if (pair == QLatin1String("remaining>0")) {
                        QVERIFY2(s.remainingSeconds > 0, qPrintable(line));
                        continue;
                    }
                    const QString key = pair.section(QLatin1Char('='), 0, 0);
                    const QString value = pair.section(QLatin1Char('='), 1);
                    const QString where = QStringLiteral("%1 at \"%2\"").arg(key, line);
                    if (key == QLatin1String("files")) {
                        QCOMPARE(QStringLiteral("%1/%2").arg(s.filesDone).arg(s.filesTotal), value);
                        continue;
                    }
                    // Against the figure the step before showed.
                    if (value == QLatin1String("same")) {
                        QCOMPARE(s.remainingSeconds, before);
                        continue;
                    }
                    if (value == QLatin1String("raised") || value == QLatin1String("lowered")) {
                        QVERIFY2(value == QLatin1String("raised") ? s.remainingSeconds > before + 0.5
                                                                   : s.remainingSeconds < before - 0.5,
                                 qPrintable(QStringLiteral("%1: %2 after %3").arg(where).arg(s.remainingSeconds).arg(before)));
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

        QTest::newRow("whole file") << 1280 << 720 << false << "00:00:00" << "" << 60.0 << 921600.0;
        QTest::newRow("start trimmed") << 1920 << 1080 << false << "00:00:50" << "" << 10.0 << 2073600.0;
        QTest::newRow("trim past the end") << 320 << 240 << false << "00:00:30" << "00:01:00" << 30.0 << 76800.0;
        QTest::newRow("duration inside") << 640 << 480 << false << "00:00:10" << "00:00:05" << 5.0 << 307200.0;
        QTest::newRow("audio only") << 0 << 0 << true << "00:00:00" << "" << 60.0 << QueueEstimator::AudioOnlyPixels;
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
    }

    // Whole runs on a machine that does one second of work per second,
    // shared evenly by the jobs running: a job costs a start (no progress
    // meanwhile, longer for a larger picture), a cost per second of input
    // and one per second and megapixel. From a tenth of the run on, the figure shown stays within
    // a fifth of the real time left, and in each second it moves besides
    // counting down by under a quarter of itself (but when files are added:
    // the time left is checked from then on).
    void holdsAllAlong_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<QString>("queue");     // WxH:seconds ...
        QTest::addColumn<QString>("addedLater"); // at a third of the queue's work
        QTest::addColumn<double>("drift");      // the machine's pace goes up and down by this share

        const QString mixed = QStringLiteral("426x240:4 1920x1080:12 1280x720:8 640x360:20 1920x1080:6 426x240:16 "
                                             "1280x720:4 854x480:10 1920x1080:20 426x240:8 1280x720:14 640x360:6");
        const QString bigLast = QStringLiteral("426x240:4 426x240:8 640x360:6 426x240:16 640x360:20 854x480:10 "
                                               "1280x720:4 1280x720:8 1280x720:14 1920x1080:6 1920x1080:12 "
                                               "1920x1080:20");
        for (const int parallel : {1, 2}) {
            const QByteArray j = " -j " + QByteArray::number(parallel);
            QTest::newRow("mixed" + j) << parallel << mixed << QString() << 0.0;
            QTest::newRow("smallest first" + j) << parallel << bigLast << QString() << 0.0;
            QTest::newRow("pace drifts" + j) << parallel << mixed << QString() << 0.1;
            QTest::newRow("files added" + j) << parallel << mixed << QStringLiteral("1920x1080:10 426x240:20") << 0.0;
        }
    }

    void holdsAllAlong()
    {
        QFETCH(int, parallel);
        QFETCH(QString, queue);
        QFETCH(QString, addedLater);
        QFETCH(double, drift);
        constexpr double Start = 0.3, PerSecond = 0.02, PerMegapixelSecond = 0.4;
        // Before its first packet the encoder fills its look-ahead: about a
        // second of picture, a cost with the frame size and no progress.
        constexpr double LookAheadSeconds = 1.0;

        struct SimJob
        {
            QueueEstimator::Work work;
            double startLeft = 0;
            double workLeft = 0; // after the start
            double workTotal = 0;
            bool started = false, ended = false;
        };
        std::vector<SimJob> jobs;
        auto parse = [&](const QString &list) {
            for (const QString &item : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QStringList size = item.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('x'));
                SimJob job;
                job.work.seconds = item.section(QLatin1Char(':'), 1).toDouble();
                job.work.pixels = size.at(0).toDouble() * size.at(1).toDouble();
                job.startLeft = Start + LookAheadSeconds * PerMegapixelSecond * job.work.pixels / 1e6;
                job.workTotal = job.workLeft =
                    job.work.seconds * (PerSecond + PerMegapixelSecond * job.work.pixels / 1e6);
                jobs.push_back(job);
            }
        };
        parse(queue);
        double workAtAdding = 0;
        for (const SimJob &job : jobs)
            workAtAdding += job.startLeft + job.workTotal;
        workAtAdding /= 3;

        qint64 nowMs = 0;
        QueueEstimator estimator;
        estimator.setClock([&nowMs] { return nowMs; });
        estimator.begin(QStringLiteral("mp4"), parallel);
        for (std::size_t i = 0; i < jobs.size(); ++i)
            estimator.addJob(i, jobs[i].work);

        // Played in steps of 50 ms: a report from each running job and a
        // reading of the figure every second.
        constexpr qint64 StepMs = 50;
        double workDone = 0;
        qint64 addedAtMs = -1;
        std::vector<std::pair<qint64, double>> shown; // run time, figure
        for (;;) {
            int running = 0;
            for (SimJob &job : jobs)
                running += job.started && !job.ended;
            for (std::size_t i = 0; i < jobs.size() && running < parallel; ++i)
                if (!jobs[i].started) {
                    jobs[i].started = true;
                    estimator.jobStarted(i);
                    ++running;
                }
            if (running == 0)
                break;
            const double pace = 1 + drift * std::sin(nowMs / 1000.0 / 7);
            const double share = pace * StepMs / 1000.0 / running;
            nowMs += StepMs;
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                SimJob &job = jobs[i];
                if (!job.started || job.ended)
                    continue;
                double left = share;
                const double fromStart = std::min(left, job.startLeft);
                job.startLeft -= fromStart;
                left -= fromStart;
                const double fromWork = std::min(left, job.workLeft);
                job.workLeft -= fromWork;
                workDone += fromStart + fromWork;
                const double secondsDone = job.work.seconds * (1 - job.workLeft / job.workTotal);
                if (job.workLeft <= 1e-9 && job.startLeft <= 0) {
                    job.ended = true;
                    estimator.jobProgress(i, {job.work.seconds, job.work.seconds});
                    estimator.jobFinished(i, JobState::Done);
                } else if (nowMs % 1000 == 0 && job.startLeft <= 0) {
                    estimator.jobProgress(i, {secondsDone, job.work.seconds});
                }
            }
            if (!addedLater.isEmpty() && addedAtMs < 0 && workDone >= workAtAdding) {
                const std::size_t first = jobs.size();
                parse(addedLater);
                for (std::size_t i = first; i < jobs.size(); ++i)
                    estimator.addJob(i, jobs[i].work);
                addedAtMs = nowMs;
            }
            if (nowMs % 1000 == 0)
                shown.emplace_back(nowMs, estimator.snapshot().remainingSeconds);
        }
        const double total = nowMs / 1000.0;

        double worstError = 0, worstMove = 0;
        for (std::size_t k = 1; k < shown.size(); ++k) {
            const double at = shown[k].first / 1000.0;
            const double left = total - at;
            // Before files are added the time left was that of the others
            // (the row without them).
            if (at < 0.1 * total || left < 0.1 * total || shown[k].first < addedAtMs)
                continue;
            const double error = (shown[k].second - left) / left;
            QVERIFY2(std::abs(error) <= 0.2, qPrintable(QStringLiteral("at %1 s of %2 s: %3 s shown, %4 s left")
                                                            .arg(at).arg(total).arg(shown[k].second).arg(left)));
            worstError = std::max(worstError, std::abs(error));
            if (addedAtMs > shown[k - 1].first && addedAtMs <= shown[k].first)
                continue;
            const double move = std::abs(shown[k].second - (shown[k - 1].second - 1)) / shown[k - 1].second;
            QVERIFY2(move <= 0.25, qPrintable(QStringLiteral("at %1 s: %2 s shown after %3 s")
                                                  .arg(at).arg(shown[k].second).arg(shown[k - 1].second)));
            worstMove = std::max(worstMove, move);
        }
        qDebug("run of %.0f s: worst error %.1f %%, worst move %.1f %%", total, 100 * worstError, 100 * worstMove);
    }

    // Real runs recorded on this machine (the estimate benchmark's mixed
    // queue of 12 clips, one and two at a time, on two days: each job's
    // start, progress and end as the runner told them, and the moments the
    // figure was read), played again: at a tenth, a quarter, half and three
    // quarters of each run the figure read is within 20 % of the time that
    // was left. The first figure comes before any large job has shown its
    // pace; it must not hold the run's first tenth back.
    void recordedRuns()
    {
        QFile file(QStringLiteral(ZENDREL_SOURCE_DIR "/tests/cli/data/estimate-runs.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        struct Run
        {
            int parallel = 1;
            double total = 0;
            std::vector<std::pair<double, double>> shown; // run time, figure
        };
        std::vector<Run> runs;
        std::unique_ptr<QueueEstimator> estimator;
        qint64 nowMs = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.value(0) == "run") {
                runs.push_back({f.value(1).toInt(), f.value(3).toDouble(), {}});
                nowMs = 0;
                estimator = std::make_unique<QueueEstimator>();
                estimator->setClock([&nowMs] { return nowMs; });
                estimator->begin(QStringLiteral("mp4_h264_aac"), runs.back().parallel);
            } else if (!estimator || f.size() < 2) {
                continue;
            } else if (f.at(0) == "job") {
                estimator->addJob(f.at(1).toULongLong(), {f.value(2).toDouble(), f.value(3).toDouble()});
            } else {
                nowMs = f.at(0).toLongLong();
                const quint64 id = f.value(2).toULongLong();
                if (f.at(1) == "sample")
                    runs.back().shown.emplace_back(nowMs / 1000.0, estimator->snapshot().remainingSeconds);
                else if (f.at(1) == "start")
                    estimator->jobStarted(id);
                else if (f.at(1) == "progress")
                    estimator->jobProgress(id, {f.value(3).toDouble(), f.value(4).toDouble()});
                else if (f.at(1) == "end")
                    estimator->jobFinished(id, JobState(f.value(3).toInt()));
            }
        }
        QVERIFY(!runs.empty());
        for (const Run &run : runs) {
            for (const double fraction : {0.1, 0.25, 0.5, 0.75}) {
                // The last reading by then, against the time left when it was read.
                const auto read = std::find_if(run.shown.rbegin(), run.shown.rend(),
                                               [&](const auto &s) { return s.first <= fraction * run.total; });
                QVERIFY(read != run.shown.rend());
                const double left = run.total - read->first;
                QVERIFY2(std::abs(read->second - left) <= 0.2 * left,
                         qPrintable(QStringLiteral("-j %1, run of %2 s: at %3 s, %4 s shown for %5 s left")
                                        .arg(run.parallel)
                                        .arg(run.total)
                                        .arg(read->first)
                                        .arg(read->second)
                                        .arg(left)));
            }
        }
    }

};

QTEST_GUILESS_MAIN(CliQueueEstimator)
#include "cli_queueestimator.moc"
