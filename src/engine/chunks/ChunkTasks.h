#pragma once
// The three steps of a conversion in chunks, each asynchronous with its end
// as a signal: planning (reading the input's frames, or finding the plan an
// earlier run made), encoding one piece, and joining the pieces into the
// output. Every file is written under a partial name and put in place only
// once checked, so a piece or an output under its final name is whole.

#include "engine/chunks/ChunkPlan.h"

#include <QObject>
#include <QPointer>
#include <QProcess>

#include <functional>

class EncoderProcess;

// A helper program (ffprobe) run to its end on the event loop.
class ToolRun : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(int exitCode, const QByteArray &out, const QByteArray &err)>;
    // exitCode is -1 when the program could not start or crashed.
    static void start(QObject *owner, const QString &program, const QStringList &arguments, Done done);
    static QString lastLine(const QByteArray &text);
};

class ChunkPlanner : public QObject
{
    Q_OBJECT
public:
    explicit ChunkPlanner(QObject *parent = nullptr);
    void setProbeProgram(const QString &ffprobe) { m_ffprobe = ffprobe; }
    // request: input, formatKey, settings, output, ifExists and
    // chunkSeconds set. finished() comes later, from the event loop.
    void start(const ChunkPlan &request);

signals:
    // reused: an earlier plan of the same request was found.
    void finished(const ChunkPlan &plan, bool reused, const QString &error);

private:
    void readStreams(int exitCode, const QByteArray &out, const QByteArray &err);
    void readPackets(int exitCode, const QByteArray &out, const QByteArray &err);
    void fail(const QString &error);

    QString m_ffprobe = QStringLiteral("ffprobe");
    ChunkPlan m_plan;
    int m_videoIndex = -1;
    double m_timeBase = 0;
    qint64 m_frameUs = 0;
};

class ChunkEncoder : public QObject
{
    Q_OBJECT
public:
    explicit ChunkEncoder(QObject *parent = nullptr);
    ~ChunkEncoder() override;
    void setProbeProgram(const QString &ffprobe) { m_ffprobe = ffprobe; }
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
    // alreadyDone: a finished piece was found and kept.
    void finished(bool succeeded, bool alreadyDone, const QString &reason);

private:
    void encoderEnded(bool succeeded);
    void framesCounted(int exitCode, const QByteArray &out, const QByteArray &err);
    void end(bool succeeded, const QString &reason);

    QString m_ffprobe = QStringLiteral("ffprobe");
    ChunkPlan m_plan;
    QString m_piece;
    QString m_final;
    QString m_partial;
    EncoderProcess *m_encoder = nullptr;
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
    void setProbeProgram(const QString &ffprobe) { m_ffprobe = ffprobe; }
    // Checks every piece, joins them, checks and publishes the output and
    // removes the work folder. Without publish, the joined and checked
    // file is left under a partial name in the work folder (finished()
    // names it) for the caller to publish.
    void start(const ChunkPlan &plan, const QString &encoderDir, bool publish = true);
    void stop();
    void pause();
    void resume();

signals:
    void finished(bool succeeded, const QString &outputPath, const QString &reason);

private:
    void checkNextChunk();
    void readSound();
    // The output's name by the plan's answer for an existing file; false,
    // with the job ended, when the answer is not to write.
    bool chooseOutputName();
    void join();
    void joinEnded(bool succeeded);
    void outputProbed(int exitCode, const QByteArray &out, const QByteArray &err);
    void publish();
    void end(bool succeeded, const QString &reason);

    QString m_ffprobe = QStringLiteral("ffprobe");
    QString m_encoderDir;
    ChunkPlan m_plan;
    int m_checking = 0;
    QStringList m_bad;
    double m_soundSeconds = -1; // the sound piece's; -1: not known
    QString m_output;
    QString m_partial;
    bool m_publish = true;
    EncoderProcess *m_encoder = nullptr;
    QString m_lastError;
    bool m_stopped = false;
    bool m_ended = false;
};
