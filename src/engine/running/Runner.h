#pragma once
// Converts the queue: takes the waiting rows in list order, one encoder
// process per job, up to maxParallel() at once, and takes the next row
// whenever a job ends. Everything is driven by the processes' signals;
// nothing waits. When a job's output exists and no answer is in force, the
// job is parked and outputExists() asks about it; the run goes on with
// other rows and takes the parked job up again when the answer comes.

#include "engine/chunks/ChunkPlan.h"
#include "engine/queue/Job.h"
#include "engine/running/EncoderLog.h"
#include "engine/running/OutputCheck.h"
#include "engine/running/OutputPlanner.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class JobQueue;
class SleepInhibitor;

// A job that did not convert, and why.
struct JobFailure
{
    quint64 jobId = 0;
    QString inputPath;
    QString reason; // in words: the encoder's own, or the check's
    FailureKind kind = FailureKind::Other;
};

// How a run ended.
struct RunSummary
{
    int converted = 0;
    int failed = 0;
    int skipped = 0;      // the output existed, and the answer was to skip
    int unreadable = 0;   // rows passed over: no media the encoder can read
    int notConverted = 0; // stopped, or never taken up because the run was stopped or ended early
    QList<JobFailure> failures; // in the order they failed
    // The extension (with its dot) of each input the encoder could not
    // read or decode, in the order they failed, joined by ",".
    QString failedFormats;
    QString outputFolder; // as the run used it, ending in "/"; empty: beside each input
    bool stopped = false; // by stop() or because the queue was emptied
    QString error;        // set when an error ended the run early
};
Q_DECLARE_METATYPE(RunSummary)

class Runner : public QObject
{
    Q_OBJECT
public:
    explicit Runner(JobQueue *queue, QObject *parent = nullptr);
    ~Runner() override;

    // The folder of the encoder program, ending in "/".
    void setProgramDir(const QString &dir) { m_programDir = dir; }
    QString programDir() const { return m_programDir; }
    void setLogPath(const QString &path) { m_log.setPath(path); }
    const EncoderLog &log() const { return m_log; }
    // Asked before each command and each delivery of encoder output.
    void setLogEnabled(std::function<bool()> enabled) { m_logEnabled = std::move(enabled); }
    OutputPlanner &planner() { return m_planner; }

    // A job whose encoder tells no progress (its time value does not move
    // on) for this long is stopped and fails as stalled; time paused does
    // not count. 0: never. Default two minutes.
    void setStallTimeout(int seconds) { m_stallSeconds = std::max(0, seconds); }
    int stallTimeout() const { return m_stallSeconds; }

    // Whether long files are converted in chunks (see ChunkedConversion),
    // from the next job taken up. A job converted in chunks is one row: its
    // progress is the whole file's, a stop keeps its finished chunks in the
    // work folder for the next run, and its output is checked and published
    // as any job's.
    void setSplitting(const ChunkSplitting &splitting) { m_splitting = splitting; }
    const ChunkSplitting &splitting() const { return m_splitting; }
    // What a job asks of a conversion in chunks with a run's settings;
    // folder: the run's output folder.
    static ChunkPlan chunkRequest(const Job &job, const QString &folder, const JobSettings &settings,
                                  const ChunkSplitting &splitting);

    // How many encoders may run at once; a change applies to a running
    // queue at once.
    void setMaxParallel(int count);
    int maxParallel() const { return m_maxParallel; }

    // Starts a run over every row of the queue; false (and nothing done)
    // when the queue is empty or a run is going on. An empty output folder
    // puts each output beside its input.
    // With `only`, just those jobs are converted (again); the other rows
    // keep their states.
    bool start(const QString &outputFolder, const JobSettings &settings, const QList<quint64> &only = {});
    // Takes rows that have ended (converted, failed, stopped, skipped) into
    // the run going on, to be converted again; false when no run goes on.
    bool addToRun(const QList<quint64> &ids);
    // Whether the job is being converted or waits for an answer in this
    // run: such a row must stay in the queue.
    bool isBusyWith(quint64 id) const;

    // What stops a folder from taking outputs, in words naming it; empty
    // when it can.
    enum class FolderProblem { None, Missing, NotAFolder, NotWritable };
    static FolderProblem checkOutputFolder(const QString &folder);
    static QString describe(FolderProblem problem, const QString &folder);
    // Asks every running encoder to stop ("q", then a kill after a second);
    // no further job is taken up and no question waits for its answer. The
    // run ends when the last encoder has ended.
    void stop();
    // For a closing program: stops every encoder before it returns and ends
    // the run without a word.
    void shutdown();
    // Holds every running encoder (its whole process group) and starts no
    // new job; resume() goes on where it was. Time paused counts for no job.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

    // Keeps the machine awake from the run's start to its end (released while
    // paused). The runner makes one on the system bus; tests give their own.
    void setSleepInhibitor(SleepInhibitor *inhibitor);
    SleepInhibitor *sleepInhibitor() const { return m_inhibitor; }

    bool isRunning() const { return m_running; }    // also between two jobs
    bool isEncoding() const { return m_encoding > 0; }
    int encodingCount() const { return m_encoding; }

public slots:
    // The answer to outputExists() for that job. It takes effect from the
    // event loop; an answer for a job no longer asked about does nothing.
    void answerOutputExists(quint64 id, OutputPlanner::Answer answer);

signals:
    void runStarted();
    // A row was taken up (it may still be passed over).
    void jobStarted(quint64 id);
    void encoderStarted(quint64 id, qint64 processId);
    // The job's output exists at path and no answer is in force: the job
    // waits for answerOutputExists(). One question at a time; with nobody
    // connected, the job is passed over.
    void outputExists(quint64 id, const QString &path);
    // A line of standard output or a chunk of standard error.
    void jobOutput(quint64 id, const QString &text);
    void jobProgress(quint64 id, const JobProgress &progress);
    // A job goes in chunks: `reused` of its `total` pieces were finished
    // by an earlier run.
    void chunksPlanned(quint64 id, int reused, int total);
    void jobFinished(quint64 id, JobState state);
    // True while at least one encoder runs.
    void busyChanged(bool encoding);
    void pausedChanged(bool paused);
    // An error that does not end the run (the log could not be written);
    // said once a run.
    void errorOccurred(const QString &message);
    void runFinished(const RunSummary &summary);

private:
    struct Slot;
    // A job waiting for the answer about its output, or with its answer.
    struct Parked
    {
        quint64 id = 0;
        QString path;    // the existing file asked about
        QString partial; // the finished output, when the name was found taken on publishing
        bool decided = false;
        OutputPlanner::Decision decision;
    };

    void fillSlots();
    // The row of the next job to take up, or -1.
    int nextRow();
    bool inRun(const Job &job) const;
    // Decides the output of a row's job and starts it, parks it or passes
    // it over. Throws a ZError when the encoder cannot be started. The job
    // is a copy: the signals sent on the way may change the queue.
    void takeUp(const Job job, Slot &slot);
    void startJob(const Job &job, const OutputPlanner::Decision &decision, Slot &slot);
    // Whether the job goes in chunks in this run.
    bool splits(const Job &job, const JobSettings &settings) const;
    void startChunked(const Job &job, const JobSettings &settings, Slot &slot);
    void onChunkProgress(Slot &slot, const JobProgress &progress);
    void onChunkedEnded(Slot &slot, JobState state, const QString &joined, const QString &reason);
    // Starts the check of a finished output.
    void checkOutput(Slot &slot, double inputSeconds);
    // The encoder has ended well: the job's outcome is the check's.
    void awaitVerdict(Slot &slot);
    void startCheck(Slot &slot, double inputSeconds);
    // The encoder said its output is whole: the check runs while it ends.
    void checkEarly(Slot &slot);
    // A job's end in the summary and its row; a job converted again in the
    // run counts once, as it ended last.
    int *counter(JobState state);
    void record(quint64 id, JobState state, const QString &reason = QString(), FailureKind kind = FailureKind::None);
    // The same and jobFinished(), for a job that holds no slot.
    void endJob(quint64 id, JobState state, const QString &reason = QString(), FailureKind kind = FailureKind::None);
    void passOver(quint64 id, const QString &reason);
    // Asks about the first parked job when nobody is asked yet.
    void askNext();
    void serveAnswers();
    void scheduleServe();
    void onOutput(Slot &slot, const QString &text);
    // Keeps the encoder's output in the job's row a whole line at a time
    // (wholeLine: a line of standard output, else a chunk of standard error).
    void keepOutput(Slot &slot, const QString &text, bool wholeLine);
    void flushKeptOutput(Slot &slot);
    // Picks the encoder's words on the output's streams out of its standard error.
    void readErrorLines(Slot &slot, const QString &text);
    void onFinished(Slot &slot, bool succeeded);
    void onChecked(Slot &slot, const QString &problem);
    // Ends the slot's job: its partial file goes unless it was published.
    void finishSlot(Slot &slot, JobState state, const QString &reason = QString(),
                    FailureKind kind = FailureKind::None);
    void releaseSlot(Slot &slot);
    // Publishes a checked output under the decided name; a name taken
    // meanwhile is decided again (the answer in force, or a question).
    void settle(quint64 id, const QString &partial, OutputPlanner::Decision decision);
    // What the job's output must hold; inputSeconds: the input's length as
    // the encoder read it (0: unknown, -1: a guess); cutAt: where a copy
    // really starts in the input (-1: where the trim does).
    OutputCheck::Expected expectationFor(const Job &job, double inputSeconds = 0, double cutAt = -1) const;
    // Why the job's target size cannot be met, as far as its probe tells;
    // empty when it can, or when there is no target.
    QString targetRefusal(const Job &job) const;
    void finishRunWhenDone();
    void finishRun();
    Slot *freeSlot();
    bool logEnabled() const { return !m_logFailed && m_logEnabled && m_logEnabled(); }
    void appendLog(const QString &text);
    // A job's lines for the log; see logFor() in the source.
    void logFor(Slot &slot, const QString &text);
    void endLogFor(Slot &slot);
    QString inhibitReason() const;
    void onRowsInserted(int first, int last);

    JobQueue *m_queue;
    QString m_programDir;
    EncoderLog m_log;
    std::function<bool()> m_logEnabled;
    OutputPlanner m_planner;
    int m_maxParallel = 1;
    int m_stallSeconds = 120;
    Slot *m_logOwner = nullptr;  // the job writing to the log as it goes
    QStringList m_logWaiting;    // lines of jobs that ended meanwhile

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::deque<Parked> m_parked; // in the order they were parked
    quint64 m_askedId = 0;       // the job outputExists() asked about last, until answered
    bool m_serveScheduled = false;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_logFailed = false;
    bool m_paused = false;
    QElapsedTimer m_pauseClock;
    SleepInhibitor *m_inhibitor = nullptr;
    int m_encoding = 0;
    int m_scanFrom = 0;   // rows above it hold no job to take up
    int m_jobCount = 0;   // rows in the run
    QSet<quint64> m_taken; // jobs this run has taken up
    QHash<quint64, JobState> m_counted; // how each job ended in this run, as the summary counts it
    QSet<quint64> m_only;  // empty: every row
    QString m_folder;
    JobSettings m_settings;
    ChunkSplitting m_splitting;
    QHash<quint64, QString> m_workFolders; // of jobs converted in chunks, removed once published
    RunSummary m_summary;
};
