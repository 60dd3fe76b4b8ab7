#pragma once
// How far a queue is and how long it will still take, computed here so the
// window and the command line show the same figures.
//
// A job costs the run a fixed time (the encoder's start and end), a time
// per megapixel of its picture (the encoder fills its look-ahead before its
// first packet), a time per second of the input it converts (audio,
// reading, muxing) and a time per second and megapixel of its picture. The three are fitted to the run
// as it goes: elapsed time is the sum over all jobs of each one's cost times
// the share of it that is done, whatever number run side by side, so every
// second of progress of every job teaches, the latest most. Until the run
// has told them apart they keep the proportions of a typical encoder (or
// what an earlier queue of the same format and number of slots learned).
// The time left is the cost of what is not done yet; the figure shown moves
// smoothly towards it rather than jumping, except when a job is added,
// removed, or ends without converting. Elapsed time leaves out pauses.

#include "engine/queue/Job.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <array>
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

    // Also moves the figure shown on towards the latest estimate.
    Snapshot snapshot() const;

    // The cost of a job: fixed seconds, seconds per second, seconds per
    // second and megapixel, seconds per megapixel.
    using Costs = std::array<double, 4>;

private:
    struct JobRecord
    {
        quint64 id = 0;
        Work work;
        JobState state = JobState::Waiting;
        qint64 startedMs = -1; // run time at the start
        double secondsDone = 0;
        double secondsToDo = 0; // as the encoder reported it
    };
    // The work done by the run (summed features of the jobs, each as far
    // as it got) at a moment of its time.
    struct Mark
    {
        Costs work = {};
        double seconds = 0;
    };
    struct Typical
    {
        double seconds = 0;
        double megapixels = 0;
    };

    qint64 activeMs() const;
    JobRecord *find(quint64 id);
    Typical typical() const;
    double lengthOf(const JobRecord &job, double typicalSeconds) const;
    double shareDone(const JobRecord &job, const Typical &t) const;
    // What a job's cost is made of: (1, seconds, seconds x megapixels,
    // megapixels).
    Costs featuresOf(const JobRecord &job, const Typical &t) const;
    // Its start, and its features times the share of it done.
    Costs workDone(const JobRecord &job, const Typical &t) const;
    Costs workDoneNow(const Typical &t) const;
    Costs fit(const Typical &t) const;
    double rawRemaining(const Costs &costs, const Typical &t, qint64 now) const;
    void reindex();
    // The next snapshot shows the estimate as it is, without easing.
    void jumpNext() { m_shownSeconds = -1; }
    QString learnedKey() const { return m_format + QLatin1Char('\n') + QString::number(m_parallel); }

    Clock m_clock;
    QString m_format;
    int m_parallel = 1;
    std::vector<JobRecord> m_jobs;
    QHash<quint64, std::size_t> m_indexOf; // into m_jobs
    Costs m_endedWork = {}; // of the jobs converted, failed or stopped
    std::vector<Mark> m_marks;     // at each job's end
    Mark m_firstMark;              // what the oldest mark's stretch starts from
    qint64 m_beganMs = 0;
    qint64 m_pausedTotalMs = 0;
    qint64 m_pausedAt = -1;
    mutable double m_shownPercent = 0; // the most a snapshot has said this queue
    // Costs a run of a format with a number of slots ended with, and those
    // this run started from.
    QHash<QString, Costs> m_learned;
    Costs m_prior = {};
    // The figure shown, and the run time it was shown at.
    mutable double m_shownSeconds = -1;
    mutable qint64 m_shownAtMs = 0;
};
