#pragma once
// One file converted in chunks on this machine: planned (or an earlier
// run's plan found), the missing pieces encoded a few at a time, then
// joined. Finished pieces of a run that was killed are kept and reused;
// a failed piece stops the rest and fails the file with its reason.

#include "engine/chunks/ChunkPlan.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

class ChunkEncoder;
class ChunkJoiner;
class ChunkPlanner;

class ChunkedConversion : public QObject
{
    Q_OBJECT
public:
    explicit ChunkedConversion(QObject *parent = nullptr);
    ~ChunkedConversion() override;

    void setEncoderDir(const QString &dir) { m_encoderDir = dir; }
    void setParallel(int count) { m_parallel = std::max(1, count); }
    // Off: the joined, checked file is left under a partial name in the
    // work folder (finished() names it) for the caller to publish, and the
    // work folder with it. On (the default), the join publishes it.
    void setPublishing(bool publish) { m_publish = publish; }
    // request as ChunkPlanner::start takes it.
    void start(const ChunkPlan &request);
    void stop();
    // Holds every encoder at work and starts no piece until resume().
    void pause();
    void resume();

    const ChunkPlan &plan() const { return m_plan; }
    // Pieces an earlier run had finished.
    int reusedPieces() const { return m_reused; }

signals:
    void planned(const ChunkPlan &plan);
    // Of the whole file's video, its first share the planning's reading
    // of the input; only ever further on.
    void progress(const JobProgress &progress);
    // Some work moved on that counts in no progress: the planning's
    // reading, the sound's piece, the checks and the join.
    void working();
    void finished(JobState state, const QString &outputPath, const QString &reason);

private:
    void onReading(double done, double seconds);
    void onPlanned(const ChunkPlan &plan, const QString &error);
    void startMore();
    void pieceEnded(ChunkEncoder *encoder, const QString &piece, bool succeeded, bool alreadyDone,
                    const QString &reason);
    void reportProgress();
    void end(JobState state, const QString &output, const QString &reason);

    QString m_encoderDir;
    bool m_publish = true;
    int m_parallel = 1;
    ChunkPlan m_plan;
    ChunkPlanner *m_planner = nullptr;
    ChunkJoiner *m_joiner = nullptr;
    QStringList m_toDo;
    QHash<ChunkEncoder *, QString> m_running;
    QHash<QString, double> m_secondsOf; // of the pieces running
    double m_secondsDone = 0;
    double m_secondsTotal = 0;
    double m_secondsShown = -1; // the last progress sent
    int m_percentShown = 0;
    bool m_planned = false;
    int m_reused = 0;
    QString m_failure;
    bool m_stopping = false;
    bool m_paused = false;
    bool m_ended = false;
    QElapsedTimer m_clock;
};
