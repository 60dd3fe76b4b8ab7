#pragma once
// Keeps the queue in a file as it changes (rows, trims, states, outputs),
// so it survives a restart or a crash, and reads it back at start.
//
// Progress and probe findings are not kept, so they cause no write. A
// write in the course of things happens on a thread of its own: what the
// queue holds is copied at once, but the file of a long queue is written
// without holding up the window.

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

class JobQueue;

class QueueStore : public QObject
{
    Q_OBJECT
public:
    QueueStore(JobQueue *queue, const QString &path, QObject *parent = nullptr);
    ~QueueStore() override;

    // Puts the saved rows into the (empty) queue. A job that was running
    // when the program ended is Stopped, and what it had begun to write is
    // removed; nothing runs again until the user converts. Returns the
    // number of rows read; a missing file is an empty queue, a damaged one
    // is kept aside as "<file>.damaged" and reads as empty.
    int restore();
    // Writes now (normally a change is written within a moment).
    void saveNow();

    QString path() const { return m_path; }

signals:
    // A save that failed, once until one succeeds again.
    void saveFailed(const QString &message);

private:
    // What goes into the file, taken from the queue.
    struct Snapshot;
    // The next snapshot for the writing thread, when one waits.
    struct Handover
    {
        QMutex mutex;
        std::unique_ptr<Snapshot> next;
    };

    void scheduleSave();
    void saveInBackground();
    std::unique_ptr<Snapshot> snapshot();
    // Writes the file; returns what went wrong, or nothing.
    static QString write(const QString &path, const Snapshot &rows);
    void saved(const QString &error);

    QPointer<JobQueue> m_queue; // may go first when both are children of one owner
    QString m_path;
    QTimer m_saveTimer;
    quint64 m_savedRevision = 0;
    bool m_restoring = false;
    bool m_failedReported = false;
    std::shared_ptr<Handover> m_handover;
    QThreadPool m_writer; // one thread: writes in the order taken
};
