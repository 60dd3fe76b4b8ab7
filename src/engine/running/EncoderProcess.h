#pragma once
// Runs the encoder program for one job at a time with pipes for its
// standard streams: standard output cut into lines, standard error in raw
// chunks, both on the calling thread's event loop. Started from a word
// list, never through a shell, in a process group of its own so a stop ends
// the encoder together with whatever it started.

#include <QObject>
#include <QProcess>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

class EncoderProcess : public QObject
{
    Q_OBJECT
public:
    explicit EncoderProcess(QObject *parent = nullptr);
    // A child still running is asked to stop and killed after a second.
    ~EncoderProcess() override;

    // words[0] is the program. Emits started() before it returns; throws a
    // ZError ("Cannot run <program>: <reason>") when the process cannot be
    // started or one is still running.
    void start(const QStringList &words);
    bool isRunning() const { return m_running; }
    qint64 processId() const;

    // Writes the text and a line feed to the child's input; throws a ZError
    // when nothing runs or the write is refused.
    void sendLine(const QString &text);

    // Asks the child to finish ("q", then "quit") and kills its process
    // group when it is still there after killAfterMs. Returns at once; the
    // end comes as finished().
    void stop(int killAfterMs = 1000);

    // Holds the child's whole process group, and lets it go on.
    void pause();
    void resume();

    // For a closing program: asks the child to finish, waits up to a second,
    // then kills its process group; returns when it is gone. No signal.
    void stopNow();

    // How the last process ended: true only for a normal exit with status 0.
    bool lastExitSucceeded() const { return m_lastExitOk; }
    int lastExitCode() const { return m_lastExitCode; }
    bool lastExitCrashed() const { return m_lastExitCrashed; }

signals:
    void started();
    // A line of standard output without its line feed (a CR before it
    // stays). When the process ends, the rest after the last line feed comes
    // once more, possibly empty, before finished().
    void outputLine(const QString &line);
    void errorOutput(const QString &chunk);
    void finished(bool succeeded);

private:
    void readOutput();
    void readError();
    void processEnded(int exitCode, QProcess::ExitStatus status);
    void killProcessGroup();
    void dropProcess();

    QProcess *m_process = nullptr;
    QByteArray m_pendingOut;
    QStringDecoder m_errDecoder{QStringDecoder::Utf8};
    QTimer m_killTimer;
    qint64 m_pid = 0;
    bool m_running = false;
    bool m_lastExitOk = false;
    bool m_lastExitCrashed = false;
    int m_lastExitCode = 0;
};
