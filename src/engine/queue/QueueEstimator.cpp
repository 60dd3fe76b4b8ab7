#include "engine/queue/QueueEstimator.h"

#include "engine/media/MediaProbe.h"
#include "engine/running/Runner.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

using Costs = QueueEstimator::Costs;

// "hh:mm:ss" in seconds; 0 for anything else.
double clockSeconds(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return 0;
    double total = 0;
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0)
            return 0;
        total = total * 60 + v;
    }
    return total;
}

bool isFinal(JobState state)
{
    return state == JobState::Done || state == JobState::Failed || state == JobState::Stopped ||
           state == JobState::Skipped || state == JobState::Unreadable;
}

// A frame size for jobs not probed yet when nothing is known at all.
constexpr double FallbackPixels = 640.0 * 360.0;
// How a typical encoder's cost is made up, in seconds per second and
// megapixel: a job's start and end weigh as much as half a megapixel-
// second, each second as a twentieth of a megapixel, the look-ahead as a
// second of its picture. The run's own figures take over as soon as it has
// any.
constexpr Costs TypicalShape = {0.5, 0.05, 1.0, 1.0};
// What an earlier stretch of the run still counts each time a job ends:
// the machine's pace drifts (other work comes and goes), and the latest
// jobs tell it best.
constexpr double Recency = 0.8;
// Stretches older than this many job ends weigh next to nothing
// (0.8^100): the fit forgets them.
constexpr std::size_t MaxMarks = 100;
// The proportions assumed or learned count as much as one job of the run.
constexpr double PriorWeight = 1.0;
// Seconds in which the figure shown goes about two thirds of the way to a
// new estimate: soon enough that the first figure, made before any large
// job has shown its pace, does not hold the run's first tenth back.
constexpr double EaseSeconds = 2.5;
constexpr double MinEaseSeconds = 0.5;
// The most the figure shown moves each second besides counting down, as a
// share of itself (of a few seconds when it is smaller).
constexpr double MaxMovePerSecond = 0.22;
constexpr double MoveFloorSeconds = 10.0;

constexpr int FeatureCount = int(std::tuple_size_v<Costs>);
constexpr Costs NoCosts = {};

double dot(const Costs &a, const Costs &b)
{
    double sum = 0;
    for (int i = 0; i < FeatureCount; ++i)
        sum += a[i] * b[i];
    return sum;
}

Costs operator+(Costs a, const Costs &b)
{
    for (int i = 0; i < FeatureCount; ++i)
        a[i] += b[i];
    return a;
}

Costs operator-(Costs a, const Costs &b)
{
    for (int i = 0; i < FeatureCount; ++i)
        a[i] -= b[i];
    return a;
}

// Least squares with the costs kept at zero or above: weighted rows
// (x, t) and a normal system built from them. Unknowns that would come out
// below zero are held at zero and the rest solved again.
class CostFit
{
public:
    void add(const Costs &x, double t, double weight)
    {
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j)
                m_a[i][j] += weight * x[i] * x[j];
            m_b[i] += weight * x[i] * t;
        }
    }
    Costs solve() const
    {
        bool free[N];
        std::fill(std::begin(free), std::end(free), true);
        for (int round = 0; round < N; ++round) {
            Costs c = solveFree(free);
            int worst = -1;
            for (int i = 0; i < N; ++i)
                if (free[i] && c[i] < 0 && (worst < 0 || c[i] < c[worst]))
                    worst = i;
            if (worst < 0)
                return c;
            free[worst] = false;
        }
        return NoCosts;
    }

private:
    static constexpr int N = FeatureCount;

    Costs solveFree(const bool free[N]) const
    {
        // Gaussian elimination on the free unknowns only.
        int index[N];
        int n = 0;
        for (int i = 0; i < N; ++i)
            if (free[i])
                index[n++] = i;
        double a[N][N + 1] = {};
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                a[r][c] = m_a[index[r]][index[c]];
            a[r][n] = m_b[index[r]];
        }
        for (int col = 0; col < n; ++col) {
            int pivot = col;
            for (int r = col + 1; r < n; ++r)
                if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                    pivot = r;
            if (std::abs(a[pivot][col]) < 1e-12)
                return NoCosts;
            std::swap(a[col], a[pivot]);
            for (int r = 0; r < n; ++r) {
                if (r == col)
                    continue;
                const double f = a[r][col] / a[col][col];
                for (int c = col; c <= n; ++c)
                    a[r][c] -= f * a[col][c];
            }
        }
        Costs result = NoCosts;
        for (int r = 0; r < n; ++r)
            result[index[r]] = a[r][n] / a[r][r];
        return result;
    }

    double m_a[N][N] = {};
    double m_b[N] = {};
};

} // namespace

QueueEstimator::QueueEstimator(QObject *parent) : QObject(parent)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };
    m_beganMs = m_clock();
}

void QueueEstimator::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_beganMs = m_clock();
    m_pausedTotalMs = 0;
    m_pausedAt = -1;
    jumpNext();
}

QueueEstimator::Work QueueEstimator::workOf(const MediaInfo &info, const QString &startTime, const QString &duration)
{
    Work w;
    if (!info.readable)
        return w;
    const double start = clockSeconds(startTime);
    const double length = info.durationSeconds;
    const double trimmed = duration.trimmed().isEmpty() ? -1 : clockSeconds(duration);
    if (trimmed >= 0)
        w.seconds = length > 0 ? std::min(trimmed, std::max(0.0, length - start)) : trimmed;
    else
        w.seconds = std::max(0.0, length - start);
    const bool audioOnly = info.audioOnly || info.width <= 0 || info.height <= 0;
    w.pixels = audioOnly ? AudioOnlyPixels : double(info.width) * info.height;
    return w;
}

qint64 QueueEstimator::activeMs() const
{
    const qint64 now = m_clock();
    return now - m_pausedTotalMs - (m_pausedAt >= 0 ? now - m_pausedAt : 0);
}

void QueueEstimator::begin(const QString &format, int parallel)
{
    m_format = format;
    m_parallel = std::max(1, parallel);
    m_jobs.clear();
    m_indexOf.clear();
    m_shownPercent = 0;
    m_endedWork = NoCosts;
    m_marks.clear();
    m_firstMark = {};
    m_prior = m_learned.value(learnedKey(), NoCosts);
    m_pausedTotalMs = 0;
    m_pausedAt = -1;
    m_beganMs = m_clock();
    jumpNext();
}

void QueueEstimator::setParallel(int count)
{
    m_parallel = std::max(1, count);
}

QueueEstimator::JobRecord *QueueEstimator::find(quint64 id)
{
    const auto it = m_indexOf.constFind(id);
    return it == m_indexOf.cend() ? nullptr : &m_jobs[*it];
}

void QueueEstimator::reindex()
{
    m_indexOf.clear();
    for (std::size_t i = 0; i < m_jobs.size(); ++i)
        m_indexOf.insert(m_jobs[i].id, i);
}

void QueueEstimator::addJob(quint64 id, const Work &work)
{
    if (JobRecord *job = find(id)) {
        job->work = work;
        return;
    }
    JobRecord job;
    job.id = id;
    job.work = work;
    m_indexOf.insert(id, m_jobs.size());
    m_jobs.push_back(job);
    jumpNext();
}

void QueueEstimator::setWork(quint64 id, const Work &work)
{
    if (JobRecord *job = find(id))
        job->work = work;
}

void QueueEstimator::removeJob(quint64 id)
{
    if (!m_indexOf.contains(id))
        return;
    std::erase_if(m_jobs, [id](const JobRecord &j) { return j.id == id; });
    reindex();
    jumpNext();
}

void QueueEstimator::attach(const Runner *runner)
{
    connect(runner, &Runner::jobStarted, this, &QueueEstimator::jobStarted);
    connect(runner, &Runner::jobProgress, this, &QueueEstimator::jobProgress);
    connect(runner, &Runner::jobFinished, this, &QueueEstimator::jobFinished);
}

void QueueEstimator::jobStarted(quint64 id)
{
    if (JobRecord *job = find(id)) {
        job->state = JobState::Running;
        job->startedMs = activeMs();
        job->secondsDone = 0;
    }
}

void QueueEstimator::jobProgress(quint64 id, const JobProgress &progress)
{
    JobRecord *job = find(id);
    if (!job)
        return;
    if (job->startedMs < 0)
        jobStarted(id);
    job->secondsDone = std::max(job->secondsDone, progress.secondsDone);
    // Until the encoder has told the input's length the length reads 1.
    if (progress.secondsToDo > 1 || (progress.secondsToDo > 0 && progress.secondsDone > 0))
        job->secondsToDo = progress.secondsToDo;
}

void QueueEstimator::jobFinished(quint64 id, JobState state)
{
    JobRecord *job = find(id);
    if (!job || isFinal(job->state))
        return;
    job->state = state;
    // A job that ends without converting changes what is left at once.
    if (state != JobState::Done)
        jumpNext();
    if (state == JobState::Skipped || job->startedMs < 0)
        return;
    const Typical t = typical();
    m_endedWork = m_endedWork + workDone(*job, t);
    m_marks.push_back({workDoneNow(t), (activeMs() - m_beganMs) / 1000.0});
    if (m_marks.size() > MaxMarks) {
        m_firstMark = m_marks.front();
        m_marks.erase(m_marks.begin());
    }
    if (state == JobState::Done)
        if (const Costs learned = fit(t); learned != NoCosts)
            m_learned.insert(learnedKey(), learned);
}

void QueueEstimator::pause()
{
    if (m_pausedAt < 0)
        m_pausedAt = m_clock();
}

void QueueEstimator::resume()
{
    if (m_pausedAt < 0)
        return;
    m_pausedTotalMs += m_clock() - m_pausedAt;
    m_pausedAt = -1;
}

double QueueEstimator::lengthOf(const JobRecord &job, double typicalSeconds) const
{
    if (job.work.seconds > 0)
        return job.work.seconds;
    if (job.secondsToDo > 0)
        return job.secondsToDo;
    return typicalSeconds;
}

QueueEstimator::Typical QueueEstimator::typical() const
{
    double sumSeconds = 0, sumPixels = 0;
    int nSeconds = 0, nPixels = 0;
    for (const JobRecord &j : m_jobs) {
        if (const double len = lengthOf(j, 0); len > 0) {
            sumSeconds += len;
            ++nSeconds;
        }
        if (j.work.pixels > 0) {
            sumPixels += j.work.pixels;
            ++nPixels;
        }
    }
    return {nSeconds ? sumSeconds / nSeconds : 0, (nPixels ? sumPixels / nPixels : FallbackPixels) / 1e6};
}

double QueueEstimator::shareDone(const JobRecord &job, const Typical &t) const
{
    if (job.state == JobState::Done)
        return 1;
    if (job.state == JobState::Waiting || job.state == JobState::Skipped)
        return 0;
    const double scale = job.secondsToDo > 0 ? job.secondsToDo : lengthOf(job, t.seconds);
    return scale > 0 ? std::clamp(job.secondsDone / scale, 0.0, 1.0) : 0.0;
}

QueueEstimator::Costs QueueEstimator::featuresOf(const JobRecord &job, const Typical &t) const
{
    const double seconds = lengthOf(job, t.seconds);
    const double megapixels = job.work.pixels > 0 ? job.work.pixels / 1e6 : t.megapixels;
    return {1.0, seconds, seconds * megapixels, megapixels};
}

QueueEstimator::Costs QueueEstimator::workDone(const JobRecord &job, const Typical &t) const
{
    const Costs f = featuresOf(job, t);
    const double share = shareDone(job, t);
    return {1.0, share * f[1], share * f[2], f[3]};
}

QueueEstimator::Costs QueueEstimator::workDoneNow(const Typical &t) const
{
    Costs sum = m_endedWork;
    for (const JobRecord &job : m_jobs)
        if (job.state == JobState::Running && job.startedMs >= 0)
            sum = sum + workDone(job, t);
    return sum;
}

// Each stretch of the run between two jobs' ends, and the one up to now,
// says how long the work done in it took: the jobs that ended in it whole
// (a failed or stopped one as far as it got), the share of the running
// ones. Their start counts as soon as they have begun.
QueueEstimator::Costs QueueEstimator::fit(const Typical &t) const
{
    std::vector<Mark> marks = m_marks;
    const Costs now = workDoneNow(t);
    const double elapsed = std::max<qint64>(0, activeMs() - m_beganMs) / 1000.0;
    marks.push_back({now, elapsed});

    // The proportions to start from: learned for this format and number of
    // slots, or a typical encoder's, scaled to the run's own pace.
    Costs prior = m_prior;
    if (prior == NoCosts) {
        const double typicalWork = dot(now, TypicalShape);
        if (typicalWork <= 0 || elapsed <= 0 || now[1] <= 0)
            return NoCosts;
        const double scale = elapsed / typicalWork;
        for (int i = 0; i < FeatureCount; ++i)
            prior[i] = TypicalShape[i] * scale;
    }

    CostFit solver;
    const Costs size = {1.0, std::max(t.seconds, 1.0), std::max(t.seconds, 1.0) * t.megapixels, t.megapixels};
    for (int i = 0; i < FeatureCount; ++i) {
        Costs unit = NoCosts;
        unit[i] = size[i];
        solver.add(unit, prior[i] * size[i], PriorWeight);
    }
    Mark before = m_firstMark;
    double weight = std::pow(Recency, double(marks.size() - 1));
    for (const Mark &mark : marks) {
        const Costs step = mark.work - before.work;
        if (step[1] > 0 || step[0] > 0)
            solver.add(step, mark.seconds - before.seconds, weight);
        before = mark;
        weight /= Recency;
    }
    return solver.solve();
}

double QueueEstimator::rawRemaining(const Costs &costs, const Typical &t, qint64 now) const
{
    double remaining = 0;
    for (const JobRecord &job : m_jobs) {
        if (isFinal(job.state))
            continue;
        const Costs f = featuresOf(job, t);
        const double perSecondPart = costs[1] * f[1] + costs[2] * f[2];
        const double startPart = costs[0] + costs[3] * f[3];
        if (job.state != JobState::Running || job.startedMs < 0) {
            remaining += startPart + perSecondPart;
            continue;
        }
        const double share = shareDone(job, t);
        remaining += (1 - share) * perSecondPart;
        // Before its first packet the encoder is still starting.
        if (share <= 0)
            remaining += std::max(0.0, startPart - (now - job.startedMs) / 1000.0);
    }
    return remaining;
}

QueueEstimator::Snapshot QueueEstimator::snapshot() const
{
    Snapshot s;
    const qint64 now = activeMs();
    s.elapsedSeconds = std::max<qint64>(0, now - m_beganMs) / 1000.0;
    s.filesTotal = int(m_jobs.size());
    const Typical t = typical();

    // Progress weighted by seconds; the speed counts what was converted.
    double total = 0, done = 0, converted = 0;
    bool allEnded = true;
    for (const JobRecord &j : m_jobs) {
        const double len = lengthOf(j, t.seconds);
        total += len;
        if (j.state == JobState::Stopped) {
            // Not done: only what it had converted counts.
            done += std::min(j.secondsDone, len);
            converted += std::min(j.secondsDone, len);
        } else if (isFinal(j.state)) {
            ++s.filesDone;
            done += len;
            converted += j.state == JobState::Done ? len : std::min(j.secondsDone, len);
        } else {
            allEnded = false;
            done += shareDone(j, t) * len;
            converted += j.secondsDone;
        }
    }
    // With no length known yet, files count instead.
    s.percent = total > 0 ? 100.0 * done / total : (m_jobs.empty() ? 0.0 : 100.0 * s.filesDone / s.filesTotal);
    // A length learnt late (the encoder's) must not take back what was
    // shown: the queue's share only grows.
    s.percent = m_shownPercent = std::max(s.percent, m_shownPercent);
    s.speed = s.elapsedSeconds > 0 ? converted / s.elapsedSeconds : 0;
    if (allEnded) {
        s.remainingSeconds = m_jobs.empty() ? -1 : 0;
        return s;
    }
    const Costs c = fit(t);
    if (c == NoCosts) {
        m_shownSeconds = -1;
        return s;
    }
    const double raw = rawRemaining(c, t, now);
    if (m_shownSeconds < 0) {
        m_shownSeconds = raw;
    } else if (now > m_shownAtMs) {
        // The figure counts down with the clock and eases towards the new
        // estimate, by a bounded share of itself each second.
        const double seconds = (now - m_shownAtMs) / 1000.0;
        const double counted = std::max(0.0, m_shownSeconds - seconds);
        const double most = MaxMovePerSecond * seconds * std::max(counted, MoveFloorSeconds);
        // Quicker near the end, where a few seconds are much of what is left.
        const double ease = std::clamp(counted / 4, MinEaseSeconds, EaseSeconds);
        m_shownSeconds = counted + std::clamp((1 - std::exp(-seconds / ease)) * (raw - counted), -most, most);
    }
    m_shownAtMs = now;
    s.remainingSeconds = m_shownSeconds;
    return s;
}
