#pragma once
// One conversion session: the queue, its runner, the whole-queue estimate,
// the media probe and, when asked for, the saved queue, wired together once.
// The window and zendrel-cli each hold one and add only their way of
// showing progress and of answering the runner's questions.

#include "engine/chunks/ChunkPlan.h"
#include "engine/queue/Job.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class JobQueue;
class MediaProbe;
class QueueEstimator;
class QueueStore;
class Runner;
class Settings;

class ConversionSession : public QObject
{
    Q_OBJECT
public:
    // The settings give the encoder's folder, the log and its switch.
    explicit ConversionSession(const Settings &settings, QObject *parent = nullptr);
    // Stops every encoder before the queue goes.
    ~ConversionSession() override;

    JobQueue *queue() const { return m_queue; }
    Runner *runner() const { return m_runner; }
    QueueEstimator *estimator() const { return m_estimator; }
    MediaProbe *probe() const { return m_probe; }
    QueueStore *store() const { return m_store; } // null until keepQueueIn()
    const Settings &settings() const { return m_settings; }

    // Keeps the queue in a file from now on, after reading back the rows it
    // holds; returns how many were read.
    int keepQueueIn(const QString &path);
    // The same without holding up the caller: a long saved queue comes back
    // a slice at a time while the program is already in use (see
    // QueueStore::restoreLater).
    void keepQueueInLater(const QString &path);
    // Writes the saved queue now and stops keeping it, so that what a
    // closing program empties stays in the file.
    void releaseStore();

    // Installs the encoder from its carrier when it is missing or cannot be
    // run; false, with the reason, when that fails.
    bool installEncoder(QString *error = nullptr) const;

    // Adds the file as the last row (see JobQueue::addFile), with the folder
    // its output goes to instead of the run's (empty: the run's); it is
    // probed in the background.
    bool addFile(const QString &path, const QString &outputFolder = QString());

    struct RunOptions
    {
        QString outputFolder; // empty: each output beside its input or in its row's folder
        JobSettings settings;
        QString formatKey;    // what the estimate learns by; empty: the format's name
        // Long files in chunks (off by default); its formatKey is this one's.
        ChunkSplitting splitting;
    };
    // Converts every row of the queue (or, with `only`, those rows alone)
    // in a new run; false when a run goes on or there is nothing to do.
    // Rows added while it runs are converted in it too.
    bool start(const RunOptions &options, const QList<quint64> &only = {});
    // Converts rows that have ended again: in the run going on, or else in
    // a run of their own with these options.
    bool convertAgain(const QList<quint64> &ids, const RunOptions &options);
    // A conversion in chunks of the job that was interrupted (stopped,
    // failed or killed with the program) and left finished pieces beside
    // its output: how many of how many. Nothing when there is none, or when
    // the options would not convert the job in chunks. Converting the job
    // again with the same options (convertAgain) reuses every finished
    // piece. Without options, the last run's.
    std::optional<ChunksDone> interruptedChunks(quint64 jobId, const RunOptions &options) const;
    std::optional<ChunksDone> interruptedChunks(quint64 jobId) const;
    // Removes a row, but never one whose job the run is converting or
    // asking about; says whether it did.
    bool removeRow(int row);
    // Removes every row but those the run is busy with (all of them when no
    // run goes on).
    void clearQueue();
    // Whether removeRow() would remove the row.
    bool canRemove(int row) const;

    // Seconds without progress before a job is stopped as stalled, in place
    // of config.ini's (a command line's option); 0: never.
    void setStallTimeout(int seconds) { m_stallTimeout = seconds; }
    // Switches the encoder log on or off at once, for the run going on as
    // well (each run starts with the settings' choice).
    void setLogEnabled(bool on) { m_logEnabled = on; }

    // Sets the number of encoders at once, for the runner and the estimate.
    void setMaxParallel(int count);

    // For a closing program: no probe goes on and every encoder is stopped
    // before this returns.
    void shutdown();

private:
    void onProbed(const QString &path, const struct MediaInfo &info);

    const Settings &m_settings;
    JobQueue *m_queue;
    Runner *m_runner;
    QueueEstimator *m_estimator;
    MediaProbe *m_probe;
    QueueStore *m_store = nullptr;
    bool m_logEnabled = false; // read from the settings as each run starts
    int m_stallTimeout = -1;   // -1: config.ini's
    RunOptions m_lastRun;
};
