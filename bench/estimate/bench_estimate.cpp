// Runs one queue through the engine's Runner with the real encoder, a few
// times, and prints how far the queue estimate's time remaining was off at
// 25, 50 and 75 % of each run's wall time against the time the run really
// took, and the median over the runs: a burst of other work on the machine
// mid-run throws any estimate off, the median shows the estimate's own error.
// Usage: bench_estimate PROGRAM_DIR OUTPUT_DIR LABEL GOAL_PERCENT ROUNDS CLIP...
#include "engine/queue/JobQueue.h"
#include "engine/media/MediaProbe.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/running/Runner.h"
#include "engine/profiles/SettingBoxes.h"
#include "engine/profiles/Profile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

QString signedText(double percent)
{
    return (percent >= 0 ? QStringLiteral("+") : QString()) + QString::number(percent, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: bench_estimate PROGRAM_DIR OUTPUT_DIR LABEL GOAL_PERCENT ROUNDS CLIP...\n");
        return 2;
    }
    const QString programDir = args.at(1) + QLatin1Char('/');
    const QString outputDir = args.at(2);
    const QString label = args.at(3);
    const double goal = args.at(4).toDouble();
    const int rounds = std::max(1, args.at(5).toInt());
    const QStringList clips = args.mid(6);

    Profile profile;
    profile.loadFromFile(programDir + QStringLiteral("profile/mp4_h264_aac.pf"));
    JobSettings settings = SettingBoxes::defaults(profile);

    JobQueue queue;
    for (const QString &clip : clips)
        queue.addFile(clip);
    Runner runner(&queue);
    runner.setProgramDir(programDir);
    runner.setLogPath(outputDir + QStringLiteral("/logFile.txt"));

    // Every clip is probed before the run, as the window does when files
    // are added.
    QHash<QString, QueueEstimator::Work> works;
    MediaProbe probe(programDir + QStringLiteral("libm9s.exe"));
    QObject::connect(&probe, &MediaProbe::probed, [&](const QString &path, const MediaInfo &info) {
        works.insert(path, QueueEstimator::workOf(info, QStringLiteral("00:00:00"), {}));
        if (works.size() == clips.size())
            QCoreApplication::exit(0);
    });
    for (const QString &clip : clips)
        probe.probe(clip);
    app.exec();

    // Each round runs the whole queue with a fresh estimator (nothing
    // learned before), sampling its time remaining every quarter second.
    struct Sample
    {
        double at;
        double remaining;
    };
    const double fractions[] = {0.25, 0.5, 0.75};
    std::vector<double> errors[3];
    for (int round = 1; round <= rounds; ++round) {
        std::vector<Sample> samples;
        QueueEstimator estimator;
        QElapsedTimer clock;
        QTimer sampler;
        sampler.setInterval(250);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            samples.push_back({clock.elapsed() / 1000.0, estimator.snapshot().remainingSeconds});
        });
        // Each job's wall time, to show how steady the machine was.
        QHash<quint64, double> startedAt;
        std::vector<double> jobTimes;
        const QMetaObject::Connection jobStart = QObject::connect(
            &runner, &Runner::jobStarted, [&](quint64 id) { startedAt.insert(id, clock.elapsed() / 1000.0); });
        const QMetaObject::Connection jobEnd =
            QObject::connect(&runner, &Runner::jobFinished, [&](quint64 id, JobState) {
                jobTimes.push_back(clock.elapsed() / 1000.0 - startedAt.value(id));
            });
        RunSummary summary;
        const QMetaObject::Connection ended = QObject::connect(&runner, &Runner::runFinished, [&](const RunSummary &s) {
            summary = s;
            QCoreApplication::exit(0);
        });

        estimator.begin(QStringLiteral("mp4_h264_aac"), 1);
        for (int row = 0; row < queue.count(); ++row)
            estimator.addJob(queue.at(row).id, works.value(queue.at(row).inputPath));
        estimator.attach(&runner);
        clock.start();
        sampler.start();
        // Each round writes over the outputs of the one before.
        runner.planner().setRememberedAnswer(OutputPlanner::OverwriteAll);
        runner.start(outputDir, settings);
        app.exec();
        QObject::disconnect(ended);
        QObject::disconnect(jobStart);
        QObject::disconnect(jobEnd);
        const double total = clock.elapsed() / 1000.0;
        if (summary.converted != clips.size()) {
            std::fprintf(stderr, "error: %d of %lld clips converted (%s)\n", summary.converted, qlonglong(clips.size()),
                         qPrintable(summary.error));
            return 1;
        }

        QStringList times;
        for (double t : jobTimes)
            times << QString::number(t, 'f', 1);
        QString line = QStringLiteral("  round %1, %2 s (jobs %3 s):")
                           .arg(round)
                           .arg(total, 0, 'f', 1)
                           .arg(times.join(QLatin1Char('/')));
        for (int i = 0; i < 3; ++i) {
            const double at = fractions[i] * total;
            double estimate = -1;
            for (const Sample &s : samples)
                if (s.at <= at)
                    estimate = s.remaining;
            const double actual = total - at;
            const double error = estimate < 0 ? NAN : 100.0 * (estimate - actual) / actual;
            errors[i].push_back(error);
            line += QStringLiteral("  %1 %: %2 s for %3 s (%4 %)")
                        .arg(int(fractions[i] * 100))
                        .arg(estimate, 0, 'f', 1)
                        .arg(actual, 0, 'f', 1)
                        .arg(signedText(error));
        }
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }

    QString line =
        QStringLiteral("%1, %2 clips, median error over %3 rounds:").arg(label).arg(clips.size()).arg(rounds);
    double halfway = 0;
    for (int i = 0; i < 3; ++i) {
        std::sort(errors[i].begin(), errors[i].end());
        const size_t n = errors[i].size();
        const double median = n % 2 ? errors[i][n / 2] : (errors[i][n / 2 - 1] + errors[i][n / 2]) / 2;
        if (i == 1)
            halfway = median;
        line += QStringLiteral("  %1 %: %2 %").arg(int(fractions[i] * 100)).arg(signedText(median));
    }
    line += QStringLiteral("  [half-way target within %1 %: %2]")
                .arg(goal)
                .arg(std::abs(halfway) <= goal ? QStringLiteral("met") : QStringLiteral("missed"));
    std::printf("%s\n", qPrintable(line));
    return 0;
}
