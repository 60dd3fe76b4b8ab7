// Runs one queue through the engine's Runner with the real encoder, a few
// times, and prints how far the queue estimate's time remaining was off at
// 10, 25, 50 and 75 % of each run's wall time against the time the run
// really took, the largest move of the figure between two readings a second
// apart (besides counting down, as a share of the figure, from a tenth to
// nine tenths of the run), and the medians over the runs.
// Usage: bench_estimate PROGRAM_DIR OUTPUT_DIR LABEL PARALLEL ROUNDS CLIP...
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
        std::fprintf(stderr, "usage: bench_estimate PROGRAM_DIR OUTPUT_DIR LABEL PARALLEL ROUNDS CLIP...\n");
        return 2;
    }
    const QString programDir = args.at(1) + QLatin1Char('/');
    const QString outputDir = args.at(2);
    const QString label = args.at(3);
    const int parallel = std::max(1, args.at(4).toInt());
    constexpr double Goal = 20;   // percent off at each point
    constexpr double MoveGoal = 25; // percent moved in a second
    const int rounds = std::max(1, args.at(5).toInt());
    const QStringList clips = args.mid(6);

    Profile profile;
    profile.loadFromFile(programDir + QStringLiteral("profile/mp4_h264_aac.pf"));
    JobSettings settings = SettingBoxes::defaults(profile);

    JobQueue queue;
    for (const QString &clip : clips)
        queue.addFile(clip);
    Runner runner(&queue);
    runner.setMaxParallel(parallel);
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
    // learned before), reading its time remaining every second as the
    // window and the command line do.
    struct Sample
    {
        double at;
        double remaining;
    };
    const double fractions[] = {0.10, 0.25, 0.5, 0.75};
    constexpr int Points = 4;
    std::vector<double> errors[Points];
    std::vector<double> moves;
    for (int round = 1; round <= rounds; ++round) {
        std::vector<Sample> samples;
        QueueEstimator estimator;
        QElapsedTimer clock;
        QTimer sampler;
        sampler.setInterval(1000);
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

        estimator.begin(QStringLiteral("mp4_h264_aac"), parallel);
        for (int row = 0; row < queue.count(); ++row)
            estimator.addJob(queue.at(row).id, works.value(queue.at(row).inputPath));
        estimator.attach(&runner);
        clock.start();
        sampler.start();
        // Each round writes over the outputs of the one before.
        runner.planner().setRememberedAnswer(OutputPlanner::OverwriteAll);
        runner.start(outputDir, settings);
        app.exec();
        sampler.stop();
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
        for (int i = 0; i < Points; ++i) {
            const double at = fractions[i] * total;
            double estimate = -1, readAt = 0;
            for (const Sample &s : samples)
                if (s.at <= at) {
                    estimate = s.remaining;
                    readAt = s.at;
                }
            // Against the time left when the figure was read.
            const double actual = total - readAt;
            const double error = estimate < 0 ? NAN : 100.0 * (estimate - actual) / actual;
            errors[i].push_back(error);
            line += QStringLiteral("  %1 %: %2 s for %3 s (%4 %)")
                        .arg(int(fractions[i] * 100))
                        .arg(estimate, 0, 'f', 1)
                        .arg(actual, 0, 'f', 1)
                        .arg(signedText(error));
        }
        double worstMove = 0;
        for (std::size_t k = 1; k < samples.size(); ++k) {
            const Sample &a = samples[k - 1], &b = samples[k];
            if (a.at < 0.1 * total || b.at > 0.9 * total || a.remaining <= 0 || b.remaining < 0)
                continue;
            // A reading the loop took up late counts for the seconds it spans.
            const double move = std::abs(b.remaining - (a.remaining - (b.at - a.at))) / a.remaining;
            worstMove = std::max(worstMove, 100.0 * move / std::max(1.0, b.at - a.at));
        }
        moves.push_back(worstMove);
        // ESTIMATE_TRACE=FILE writes every reading beside the real time left.
        if (const QByteArray trace = qgetenv("ESTIMATE_TRACE"); !trace.isEmpty()) {
            if (FILE *f = std::fopen(trace.constData(), "a")) {
                for (const Sample &s : samples)
                    std::fprintf(f, "%d %d %.1f %.1f %.1f\n", parallel, round, s.at, s.remaining, total - s.at);
                std::fclose(f);
            }
        }
        line += QStringLiteral("  largest move in a second: %1 %").arg(worstMove, 0, 'f', 1);
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }

    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    QString line = QStringLiteral("%1, -j %2, %3 clips, median over %4 rounds:")
                       .arg(label)
                       .arg(parallel)
                       .arg(clips.size())
                       .arg(rounds);
    bool met = true;
    for (int i = 0; i < Points; ++i) {
        const double m = median(errors[i]);
        met = met && std::abs(m) <= Goal;
        line += QStringLiteral("  %1 %: %2 %").arg(int(fractions[i] * 100)).arg(signedText(m));
    }
    const double move = median(moves);
    line += QStringLiteral("  largest move %1 %  [within %2 % at each point and moves under %3 %: %4]")
                .arg(move, 0, 'f', 1)
                .arg(Goal)
                .arg(MoveGoal)
                .arg(met && move <= MoveGoal ? QStringLiteral("met") : QStringLiteral("missed"));
    std::printf("%s\n", qPrintable(line));
    return 0;
}
