#pragma once
// Reads what added files contain (length, picture size, codecs) in the
// background. The encoder program answers in its probe mode
// (`libm9s.exe --probe`), which loads FFmpeg's libraries once and then takes
// one path after another over a pipe; at most maxRunning() such processes
// run at once, and paths wait in order of arrival. A file that crashes or
// hangs a probe process is reported unreadable, the process is replaced and
// probing goes on. A program that cannot probe at all (missing, from before
// the probe mode) makes no file unreadable: unavailable() says why, and the
// paths waiting are dropped. Nothing here blocks the calling thread: results
// arrive through probed().

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class QTimer;

// One audio or subtitle track of a file, as a choice of tracks names it.
struct MediaTrack
{
    enum Kind { Audio, Subtitle };
    Kind kind = Audio;
    int number = 1;    // among the file's tracks of its kind, from 1
    QString language;  // the tag, empty when none or "und"
    QString codec;     // FFmpeg's name: "aac", "subrip"
    QString title;
    int channels = 0;  // audio; 0 when unknown
};

struct MediaInfo
{
    bool readable = false;
    // Why the file is unreadable: FFmpeg's words after the path, or our own
    // when FFmpeg could not tell.
    QString error;
    double durationSeconds = 0; // 0 when unknown
    int width = 0;
    int height = 0;
    QString videoCodec;
    QString audioCodec;
    double frameRate = 0; // 0 when unknown
    bool audioOnly = false;
    QString formatName; // FFmpeg's container name, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    QList<MediaTrack> tracks; // every audio and subtitle track, in the file's order
    // A file of one video and one audio track at most and nothing else (no
    // chapters, no HDR): its size, time of last change and streams as the
    // encoder program takes them after "--input-streams="
    // ("1234@1765670400123,video,audio:fra"), so that it
    // does not read the file again to plan them; empty for any other file.
    QString knownStreams;
};
Q_DECLARE_METATYPE(MediaInfo)

class MediaProbe : public QObject
{
    Q_OBJECT
public:
    // program: the encoder program, whose probe mode answers.
    explicit MediaProbe(const QString &program, QObject *parent = nullptr);
    ~MediaProbe() override;

    // How many probe processes may run at once (at least 1, default 2).
    void setMaxRunning(int count);
    int maxRunning() const { return m_maxRunning; }
    void setProgram(const QString &program) { m_program = program; }
    QString program() const { return m_program; }
    // A file whose answer has not come after this long is reported
    // unreadable (a named pipe, a stalled network mount) and its process
    // replaced. Default 30 s.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int timeout() const { return m_timeoutMs; }
    // Processes started from now on run only on CPU time nothing else wants
    // (SCHED_IDLE, nice 19), so probing beside running encoders costs them
    // nothing. Default off.
    void setIdlePriority(bool idle) { m_idlePriority = idle; }
    bool idlePriority() const { return m_idlePriority; }
    // A process with nothing to do ends after this long. Default 10 s.
    void setIdleLifetime(int milliseconds) { m_idleLifetimeMs = milliseconds; }

    // Queues a path. A path already waiting or being read is not queued
    // again: its one result answers both requests.
    void probe(const QString &path);
    // Forgets a path: no probed() comes for it. A process busy with it is
    // replaced.
    void cancel(const QString &path);
    void clear();
    // Clears, and ends every process, idle ones too: for a program about to
    // end, which waits for them (runningCount()) rather than leave them to
    // their idle lifetime.
    void endAll();

    // Paths not handed to a process yet.
    int pendingCount() const { return int(m_pending.size()); }
    // Probe processes alive, those being ended included until they have.
    int runningCount() const { return int(m_workers.size()); }
    QList<qint64> processIds() const;

    // Reads the probe's JSON answer, which has ffprobe's shape
    // (-show_format -show_streams, or -show_error for a file it cannot read;
    // the error is then said after the path, when given).
    static MediaInfo infoFromJson(const QByteArray &json, const QString &path = QString());

signals:
    void probed(const QString &path, const MediaInfo &info);
    // The program could not be started or is no probe; the paths it had and
    // those waiting get no probed(). Paths queued later are tried again.
    void unavailable(const QString &reason);

private:
    struct Request
    {
        QString path;
        bool cancelled = false;
    };
    struct Worker
    {
        QProcess *process = nullptr; // deleted later, once it has ended
        QTimer *timeLimit = nullptr; // for the request being read; a child of the process
        QTimer *idleEnd = nullptr;   // a child of the process
        QByteArray output;           // an unfinished answer line
        QByteArray errorTail;        // the end of what it wrote on standard error
        std::deque<Request> inFlight; // sent, in order; the first is being read
        bool ready = false;  // the libraries are loaded
        bool ending = false; // killed or told to end: takes nothing more, says nothing more
    };

    void scheduleStart();
    void startWaiting();
    Worker *startWorker();
    void send(Worker *worker, const QString &path);
    void readAnswers(Worker *worker);
    void workerEnded(Worker *worker, int exitCode, QProcess::ExitStatus status);
    void timedOut(Worker *worker);
    // Stops the process; what it has been sent and not answered goes back
    // to the front of the queue when it has ended.
    void end(Worker *worker);
    // Drops every path waiting and what the worker was sent: the program
    // cannot probe at all.
    void giveUp(Worker *worker, const QString &reason);
    void restartTimers(Worker *worker);

    QString m_program;
    int m_maxRunning = 2;
    int m_timeoutMs = 30000;
    int m_idleLifetimeMs = 10000;
    bool m_idlePriority = false;
    std::deque<QString> m_pending;
    QSet<QString> m_pendingPaths;
    QHash<QString, Worker *> m_inFlight; // paths sent and not cancelled
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_startScheduled = false;
};
