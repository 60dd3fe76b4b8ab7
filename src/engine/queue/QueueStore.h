#pragma once
// Keeps the queue in a file as it changes (rows, trims, states, outputs),
// so it survives a restart or a crash, and reads it back at start.
//
// Progress and probe findings are not kept, so they cause no write. A
// write in the course of things happens on a thread of its own: what the
// queue holds is copied at once, but the file of a long queue is written
// without holding up the window. For the same reason a long saved queue
// can be read back on that thread (restoreLater).

#include "engine/queue/Job.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>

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
    // The same without holding up the caller: the file is read on a thread
    // of its own and its rows go into the queue a slice at a time, before
    // any row added meanwhile (a row of the same file added meanwhile stays
    // as it is). restored() follows.
    void restoreLater();
    bool isRestoring() const { return m_restoring; }
    // Writes now (normally a change is written within a moment); a restore
    // still going is finished first.
    void saveNow();

    QString path() const { return m_path; }

signals:
    // A save that failed, once until one succeeds again.
    void saveFailed(const QString &message);
    void restored(int rows);

private:
    // What goes into the file, taken from the queue.
    struct Snapshot;
    // The next snapshot for the writing thread, when one waits.
    struct Handover
    {
        QMutex mutex;
        std::unique_ptr<Snapshot> next;
    };

    // What the file held: the jobs, or none when it was missing or damaged
    // (put aside then).
    struct Reading
    {
        QMutex mutex;
        bool done = false;
        QList<Job> jobs;
    };
    static QList<Job> read(const QString &path);
    void beginRestore();
    // Takes what the thread read, once it has; false while it reads.
    bool takeReading();
    void putInSlices();
    // Puts saved jobs into the queue where the restore has got to.
    void putIn(QList<Job> jobs);
    void endRestore();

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
    std::shared_ptr<Reading> m_reading;
    QList<Job> m_unrestored; // read; in the queue from m_nextUnrestored on
    qsizetype m_nextUnrestored = 0;
    int m_restoreRow = 0;    // where the next restored row goes
    int m_restoredRows = 0;
    quint64 m_revisionBeforeRestore = 0;
    quint64 m_restoreChanges = 0; // the queue's changes that were the restore's own
    bool m_failedReported = false;
    std::shared_ptr<Handover> m_handover;
    QThreadPool m_files; // one thread: reads and writes in the order taken
};
