#pragma once
// What zendrel-cli shows while it converts: on a terminal, one line per
// running job and a queue line, redrawn in place; into a file or pipe, the
// same as plain lines now and then; with --json, one JSON event per line.

#include "engine/queue/Job.h"
#include "engine/queue/QueueEstimator.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdio>

struct QueueCounts
{
    int converted = 0;
    int failed = 0;
    int skipped = 0;
    int stopped = 0;
    int notStarted = 0;
};

class ProgressPrinter
{
public:
    enum Mode { Terminal, Plain, Json };

    ProgressPrinter(Mode mode, FILE *out);
    // Terminal when the stream is a terminal that understands cursor moves,
    // else Plain.
    static Mode textModeFor(FILE *out);
    Mode mode() const { return m_mode; }

    // processId: the encoder's, which leads a process group of its own.
    void jobStarted(quint64 id, const QString &input, const QString &output, qint64 processId,
                    const QueueEstimator::Snapshot &queue);
    void jobProgress(quint64 id, const JobProgress &progress, const QueueEstimator::Snapshot &queue);
    // kind: what made a failed job fail; notes: the encoder's on a
    // converted file (Job::notes); bytes: its size, targetBytes the size it
    // aimed at (0: none).
    void jobEnded(quint64 id, const QString &input, const QString &output, JobState state, const QString &reason,
                  FailureKind kind, const QStringList &notes, const QueueEstimator::Snapshot &queue,
                  qint64 bytes = 0, qint64 targetBytes = 0);
    // Called about once a second: times move on even without progress.
    void tick(const QueueEstimator::Snapshot &queue);
    void queueEnded(const QueueCounts &counts, const QueueEstimator::Snapshot &queue, int exitCode);

    static QString queueLine(const QueueEstimator::Snapshot &queue);
    static QString stateName(JobState state);
    // "input-unreadable", "output-refused" or "other".
    static QString kindName(FailureKind kind);

private:
    struct Running
    {
        quint64 id;
        QString name;
        int percent = 0;
        double speed = 0;
    };
    void writeJson(const class QJsonObject &event);
    // Prints a line that stays (above the redrawn block on a terminal).
    void printLasting(const QString &line);
    void redraw(bool force);
    void eraseBlock();
    void write(const QString &text);

    Mode m_mode;
    FILE *m_out;
    QList<Running> m_running;
    QueueEstimator::Snapshot m_queue;
    int m_blockLines = 0; // lines of the block now on screen
    QElapsedTimer m_lastDraw;
};
