#pragma once
// zendrel-cli's conversions in chunks: `chunks plan`, `chunks encode`,
// `chunks join` (the steps a script spreads over machines) and
// `convert --chunks` (all of them here, a few pieces at a time, one
// progress per file). The engine does the work; this prints.

#include "cli/CommandLine.h"
#include "cli/ProgressPrinter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class ChunkedConversion;

struct ChunkOptions
{
    CliRequest request;
    ConvertPlan plan;     // plan and convert --chunks
    QStringList files;    // absolute; plan: one
    QString outputFolder; // empty: beside each input
    QString encoderDir;   // where libm9s.exe is
    QString cliPath;      // this program, for the printed commands
    int parallel = 1;
};

class ChunkCommand : public QObject
{
    Q_OBJECT
public:
    ChunkCommand(ChunkOptions options, ProgressPrinter *printer, QObject *parent = nullptr);
    void start();
    void stopForSignal(int signalNumber);

    // What a request asks of a file's conversion in chunks.
    static struct ChunkPlan requestFor(const ChunkOptions &options, const QString &file);

signals:
    void finished(int exitCode);

private:
    void plan();
    void encode();
    void join();
    void convertNext();
    void fileEnded(JobState state, const QString &output, const QString &reason);
    QueueEstimator::Snapshot snapshot() const;
    void done(int code);

    ChunkOptions m_options;
    ProgressPrinter *m_printer;
    QObject *m_step = nullptr; // the engine object at work
    std::function<void()> m_stop;

    // convert --chunks
    int m_next = 0;
    ChunkedConversion *m_conversion = nullptr;
    JobProgress m_progress;
    QueueCounts m_counts;
    QElapsedTimer m_clock;
    QTimer m_tick;
    int m_signal = 0;
    bool m_done = false;
};
