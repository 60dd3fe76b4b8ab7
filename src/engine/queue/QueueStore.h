#pragma once
// Keeps the queue in a file as it changes (rows, trims, states, outputs),
// so it survives a restart or a crash, and reads it back at start.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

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
    void scheduleSave();

    QPointer<JobQueue> m_queue; // may go first when both are children of one owner
    QString m_path;
    QTimer m_saveTimer;
    bool m_restoring = false;
    bool m_failedReported = false;
};
