#include "engine/queue/QueueEstimator.h"

#include "engine/media/MediaProbe.h"
#include "engine/running/Runner.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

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

// Converted jobs kept per format for the fit; older ones make way.
constexpr std::size_t MaxPoints = 500;
// What an older converted job still counts for its class each time a newer
// one joins: the machine's pace drifts (other work comes and goes), and the
// latest jobs tell it best.
constexpr double Recency = 0.9;
// A frame size for jobs not probed yet when nothing is known at all.
constexpr double FallbackPixels = 640.0 * 360.0;

} // namespace

// The cost of a job: a class's measured seconds per unit of work when the
// class was seen; else a fixed cost plus a cost per unit, fitted to the
// format's converted jobs; else the format's measured rate so far.
struct QueueEstimator::Model
{
    QHash<QString, Totals> classes; // learned plus the running jobs' progress
    double fixedSeconds = 0;
    double secondsPerWork = 0; // 0: nothing known
    bool fitted = false;

    double predict(const QString &key, bool classKnown, double work) const
    {
        if (classKnown) {
            const auto it = classes.constFind(key);
            if (it != classes.cend() && it->work > 0 && it->seconds > 0)
                return work * it->seconds / it->work;
        }
        if (secondsPerWork <= 0)
            return -1;
        return fixedSeconds + secondsPerWork * work;
    }
};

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
}

QString QueueEstimator::classOf(bool audioOnly, int height)
{
    if (audioOnly)
        return QStringLiteral("audio");
    if (height <= 0)
        return {};
    if (height <= 300)
        return QStringLiteral("240p");
    if (height <= 540)
        return QStringLiteral("480p");
    if (height <= 800)
        return QStringLiteral("720p");
    if (height <= 1200)
        return QStringLiteral("1080p");
    return QStringLiteral("2160p");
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
    w.inputClass = classOf(audioOnly, info.height);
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
    m_pausedTotalMs = 0;
    m_pausedAt = -1;
    m_beganMs = m_clock();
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
    m_indexOf.clear();
    for (std::size_t i = 0; i < m_jobs.size(); ++i)
        m_indexOf.insert(m_jobs[i].id, i);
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
        job->endedMs = -1;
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
    if (!job)
        return;
    job->state = state;
    job->endedMs = activeMs();
    if (state != JobState::Done || job->startedMs < 0)
        return;
    // Only converted jobs teach: a failed or stopped one ran for a part.
    double typicalSeconds = 0, typicalPixels = 0;
    int n = 0;
    for (const JobRecord &j : m_jobs)
        if (j.work.pixels > 0) {
            typicalPixels += j.work.pixels;
            ++n;
        }
    typicalPixels = n ? typicalPixels / n : FallbackPixels;
    const double work = workOfRecord(*job, typicalSeconds, typicalPixels);
    const double seconds = (job->endedMs - job->startedMs) / 1000.0;
    if (work <= 0 || seconds <= 0)
        return;
    if (!job->work.inputClass.isEmpty()) {
        Totals &t = m_learned[keyOf(job->work.inputClass)];
        t.work = t.work * Recency + work;
        t.seconds = t.seconds * Recency + seconds;
    }
    auto &points = m_points[m_format];
    points.emplace_back(work, seconds);
    if (points.size() > MaxPoints)
        points.erase(points.begin());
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

double QueueEstimator::workOfRecord(const JobRecord &job, double typicalSeconds, double typicalPixels) const
{
    const double pixels = job.work.pixels > 0 ? job.work.pixels : typicalPixels;
    return lengthOf(job, typicalSeconds) * pixels;
}

double QueueEstimator::secondsPerWork(const QString &format, const QString &inputClass) const
{
    const Totals t = m_learned.value(format + QLatin1Char('\n') + inputClass);
    return t.work > 0 ? t.seconds / t.work : 0;
}

QueueEstimator::Snapshot QueueEstimator::snapshot() const
{
    Snapshot s;
    const qint64 now = activeMs();
    s.elapsedSeconds = std::max<qint64>(0, now - m_beganMs) / 1000.0;
    s.filesTotal = int(m_jobs.size());

    // Typical length and frame size for jobs not known yet.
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
    const double typicalSeconds = nSeconds ? sumSeconds / nSeconds : 0;
    const double typicalPixels = nPixels ? sumPixels / nPixels : FallbackPixels;

    // Progress weighted by seconds; the speed counts what was converted.
    auto fractionOf = [&](const JobRecord &j) {
        const double scale = j.secondsToDo > 0 ? j.secondsToDo : lengthOf(j, typicalSeconds);
        return scale > 0 ? std::clamp(j.secondsDone / scale, 0.0, 1.0) : 0.0;
    };
    double total = 0, done = 0, converted = 0;
    bool allEnded = true;
    for (const JobRecord &j : m_jobs) {
        const double len = lengthOf(j, typicalSeconds);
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
            done += fractionOf(j) * len;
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

    // The costs: what converted jobs taught. A running job's pace so far
    // reads slow while it is young (the encoder's start, reports a second
    // apart), so it stands in only for a class nothing was learned of yet,
    // and joins the fit once a quarter of it is done.
    Model model;
    model.classes = m_learned;
    Totals running;
    std::vector<std::pair<double, double>> points = m_points.value(m_format);
    for (const JobRecord &j : m_jobs) {
        if (j.state != JobState::Running || j.startedMs < 0 || j.secondsDone <= 0)
            continue;
        const double f = fractionOf(j);
        const double jobWork = workOfRecord(j, typicalSeconds, typicalPixels);
        const double seconds = (now - j.startedMs) / 1000.0;
        if (f <= 0 || jobWork <= 0 || seconds <= 0)
            continue;
        running.work += f * jobWork;
        running.seconds += seconds;
        if (f >= 0.25)
            points.emplace_back(jobWork, seconds / f);
        if (j.work.inputClass.isEmpty() || m_learned.value(keyOf(j.work.inputClass)).work > 0)
            continue;
        Totals &t = model.classes[keyOf(j.work.inputClass)];
        t.work += f * jobWork;
        t.seconds += seconds;
    }
    if (!points.empty()) {
        double minW = points.front().first, maxW = minW;
        double sw = 0, st = 0, sww = 0, swt = 0;
        for (const auto &[w, t] : points) {
            minW = std::min(minW, w);
            maxW = std::max(maxW, w);
            sw += w;
            st += t;
            sww += w * w;
            swt += w * t;
        }
        const double n = double(points.size());
        const double det = n * sww - sw * sw;
        if (points.size() >= 2 && maxW >= 1.5 * minW && det > 0) {
            const double b = (n * swt - sw * st) / det;
            const double a = (st - b * sw) / n;
            if (b > 0 && a >= 0) {
                model.fixedSeconds = a;
                model.secondsPerWork = b;
                model.fitted = true;
            }
        }
        if (!model.fitted) {
            model.fixedSeconds = 0;
            model.secondsPerWork = sww > 0 ? swt / sww : 0;
        }
    } else if (running.work > 0) {
        model.secondsPerWork = running.seconds / running.work;
    }

    // Running jobs first, each on a slot of its own; then the waiting ones
    // in queue order, each on the slot that frees first.
    std::vector<double> lanes;
    for (const JobRecord &j : m_jobs) {
        if (j.state != JobState::Running)
            continue;
        const double work = workOfRecord(j, typicalSeconds, typicalPixels);
        const double elapsed = j.startedMs >= 0 ? (now - j.startedMs) / 1000.0 : 0;
        const double modelled = model.predict(keyOf(j.work.inputClass), !j.work.inputClass.isEmpty(), work);
        const double f = fractionOf(j);
        double expected = modelled;
        if (f > 0) {
            const double extrapolated = elapsed / f;
            expected = modelled < 0 ? extrapolated : f * extrapolated + (1 - f) * modelled;
        }
        if (expected < 0)
            return s;
        lanes.push_back(std::max(0.0, expected - elapsed));
    }
    while (int(lanes.size()) < m_parallel)
        lanes.push_back(0);
    for (const JobRecord &j : m_jobs) {
        if (j.state != JobState::Waiting)
            continue;
        const double cost = model.predict(keyOf(j.work.inputClass), !j.work.inputClass.isEmpty(),
                                          workOfRecord(j, typicalSeconds, typicalPixels));
        if (cost < 0)
            return s;
        *std::min_element(lanes.begin(), lanes.end()) += cost;
    }
    s.remainingSeconds = *std::max_element(lanes.begin(), lanes.end());
    return s;
}
