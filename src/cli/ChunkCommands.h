#pragma once
// zendrel-cli's steps of a conversion in chunks: `chunks plan`, `chunks
// encode` and `chunks join`, which a script spreads over machines. (`convert
// --chunks` goes through the conversion session as any conversion does.)
// The engine does the work; this prints.

#include "cli/CommandLine.h"
#include "engine/chunks/ChunkPlan.h"

#include <QObject>

#include <functional>
#include <optional>

struct ChunkOptions
{
    CliRequest request;
    ConvertPlan plan;     // plan
    QStringList files;    // absolute; plan: one
    QString outputFolder; // empty: beside the input
    QString encoderDir;   // where libm9s.exe is
    QString cliPath;      // this program, for the printed commands
};

class ChunkCommand : public QObject
{
    Q_OBJECT
public:
    explicit ChunkCommand(ChunkOptions options, QObject *parent = nullptr);
    void start();
    void stopForSignal(int signalNumber);

    // What a request asks of a file's conversion in chunks.
    static ChunkPlan requestFor(const ChunkOptions &options, const QString &file);

signals:
    void finished(int exitCode);

private:
    void plan();
    void encode();
    void join();
    // The plan of the work folder named on the command line; null, with
    // the reason said and the command ended, when it cannot be read.
    std::optional<ChunkPlan> loadPlan();
    void done(int code);

    ChunkOptions m_options;
    std::function<void()> m_stop;
    int m_signal = 0;
    bool m_done = false;
};
