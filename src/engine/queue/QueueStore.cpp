#include "engine/queue/QueueStore.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/OutputPlanner.h"
#include "engine/running/Publication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSaveFile>

namespace {

constexpr int SaveDelayMs = 200;

const char *const StateNames[] = {"waiting", "running", "done", "failed", "stopped", "skipped", "unreadable"};

QString stateName(JobState state)
{
    return QLatin1String(StateNames[int(state)]);
}

JobState stateFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(StateNames)); ++i)
        if (name == QLatin1String(StateNames[i]))
            return JobState(i);
    return JobState::Waiting;
}

} // namespace

struct QueueStore::Snapshot
{
    struct Row
    {
        QString input, start, duration, reason, output, partial;
        JobState state;
        QString audioTracks, subtitleTracks;
    };
    std::vector<Row> rows;
};

QueueStore::QueueStore(JobQueue *queue, const QString &path, QObject *parent)
    : QObject(parent), m_queue(queue), m_path(path), m_handover(std::make_shared<Handover>())
{
    m_files.setMaxThreadCount(1);
    // Changes come in bursts (a folder walk, a run); one write a burst.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &QueueStore::saveInBackground);
    connect(queue, &JobQueue::rowsInserted, this, &QueueStore::scheduleSave);
    connect(queue, &JobQueue::rowsRemoved, this, &QueueStore::scheduleSave);
    connect(queue, &JobQueue::rowsMoved, this, &QueueStore::scheduleSave);
    connect(queue, &JobQueue::modelReset, this, &QueueStore::scheduleSave);
    connect(queue, &JobQueue::dataChanged, this, &QueueStore::scheduleSave);
}

QueueStore::~QueueStore()
{
    if (m_saveTimer.isActive() && m_queue)
        saveNow();
    m_files.waitForDone();
}

void QueueStore::scheduleSave()
{
    if (!m_restoring && !m_saveTimer.isActive() && m_queue && m_queue->revision() != m_savedRevision)
        m_saveTimer.start();
}

std::unique_ptr<QueueStore::Snapshot> QueueStore::snapshot()
{
    auto taken = std::make_unique<Snapshot>();
    taken->rows.reserve(m_queue->count());
    for (int row = 0; row < m_queue->count(); ++row) {
        const Job &job = m_queue->at(row);
        taken->rows.push_back(
            {job.inputPath, job.startTime, job.duration, job.failureReason, job.outputPath, job.partialPath, job.state,
             job.audioTracks, job.subtitleTracks});
    }
    m_savedRevision = m_queue->revision();
    return taken;
}

void QueueStore::saveNow()
{
    if (m_restoring) {
        // Every saved row goes back into the queue before it is written
        // again, or the file would lose those not read back yet.
        m_files.waitForDone();
        takeReading();
        putIn(m_unrestored.mid(m_nextUnrestored));
        endRestore();
    }
    m_saveTimer.stop();
    // A write under way or waiting is older than this one.
    {
        QMutexLocker lock(&m_handover->mutex);
        m_handover->next.reset();
    }
    m_files.waitForDone();
    if (!m_queue)
        return;
    saved(write(m_path, *snapshot()));
}

void QueueStore::saveInBackground()
{
    if (!m_queue || m_restoring)
        return;
    std::unique_ptr<Snapshot> rows = snapshot();
    {
        QMutexLocker lock(&m_handover->mutex);
        const bool waiting = m_handover->next != nullptr;
        m_handover->next = std::move(rows);
        // A write that has not begun takes the newer rows instead.
        if (waiting)
            return;
    }
    m_files.start([this, handover = m_handover, path = m_path] {
        std::unique_ptr<Snapshot> next;
        {
            QMutexLocker lock(&handover->mutex);
            next = std::move(handover->next);
        }
        if (!next)
            return;
        QElapsedTimer clock;
        clock.start();
        const QString error = write(path, *next);
        const int took = int(clock.elapsed());
        // This object waits for the thread before it goes.
        QMetaObject::invokeMethod(
            this,
            [this, error, took] {
                // A long queue keeps changing (probes, a run): its writes
                // come no closer than they take, so the thread is never busy
                // with them more than half the time.
                m_saveTimer.setInterval(std::max(SaveDelayMs, took));
                saved(error);
            },
            Qt::QueuedConnection);
    });
}

void QueueStore::saved(const QString &error)
{
    if (error.isEmpty()) {
        m_failedReported = false;
        return;
    }
    if (!m_failedReported)
        emit saveFailed(error);
    m_failedReported = true;
}

QString QueueStore::write(const QString &path, const Snapshot &taken)
{
    QJsonArray rows;
    for (const Snapshot::Row &job : taken.rows) {
        QJsonObject o;
        o[QStringLiteral("input")] = job.input;
        o[QStringLiteral("start")] = job.start;
        o[QStringLiteral("duration")] = job.duration;
        o[QStringLiteral("state")] = stateName(job.state);
        if (!job.reason.isEmpty())
            o[QStringLiteral("reason")] = job.reason;
        if (!job.output.isEmpty())
            o[QStringLiteral("output")] = job.output;
        if (job.state == JobState::Running && !job.partial.isEmpty())
            o[QStringLiteral("partial")] = job.partial;
        if (!job.audioTracks.isEmpty())
            o[QStringLiteral("audio")] = job.audioTracks;
        if (!job.subtitleTracks.isEmpty())
            o[QStringLiteral("subtitles")] = job.subtitleTracks;
        rows.append(o);
    }
    QJsonObject doc;
    doc[QStringLiteral("version")] = 1;
    doc[QStringLiteral("jobs")] = rows;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside and renamed into place: a crash mid-write keeps the
    // last whole queue.
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Cannot save the queue to %1: %2").arg(path, file.errorString());
    return {};
}

QList<Job> QueueStore::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QStringLiteral("jobs")).isArray()) {
        // Kept for a look, never read again as it is.
        QFile::remove(path + QStringLiteral(".damaged"));
        QFile::rename(path, path + QStringLiteral(".damaged"));
        return {};
    }
    QList<Job> jobs;
    const QJsonArray rows = doc.object().value(QStringLiteral("jobs")).toArray();
    jobs.reserve(rows.size());
    for (const QJsonValue &value : rows) {
        const QJsonObject o = value.toObject();
        Job job;
        job.inputPath = o.value(QStringLiteral("input")).toString();
        if (job.inputPath.isEmpty())
            continue;
        job.startTime = o.value(QStringLiteral("start")).toString(QStringLiteral("00:00:00"));
        job.duration = o.value(QStringLiteral("duration")).toString();
        job.outputPath = o.value(QStringLiteral("output")).toString();
        job.partialPath = o.value(QStringLiteral("partial")).toString();
        job.state = stateFromName(o.value(QStringLiteral("state")).toString());
        job.failureReason = o.value(QStringLiteral("reason")).toString();
        job.audioTracks = o.value(QStringLiteral("audio")).toString();
        job.subtitleTracks = o.value(QStringLiteral("subtitles")).toString();
        jobs.append(std::move(job));
    }
    return jobs;
}

void QueueStore::beginRestore()
{
    m_restoring = true;
    m_revisionBeforeRestore = m_queue->revision();
    m_restoreChanges = 0;
    m_restoreRow = m_queue->count();
    m_restoredRows = 0;
}

int QueueStore::restore()
{
    beginRestore();
    putIn(read(m_path));
    const int rows = m_restoredRows;
    endRestore();
    return rows;
}

void QueueStore::restoreLater()
{
    beginRestore();
    m_reading = std::make_shared<Reading>();
    m_files.start([this, reading = m_reading, path = m_path] {
        QList<Job> jobs = read(path);
        {
            QMutexLocker lock(&reading->mutex);
            reading->jobs = std::move(jobs);
            reading->done = true;
        }
        // This object waits for the thread before it goes.
        QMetaObject::invokeMethod(this, &QueueStore::putInSlices, Qt::QueuedConnection);
    });
}

bool QueueStore::takeReading()
{
    if (!m_reading)
        return true;
    QMutexLocker lock(&m_reading->mutex);
    if (!m_reading->done)
        return false;
    m_unrestored = std::move(m_reading->jobs);
    m_nextUnrestored = 0;
    lock.unlock();
    m_reading.reset();
    return true;
}

void QueueStore::putInSlices()
{
    if (!m_restoring || !takeReading() || !m_queue)
        return;
    // About a frame's worth a turn of the event loop: a window stays
    // responsive while a long queue comes back.
    constexpr qsizetype SliceRows = 1000;
    QElapsedTimer clock;
    clock.start();
    if (m_nextUnrestored == 0)
        m_queue->reserve(m_queue->count() + int(m_unrestored.size()));
    while (m_nextUnrestored < m_unrestored.size() && clock.elapsed() < 15) {
        // Moved, not copied: what is left behind costs nothing to free.
        const qsizetype end = std::min(m_nextUnrestored + SliceRows, m_unrestored.size());
        QList<Job> slice;
        slice.reserve(end - m_nextUnrestored);
        for (qsizetype i = m_nextUnrestored; i < end; ++i)
            slice.append(std::move(m_unrestored[i]));
        m_nextUnrestored = end;
        putIn(std::move(slice));
        // A save asked for on the way puts in the rest and ends the restore.
        if (!m_restoring)
            return;
    }
    if (m_nextUnrestored >= m_unrestored.size())
        endRestore();
    else
        QMetaObject::invokeMethod(this, &QueueStore::putInSlices, Qt::QueuedConnection);
}

void QueueStore::putIn(QList<Job> jobs)
{
    if (!m_queue || jobs.isEmpty())
        return;
    const quint64 before = m_queue->revision();
    const int rowsBefore = m_queue->count();
    m_queue->insertJobs(m_restoreRow, std::move(jobs));
    const int added = m_queue->count() - rowsBefore;
    for (int row = m_restoreRow; row < m_restoreRow + added; ++row) {
        const Job &job = m_queue->at(row);
        if (job.state != JobState::Running)
            continue;
        // The program ended under this job: what the encoder had begun is
        // no output. It waits as Stopped for the user's Convert.
        Publication::discard(job.partialPath);
        // Where the encoder of earlier versions wrote.
        if (!job.outputPath.isEmpty())
            Publication::discard(OutputPlanner::unfinishedPath(job.outputPath));
        m_queue->setPartialPath(job.id, QString());
        m_queue->setState(job.id, JobState::Stopped);
    }
    m_restoreRow += added;
    m_restoredRows += added;
    m_restoreChanges += m_queue->revision() - before;
}

void QueueStore::endRestore()
{
    m_restoring = false;
    m_unrestored.clear();
    // What was read is what the file holds; a change made meanwhile is not.
    if (m_queue && m_queue->revision() == m_revisionBeforeRestore + m_restoreChanges)
        m_savedRevision = m_queue->revision();
    scheduleSave();
    emit restored(m_restoredRows);
}
