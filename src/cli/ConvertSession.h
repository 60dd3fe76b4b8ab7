#pragma once
// One `zendrel-cli convert`: the queue, the runner and the estimate on the
// engine, with the command line's own rules around them: an output per
// input folder unless one folder was given, the --if-exists answer, and
// nothing of ours left under a final name after a failed or stopped job.
// An existing file chosen for overwriting is moved aside until its job is
// converted, and put back otherwise.

#include "cli/CommandLine.h"
#include "cli/ProgressPrinter.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class JobQueue;
class MediaProbe;
class QueueEstimator;
class Runner;
class Settings;
struct MediaInfo;
struct RunSummary;

struct ConvertOptions
{
    ConvertPlan plan;
    QStringList files;    // absolute paths
    QString outputFolder; // empty: beside each input
    QString startTime;    // "hh:mm:ss" or empty
    QString duration;     // "hh:mm:ss" or empty
    IfExists ifExists = IfExists::Rename;
    int parallel = 1; // at least 1
};

class ConvertSession : public QObject
{
    Q_OBJECT
public:
    ConvertSession(const Settings &settings, ConvertOptions options, ProgressPrinter *printer,
                   QObject *parent = nullptr);
    ~ConvertSession() override;

    // Starts converting; finished() comes when the queue has ended.
    void start();
    // Stops every encoder as Stop does; the exit status becomes 128 + the
    // signal's number.
    void stopForSignal(int signalNumber);

signals:
    void finished(int exitCode);

private:
    struct Backup
    {
        QString path;  // the final name
        QString aside; // where the earlier file waits
    };

    int answerExisting(const QString &existingPath);
    void onJobStarted(quint64 id);
    void onEncoderStarted(quint64 id, qint64 processId);
    void onJobFinished(quint64 id, JobState state);
    void onRunFinished(const RunSummary &summary);
    void onProbed(const QString &path, const MediaInfo &info);
    // Removes what the job wrote under its final name and puts an earlier
    // file back; says so in the reason when that could not be done.
    void undoOutput(quint64 id, QString *reason);
    void report(quint64 id, const QString &input, const QString &output, JobState state, const QString &reason);
    void finish();

    const Settings &m_settings;
    ConvertOptions m_options;
    ProgressPrinter *m_printer;
    JobQueue *m_queue;
    Runner *m_runner;
    QueueEstimator *m_estimator;
    MediaProbe *m_probe;
    QTimer m_tick;

    QHash<QString, quint64> m_idOfInput;
    QHash<quint64, QString> m_inputOf;
    quint64 m_takingUp = 0;           // the job whose output is being chosen
    QSet<quint64> m_encoding;         // encoder started, not finished
    QSet<quint64> m_ended;
    QHash<quint64, QString> m_outputs;  // final names this run wrote
    QSet<QString> m_claimed;            // the same names, for later jobs
    QHash<quint64, Backup> m_backups;
    QHash<quint64, QString> m_skipReasons;
    QHash<quint64, QString> m_lastProgress;
    QHash<quint64, QString> m_refusals; // overwrite impossible: the job fails
    QueueCounts m_counts;
    int m_signal = 0;
    bool m_finished = false;
};
