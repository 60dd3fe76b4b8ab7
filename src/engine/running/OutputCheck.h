#pragma once
// Checks a finished output before it counts as converted: every stream the
// job asked for holds decoded frames, and its length is the one expected
// (within a second or 2 %, whichever is more), and it is no larger than a
// target size asked for. FFprobe reads the file in
// the background; the verdict comes as a signal, in words.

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
    // A check still running is ended; its ffprobe is reaped.
    ~OutputCheck() override;

    // The ffprobe to run; a bare name is looked up in PATH.
    void setProgram(const QString &program) { m_program = program; }
    // A check with no verdict after this long fails. Default two minutes.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Starts checking the file; finished() comes once, later, from the
    // event loop.
    void start(const QString &path, const Expected &expected);
    // Ends a check without a verdict.
    void cancel();
    bool isRunning() const { return m_process != nullptr; }

    // The length of a number of seconds as a verdict says it: "12.9", "60".
    static QString secondsText(double seconds);

signals:
    // Empty when the output holds what was expected; else why not.
    void finished(const QString &problem);

private:
    struct Reading; // what ffprobe found
    void runProbe(const QStringList &arguments);
    void onProbeEnded(int exitCode, QProcess::ExitStatus status);
    void conclude(const QString &problem);
    QString verdict(const Reading &reading) const;
    void endProcess();

    QString m_program = QStringLiteral("ffprobe");
    int m_timeoutMs = 120000;
    QString m_path;
    Expected m_expected;
    QProcess *m_process = nullptr;
    QTimer m_timeLimit;
    int m_pass = 0; // 1: streams in the first seconds, 2: every packet
    QByteArray m_firstPass;
    bool m_estimated = false; // ffprobe guessed the length from the bit rate
};
