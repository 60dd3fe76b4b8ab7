// Runs one queue through the engine's Runner with the real encoder, a few
// times, and prints how far the queue estimate's time remaining was off at
// 10, 25, 50 and 75 % of each run's wall time against the time the run
// really took, the largest move of the figure between two readings a second
// apart (besides counting down, as a share of the figure, from a tenth to
// nine tenths of the run), and the medians over the runs.
// Usage: bench_estimate PROGRAM_DIR OUTPUT_DIR LABEL PARALLEL ROUNDS CLIP...
//        bench_estimate --replay EVENTS_FILE
// ESTIMATE_EVENTS=FILE adds every run's events (the runner's starts,
// progress and ends, and the times the figure was read) to FILE; --replay
// feeds them to a fresh estimate on the recorded clock and prints the same
// figures, so a change to the estimate can be weighed against the very runs
// it was measured on, without encoding them again.
#include "engine/queue/JobQueue.h"
#include "engine/media/MediaProbe.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/running/Runner.h"
#include "engine/profiles/SettingBoxes.h"
#include "engine/profiles/Profile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double Goal = 20;     // percent off at each point
constexpr double MoveGoal = 25; // percent moved in a second
constexpr double Fractions[] = {0.10, 0.25, 0.5, 0.75};
constexpr int Points = 4;

QString signedText(double percent)
{
    return (percent >= 0 ? QStringLiteral("+") : QString()) + QString::number(percent, 'f', 1);
}

struct Sample
{
    double at;
    double remaining;
};

// What one run's readings say, beside the run's wall time.
struct Score
{
    double errors[Points];
    double worstMove = 0;
    QString text;
};

Score score(const std::vector<Sample> &samples, double total)
{
    Score result;
    for (int i = 0; i < Points; ++i) {
        const double at = Fractions[i] * total;
        double estimate = -1, readAt = 0;
        for (const Sample &s : samples)
            if (s.at <= at) {
                estimate = s.remaining;
                readAt = s.at;
            }
        // Against the time left when the figure was read.
        const double actual = total - readAt;
        const double error = estimate < 0 ? NAN : 100.0 * (estimate - actual) / actual;
        result.errors[i] = error;
        result.text += QStringLiteral("  %1 %: %2 s for %3 s (%4 %)")
                           .arg(int(Fractions[i] * 100))
                           .arg(estimate, 0, 'f', 1)
                           .arg(actual, 0, 'f', 1)
                           .arg(signedText(error));
    }
    for (std::size_t k = 1; k < samples.size(); ++k) {
        const Sample &a = samples[k - 1], &b = samples[k];
        if (a.at < 0.1 * total || b.at > 0.9 * total || a.remaining <= 0 || b.remaining < 0)
            continue;
        // A reading the loop took up late counts for the seconds it spans.
        const double move = std::abs(b.remaining - (a.remaining - (b.at - a.at))) / a.remaining;
        result.worstMove = std::max(result.worstMove, 100.0 * move / std::max(1.0, b.at - a.at));
    }
    result.text += QStringLiteral("  largest move in a second: %1 %").arg(result.worstMove, 0, 'f', 1);
    return result;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? NAN : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of the runs' scores, in one line.
void printMedians(const QString &label, int parallel, qsizetype clips, const std::vector<Score> &scores)
{
    QString line = QStringLiteral("%1, -j %2, %3 clips, median over %4 rounds:")
                       .arg(label)
                       .arg(parallel)
                       .arg(clips)
                       .arg(scores.size());
    bool met = true;
    for (int i = 0; i < Points; ++i) {
        std::vector<double> errors;
        for (const Score &s : scores)
            errors.push_back(s.errors[i]);
        const double m = median(errors);
        met = met && std::abs(m) <= Goal;
        line += QStringLiteral("  %1 %: %2 %").arg(int(Fractions[i] * 100)).arg(signedText(m));
    }
    std::vector<double> moves;
    for (const Score &s : scores)
        moves.push_back(s.worstMove);
    const double move = median(moves);
    line += QStringLiteral("  largest move %1 %  [within %2 % at each point and moves under %3 %: %4]")
                .arg(move, 0, 'f', 1)
                .arg(Goal)
                .arg(MoveGoal)
                .arg(met && move <= MoveGoal ? QStringLiteral("met") : QStringLiteral("missed"));
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// One recorded run: its jobs' work, then its events in the order they came.
struct Recording
{
    int parallel = 1;
    int round = 0;
    double total = 0;
    QString label;
    std::vector<std::pair<quint64, QueueEstimator::Work>> jobs;
    QStringList events; // "MS kind id ..."
};

int replay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    std::vector<Recording> runs;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.value(0) == QLatin1String("run") && f.size() >= 5) {
            runs.push_back({f.at(1).toInt(), f.at(2).toInt(), f.at(3).toDouble(), f.mid(4).join(QLatin1Char(' '))});
        } else if (runs.empty()) {
            continue;
        } else if (f.value(0) == QLatin1String("job") && f.size() == 4) {
            runs.back().jobs.push_back({f.at(1).toULongLong(), {f.at(2).toDouble(), f.at(3).toDouble()}});
        } else if (!line.isEmpty()) {
            runs.back().events << line;
        }
    }
    QMap<QPair<QString, int>, std::vector<Score>> scores;
    QMap<QPair<QString, int>, qsizetype> clips;
    for (const Recording &run : runs) {
        qint64 now = 0;
        QueueEstimator estimator;
        estimator.setClock([&now] { return now; });
        estimator.begin(QStringLiteral("mp4_h264_aac"), run.parallel);
        for (const auto &[id, work] : run.jobs)
            estimator.addJob(id, work);
        std::vector<Sample> samples;
        for (const QString &event : run.events) {
            const QStringList f = event.split(QLatin1Char(' '));
            now = f.at(0).toLongLong();
            const QString kind = f.value(1);
            const quint64 id = f.value(2).toULongLong();
            if (kind == QLatin1String("sample"))
                samples.push_back({now / 1000.0, estimator.snapshot().remainingSeconds});
            else if (kind == QLatin1String("start"))
                estimator.jobStarted(id);
            else if (kind == QLatin1String("progress"))
                estimator.jobProgress(id, {f.value(3).toDouble(), f.value(4).toDouble()});
            else if (kind == QLatin1String("end"))
                estimator.jobFinished(id, JobState(f.value(3).toInt()));
        }
        const Score s = score(samples, run.total);
        std::printf("  replay of round %d, -j %d, %.1f s:%s\n", run.round, run.parallel, run.total, qPrintable(s.text));
        scores[{run.label, run.parallel}].push_back(s);
        clips[{run.label, run.parallel}] = qsizetype(run.jobs.size());
    }
    for (auto it = scores.cbegin(); it != scores.cend(); ++it)
        printMedians(it.key().first + QStringLiteral(" (replayed)"), it.key().second, clips.value(it.key()), it.value());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--replay"))
        return replay(args.at(2));
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: bench_estimate PROGRAM_DIR OUTPUT_DIR LABEL PARALLEL ROUNDS CLIP...\n"
                             "       bench_estimate --replay EVENTS_FILE\n");
        return 2;
    }
    const QString programDir = args.at(1) + QLatin1Char('/');
    const QString outputDir = args.at(2);
    const QString label = args.at(3);
    const int parallel = std::max(1, args.at(4).toInt());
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
    std::vector<Score> scores;
    const QByteArray eventsFile = qgetenv("ESTIMATE_EVENTS");
    for (int round = 1; round <= rounds; ++round) {
        std::vector<Sample> samples;
        QStringList events;
        QueueEstimator estimator;
        QElapsedTimer clock;
        QTimer sampler;
        sampler.setInterval(1000);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const qint64 ms = clock.elapsed();
            samples.push_back({ms / 1000.0, estimator.snapshot().remainingSeconds});
            events << QStringLiteral("%1 sample").arg(ms);
        });
        // Each job's wall time, to show how steady the machine was.
        QHash<quint64, double> startedAt;
        std::vector<double> jobTimes;
        // Connected before the estimator, so the events are recorded in
        // the order it takes them.
        const QMetaObject::Connection jobStart = QObject::connect(&runner, &Runner::jobStarted, [&](quint64 id) {
            startedAt.insert(id, clock.elapsed() / 1000.0);
            events << QStringLiteral("%1 start %2").arg(clock.elapsed()).arg(id);
        });
        const QMetaObject::Connection jobProgress =
            QObject::connect(&runner, &Runner::jobProgress, [&](quint64 id, const JobProgress &p) {
                events << QStringLiteral("%1 progress %2 %3 %4")
                              .arg(clock.elapsed())
                              .arg(id)
                              .arg(p.secondsDone, 0, 'f', 3)
                              .arg(p.secondsToDo, 0, 'f', 3);
            });
        const QMetaObject::Connection jobEnd =
            QObject::connect(&runner, &Runner::jobFinished, [&](quint64 id, JobState state) {
                jobTimes.push_back(clock.elapsed() / 1000.0 - startedAt.value(id));
                events << QStringLiteral("%1 end %2 %3").arg(clock.elapsed()).arg(id).arg(int(state));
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
        for (const QMetaObject::Connection &c : {ended, jobStart, jobProgress, jobEnd})
            QObject::disconnect(c);
        const double total = clock.elapsed() / 1000.0;
        if (summary.converted != clips.size()) {
            std::fprintf(stderr, "error: %d of %lld clips converted (%s)\n", summary.converted, qlonglong(clips.size()),
                         qPrintable(summary.error));
            return 1;
        }

        QStringList times;
        for (double t : jobTimes)
            times << QString::number(t, 'f', 1);
        const Score s = score(samples, total);
        scores.push_back(s);
        std::printf("  round %d, %.1f s (jobs %s s):%s\n", round, total, qPrintable(times.join(QLatin1Char('/'))),
                    qPrintable(s.text));
        std::fflush(stdout);
        // ESTIMATE_TRACE=FILE writes every reading beside the real time left.
        if (const QByteArray trace = qgetenv("ESTIMATE_TRACE"); !trace.isEmpty()) {
            if (FILE *f = std::fopen(trace.constData(), "a")) {
                for (const Sample &sample : samples)
                    std::fprintf(f, "%d %d %.1f %.1f %.1f\n", parallel, round, sample.at, sample.remaining,
                                 total - sample.at);
                std::fclose(f);
            }
        }
        if (!eventsFile.isEmpty()) {
            QFile f(QString::fromLocal8Bit(eventsFile));
            if (f.open(QIODevice::Append | QIODevice::Text)) {
                QTextStream out(&f);
                out << "run " << parallel << ' ' << round << ' ' << QString::number(total, 'f', 3) << ' ' << label
                    << '\n';
                for (int row = 0; row < queue.count(); ++row) {
                    const QueueEstimator::Work w = works.value(queue.at(row).inputPath);
                    out << "job " << queue.at(row).id << ' ' << w.seconds << ' ' << w.pixels << '\n';
                }
                for (const QString &e : events)
                    out << e << '\n';
            }
        }
    }
    printMedians(label, parallel, clips.size(), scores);
    return 0;
}
