#pragma once
// How far a queue is and how long it will still take, computed here so the
// window and the command line show the same figures.
//
// A job's work is its seconds to convert (after trims) times its frame size
// in pixels. The run time one unit of work takes is measured on the jobs
// converted so far, the latest counting most, per output format and per
// class of input (audio only, or the picture's height), and kept for later
// queues of this estimator.
// A class not seen yet borrows from the classes of its format that were:
// through a fixed cost per job plus a cost per unit of work, fitted to them.
// The queue's remaining time places the remaining jobs on the parallel
// slots in queue order. Elapsed time leaves out pauses.

#include "engine/queue/Job.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class Runner;
struct MediaInfo;

class QueueEstimator : public QObject
{
    Q_OBJECT
public:
    // Milliseconds from any fixed point; tests give their own.
    using Clock = std::function<qint64()>;

    struct Work
    {
        double seconds = 0; // to convert, trims counted; 0: unknown
        double pixels = 0;  // per frame; 0: unknown
        QString inputClass; // see classOf()
    };

    struct Snapshot
    {
        int filesDone = 0; // ended: converted, failed, skipped (a stopped job is not done)
        int filesTotal = 0;
        double percent = 0;          // of the queue's seconds
        double elapsedSeconds = 0;   // pauses left out
        double speed = 0;            // seconds converted per second of run time
        double remainingSeconds = -1; // -1 until something was measured
    };

    // The frame size standing for an audio-only file.
    static constexpr double AudioOnlyPixels = 160.0 * 120.0;

    explicit QueueEstimator(QObject *parent = nullptr);

    void setClock(Clock clock);

    // The work of converting a probed file with the given trims ("hh:mm:ss";
    // an empty duration runs to the end).
    static Work workOf(const MediaInfo &info, const QString &startTime, const QString &duration);
    // "audio", or the height class of a picture: "240p", "480p", "720p",
    // "1080p", "2160p" (the nearest at or above), "" when unknown.
    static QString classOf(bool audioOnly, int height);

    // A new queue: forgets the jobs, keeps what was learned. The clock of
    // the run starts now.
    void begin(const QString &format, int parallel = 1);
    void setParallel(int count);
    // Jobs in queue order. A job whose work is not known yet counts with
    // the length its encoder reports and the queue's typical frame size.
    void addJob(quint64 id) { addJob(id, Work()); }
    void addJob(quint64 id, const Work &work);
    void setWork(quint64 id, const Work &work);
    void removeJob(quint64 id);

    // Feeds the estimate from a runner's jobStarted, jobProgress and
    // jobFinished.
    void attach(const Runner *runner);
    void jobStarted(quint64 id);
    void jobProgress(quint64 id, const JobProgress &progress);
    void jobFinished(quint64 id, JobState state);

    void pause();
    void resume();
    bool isPaused() const { return m_pausedAt >= 0; }

    Snapshot snapshot() const;

    // Run seconds per unit of work learned for the format and class from
    // converted jobs; 0 when none was converted.
    double secondsPerWork(const QString &format, const QString &inputClass) const;

private:
    struct JobRecord
    {
        quint64 id = 0;
        Work work;
        JobState state = JobState::Waiting;
        qint64 startedMs = -1; // run time at the start
        qint64 endedMs = -1;
        double secondsDone = 0;
        double secondsToDo = 0; // as the encoder reported it
    };
    struct Totals
    {
        double work = 0;
        double seconds = 0;
    };
    struct Model; // the costs known at one moment

    qint64 activeMs() const;
    JobRecord *find(quint64 id);
    double lengthOf(const JobRecord &job, double typicalSeconds) const;
    double workOfRecord(const JobRecord &job, double typicalSeconds, double typicalPixels) const;
    QString keyOf(const QString &inputClass) const { return m_format + QLatin1Char('\n') + inputClass; }

    Clock m_clock;
    QString m_format;
    int m_parallel = 1;
    std::vector<JobRecord> m_jobs;
    QHash<quint64, std::size_t> m_indexOf; // into m_jobs
    qint64 m_beganMs = 0;
    qint64 m_pausedTotalMs = 0;
    qint64 m_pausedAt = -1;
    mutable double m_shownPercent = 0; // the most a snapshot has said this queue

    // Learned from converted jobs, by format and class: the sums, and each
    // job's (work, run seconds) for the per-format fit.
    QHash<QString, Totals> m_learned;
    QHash<QString, std::vector<std::pair<double, double>>> m_points;
};
