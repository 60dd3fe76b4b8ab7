#pragma once
// Checks a finished output before it counts as converted: every stream the
// job asked for holds decoded frames, and its length is the one expected
// (within a second or 2 %, whichever is more), and it is no larger than a
// target size asked for. The encoder program's probe mode reads the file in
// the background, in a process kept between checks so that a queue of many
// jobs does not start one reader per job; the verdict comes as a signal, in
// words.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

class OutputCheck : public QObject
{
    Q_OBJECT
public:
    // What a finished output must hold.
    struct Expected
    {
        // Asked: the stream must be there with frames; IfWritten: a stream
        // of the kind that is there must hold frames (what the input holds
        // is not known); NotAsked: anything goes.
        enum Stream { NotAsked, Asked, IfWritten };
        Stream video = IfWritten;
        Stream audio = IfWritten;
        double seconds = 0; // its length; 0: not known, not checked
        // Said after "no ... frames were written" when known, such as "the
        // start is past the end of the input".
        QString whyEmpty;
        // Each stream the output was to hold, in order, as the encoder named
        // it: "video track 1", "audio track 2 (fra)", "subtitle track 1
        // (eng)", "cover picture", "attachment 1 (font.ttf)". Each must be
        // there, a video or audio track with frames; empty: not known.
        QStringList streams;
        // The most bytes the file may hold (a target size); 0: any size.
        qint64 maxBytes = 0;
    };

    explicit OutputCheck(QObject *parent = nullptr);
    // The reading process is ended and reaped.
    ~OutputCheck() override;

    // The encoder program (libm9s.exe), whose probe mode reads the file. A
    // change takes effect at the next check.
    void setProgram(const QString &program) { m_program = program; }
    QString program() const { return m_program; }
    // A check whose reader shows no sign of progress for this long fails;
    // a long file read slowly on a busy machine does not. Default two
    // minutes.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The reading process ends after this long without a check. Default 30 s.
    void setIdleLifetime(int milliseconds) { m_idleLifetimeMs = milliseconds; }

    // Starts the reading process ahead of a check, so that the check does
    // not wait for FFmpeg's libraries to load; a process already there is
    // kept. It ends like an idle one.
    void prepare();
    // Starts checking the file; finished() comes once, later, from the
    // event loop.
    void start(const QString &path, const Expected &expected);
    // Ends a check without a verdict.
    void cancel();
    bool isRunning() const { return m_checking; }
    // The reading process, 0 when there is none.
    qint64 processId() const;

    // The length of a number of seconds as a verdict says it: "12.9", "60".
    static QString secondsText(double seconds);

signals:
    // Empty when the output holds what was expected; else why not.
    void finished(const QString &problem);

private:
    struct Reading; // what the reader found
    // Ends a reader of another program and starts one when there is none;
    // true when a reader was already there.
    bool useProcess();
    void startProcess();
    void sendRequest();
    void readLines();
    void onProcessEnded(int exitCode, QProcess::ExitStatus status);
    void conclude(const QString &problem);
    QString judge(const QByteArray &answer) const;
    QString verdict(const Reading &reading) const;
    void endProcess();

    QString m_program;
    int m_timeoutMs = 120000;
    int m_idleLifetimeMs = 30000;
    QString m_path;
    Expected m_expected;
    QProcess *m_process = nullptr;
    QString m_processProgram; // what m_process runs
    bool m_ready = false;     // it has loaded FFmpeg's libraries
    bool m_checking = false;
    bool m_sent = false; // the request of this check is with the process
    QByteArray m_line;   // an unfinished line of its output
    QByteArray m_errorTail;
    QTimer m_stall;   // runs out when the reader has shown nothing for m_timeoutMs
    QTimer m_idleEnd; // ends an idle process
};
