#pragma once
// Reads what added files contain (length, picture size, codecs) in the
// background with ffprobe. At most maxRunning() ffprobe processes run at
// once; the other paths wait in order of arrival. Nothing here blocks the
// calling thread: results arrive through probed().

#include <QByteArray>
#include <QSet>
#include <QMetaType>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

struct MediaInfo
{
    bool readable = false;
    // Why the file is unreadable: ffprobe's last error line, or our own
    // words when ffprobe could not tell.
    QString error;
    double durationSeconds = 0; // 0 when unknown
    int width = 0;
    int height = 0;
    QString videoCodec;
    QString audioCodec;
    double frameRate = 0; // 0 when unknown
    bool audioOnly = false;
    QString formatName; // ffprobe's container name, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
};
Q_DECLARE_METATYPE(MediaInfo)

class MediaProbe : public QObject
{
    Q_OBJECT
public:
    explicit MediaProbe(QObject *parent = nullptr);
    ~MediaProbe() override;

    // How many ffprobe processes may run at once (at least 1, default 2).
    void setMaxRunning(int count);
    int maxRunning() const { return m_maxRunning; }
    // The ffprobe to run; a bare name is looked up in PATH.
    void setProgram(const QString &program) { m_program = program; }
    QString program() const { return m_program; }
    // A probe that has not ended after this long is ended and reported
    // unreadable (a named pipe, a stalled network mount). Default 30 s.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int timeout() const { return m_timeoutMs; }
    // Probes started from now on run only on CPU time nothing else wants
    // (SCHED_IDLE, nice 19), so probing beside running encoders costs them
    // nothing. Default off.
    void setIdlePriority(bool idle) { m_idlePriority = idle; }
    bool idlePriority() const { return m_idlePriority; }

    // Queues a path. A path already waiting or running is not queued again:
    // its one result answers both requests.
    void probe(const QString &path);
    // Forgets a path: no probed() comes for it. A running probe is killed.
    void cancel(const QString &path);
    void clear();

    int pendingCount() const { return int(m_pending.size()); }
    // ffprobe processes alive, killed ones included until they have ended.
    int runningCount() const { return int(m_running.size()); }

    // Reads ffprobe's JSON answer (-show_format -show_streams).
    static MediaInfo infoFromJson(const QByteArray &json);

signals:
    void probed(const QString &path, const MediaInfo &info);

private:
    struct Job
    {
        QString path;
        QProcess *process = nullptr; // a child of this object, deleted later
        QTimer *timeLimit = nullptr; // a child of the process
        bool cancelled = false;      // killed on request: ends without a result
        bool timedOut = false;
    };

    void scheduleStart();
    void startWaiting();
    void start(const QString &path);
    void processEnded(Job *job, int exitCode, QProcess::ExitStatus status);
    void processFailedToStart(Job *job);
    // Removes the job and starts the next waiting path; reports the result
    // unless the job was cancelled.
    void finish(Job *job, const MediaInfo &info);
    Job *liveJob(const QString &path) const;

    QString m_program = QStringLiteral("ffprobe");
    int m_maxRunning = 2;
    int m_timeoutMs = 30000;
    bool m_idlePriority = false;
    std::deque<QString> m_pending;
    QSet<QString> m_pendingPaths;
    std::vector<std::unique_ptr<Job>> m_running;
    bool m_startScheduled = false;
};
