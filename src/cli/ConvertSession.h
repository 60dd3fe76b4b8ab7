#pragma once
// One `zendrel-cli convert`: a front end on the engine's conversion session
// with the command line's own rules around it: an output per input folder
// unless one folder was given, the --if-exists answer standing for the whole
// run, and what is printed.

#include "cli/CommandLine.h"
#include "cli/Inputs.h"
#include "cli/ProgressPrinter.h"
#include "engine/chunks/ChunkPlan.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class ConversionSession;
class Settings;
struct RunSummary;

struct ConvertOptions
{
    ConvertPlan plan;
    QStringList files;    // absolute paths
    QList<Inputs::Failure> failedInputs; // each fails on its own
    QString outputFolder; // empty: beside each input
    QString startTime;    // "hh:mm:ss" or empty
    QString duration;     // "hh:mm:ss" or empty
    IfExists ifExists = IfExists::Rename;
    int parallel = 1; // at least 1
    int stallTimeout = -1; // seconds; -1: config.ini's
    ChunkSplitting splitting; // convert --chunks
};

class ConvertSession : public QObject
{
    Q_OBJECT
public:
    ConvertSession(const Settings &settings, ConvertOptions options, ProgressPrinter *printer,
                   QObject *parent = nullptr);
    ~ConvertSession() override;

    // The encoder travels in plug.exe; the first run installs it, as the
    // window does. False, with the reason, when that fails.
    bool installEncoder(QString *error) const;
    // Starts converting; finished() comes when the queue has ended.
    void start();
    // Stops every encoder as Stop does; the exit status becomes 128 + the
    // signal's number.
    void stopForSignal(int signalNumber);

signals:
    void finished(int exitCode);

private:
    void onEncoderStarted(quint64 id, qint64 processId);
    void onJobFinished(quint64 id, JobState state);
    void onRunFinished(const RunSummary &summary);
    void report(quint64 id, JobState state, const QString &reason, FailureKind kind);
    void startRun();
    void finish();

    ConvertOptions m_options;
    ProgressPrinter *m_printer;
    ConversionSession *m_session;
    QTimer m_tick;

    QSet<quint64> m_takenUp; // the runner took them up
    QSet<quint64> m_ended;
    QHash<quint64, QString> m_lastProgress;
    QueueCounts m_counts;
    int m_signal = 0;
    bool m_finished = false;
    QObject *m_waitingForProbes = nullptr; // while the first jobs wait for their probes
};
