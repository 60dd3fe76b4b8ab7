#pragma once
// The three steps of a conversion in chunks, each asynchronous with its end
// as a signal: planning (reading the input's frames, or finding the plan an
// earlier run made), encoding one piece, and joining the pieces into the
// output. Every file is written under a partial name and put in place only
// once checked, so a piece or an output under its final name is whole.

#include "engine/chunks/ChunkPlan.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include <functional>

class EncoderProcess;

// One request to the encoder program's probe mode (libm9s.exe --probe:
// "probe", "frames" or "count" a file), answered on the event loop.
class ProbeRequest
{
public:
    // answer: the request's JSON; error: why there is none (the program's
    // own words for a file it cannot read).
    using Done = std::function<void(const QJsonObject &answer, const QString &error)>;
    // A few times a second of a long reading: how far into the file it is.
    using Reading = std::function<void(double seconds)>;
    // The process is the owner's child and goes with it; killing it ends
    // the request with an error.
    static QProcess *start(QObject *owner, const QString &encoderDir, const QString &request, const QString &path,
                           Done done, Reading reading = {});
};

class ChunkPlanner : public QObject
{
    Q_OBJECT
public:
    explicit ChunkPlanner(QObject *parent = nullptr);
    // Where libm9s.exe is, whose probe mode reads the input.
    void setEncoderDir(const QString &dir) { m_encoderDir = dir; }
    // request: input, formatKey, settings, output, ifExists and
    // chunkSeconds set. finished() comes later, from the event loop.
    void start(const ChunkPlan &request);
    // Ends the reading at once; finished() tells "stopped".
    void stop();

signals:
    // How far the reading of the input's frames has come, a few times a
    // second: a long film takes a while, and this shows it is not stuck.
    // seconds: the input's length, 0 when not known.
    void reading(double done, double seconds);
    // reused: an earlier plan of the same request was found.
    void finished(const ChunkPlan &plan, bool reused, const QString &error);

private:
    bool endedBy(const QString &error);
    void readStreams(const QJsonObject &answer, const QString &error);
    void readFrames(const QJsonObject &answer, const QString &error);
    void fail(const QString &error);

    QString m_encoderDir;
    ChunkPlan m_plan;
    qint64 m_frameUs = 0;
    double m_seconds = 0;
    QPointer<QProcess> m_probe;
    bool m_stopped = false;
};

class ChunkEncoder : public QObject
{
    Q_OBJECT
public:
    explicit ChunkEncoder(QObject *parent = nullptr);
    ~ChunkEncoder() override;
    // Encodes a piece of the plan ("3", "audio") unless it is done.
    void start(const ChunkPlan &plan, const QString &piece, const QString &encoderDir);
    void stop();
    // Holds the encoder (its whole process group), and lets it go on.
    void pause();
    void resume();
    qint64 processId() const;

signals:
    // Seconds of the piece written so far.
    void progress(double seconds);
    // The finished piece's check goes on.
    void working();
    // alreadyDone: a finished piece was found and kept.
    void finished(bool succeeded, bool alreadyDone, const QString &reason);

private:
    void encoderEnded(bool succeeded);
    void framesCounted(const QJsonObject &answer, const QString &error);
    void end(bool succeeded, const QString &reason);

    QString m_encoderDir;
    ChunkPlan m_plan;
    QString m_piece;
    QString m_final;
    QString m_partial;
    EncoderProcess *m_encoder = nullptr;
    QPointer<QProcess> m_probe; // a check under way
    QString m_lastError;
    bool m_stopped = false;
    bool m_ended = false;
};

class ChunkJoiner : public QObject
{
    Q_OBJECT
public:
    explicit ChunkJoiner(QObject *parent = nullptr);
    ~ChunkJoiner() override;
    // Checks every piece, joins them, checks and publishes the output and
    // removes the work folder. Without publish, the joined and checked
    // file is left under a partial name in the work folder (finished()
    // names it) for the caller to publish.
    void start(const ChunkPlan &plan, const QString &encoderDir, bool publish = true);
    void stop();
    void pause();
    void resume();

signals:
    // The checks or the join go on: a long film's take a while.
    void working();
    void finished(bool succeeded, const QString &outputPath, const QString &reason);

private:
    void checkNextChunk();
    void readSound();
    // The output's name by the plan's answer for an existing file; false,
    // with the job ended, when the answer is not to write.
    bool chooseOutputName();
    void join();
    void joinEnded(bool succeeded);
    void outputProbed(const QJsonObject &answer, const QString &error);
    void publish();
    void end(bool succeeded, const QString &reason);

    QString m_encoderDir;
    ChunkPlan m_plan;
    int m_checking = 0;
    QStringList m_bad;
    double m_soundSeconds = -1; // the sound piece's; -1: not known
    QString m_output;
    QString m_partial;
    bool m_publish = true;
    EncoderProcess *m_encoder = nullptr;
    QPointer<QProcess> m_probe; // a check under way
    QString m_lastError;
    bool m_stopped = false;
    bool m_ended = false;
};
