#include "engine/queue/QueueStore.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/OutputPlanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>

namespace {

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
        QString input, start, duration, reason, output;
        JobState state;
    };
    std::vector<Row> rows;
};

QueueStore::QueueStore(JobQueue *queue, const QString &path, QObject *parent)
    : QObject(parent), m_queue(queue), m_path(path), m_handover(std::make_shared<Handover>())
{
    m_writer.setMaxThreadCount(1);
    // Changes come in bursts (a folder walk, a run); one write a burst.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(200);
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
    m_writer.waitForDone();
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
        taken->rows.push_back({job.inputPath, job.startTime, job.duration, job.failureReason, job.outputPath, job.state});
    }
    m_savedRevision = m_queue->revision();
    return taken;
}

void QueueStore::saveNow()
{
    m_saveTimer.stop();
    // A write under way or waiting is older than this one.
    {
        QMutexLocker lock(&m_handover->mutex);
        m_handover->next.reset();
    }
    m_writer.waitForDone();
    if (!m_queue)
        return;
    saved(write(m_path, *snapshot()));
}

void QueueStore::saveInBackground()
{
    if (!m_queue)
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
    m_writer.start([this, handover = m_handover, path = m_path] {
        std::unique_ptr<Snapshot> next;
        {
            QMutexLocker lock(&handover->mutex);
            next = std::move(handover->next);
        }
        if (!next)
            return;
        const QString error = write(path, *next);
        // This object waits for the thread before it goes.
        QMetaObject::invokeMethod(this, [this, error] { saved(error); }, Qt::QueuedConnection);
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
        rows.append(o);
    }
    QJsonObject doc;
    doc[QStringLiteral("version")] = 1;
    doc[QStringLiteral("jobs")] = rows;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside and renamed into place: a crash mid-write keeps the
    // last whole queue.
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Cannot save the queue to %1: %2").arg(path, file.errorString());
    return {};
}

int QueueStore::restore()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QStringLiteral("jobs")).isArray()) {
        // Kept for a look, never read again as it is.
        QFile::remove(m_path + QStringLiteral(".damaged"));
        QFile::rename(m_path, m_path + QStringLiteral(".damaged"));
        return 0;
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
        job.state = stateFromName(o.value(QStringLiteral("state")).toString());
        job.failureReason = o.value(QStringLiteral("reason")).toString();
        jobs.append(std::move(job));
    }
    const qsizetype before = m_queue->count();
    m_restoring = true;
    const int restored = m_queue->addJobs(std::move(jobs));
    for (qsizetype row = before; row < m_queue->count(); ++row) {
        const Job &job = m_queue->at(int(row));
        if (job.state != JobState::Running)
            continue;
        // The program ended under this job: what the encoder had begun is
        // no output. It waits as Stopped for the user's Convert.
        if (!job.outputPath.isEmpty())
            QFile::remove(OutputPlanner::unfinishedPath(job.outputPath));
        m_queue->setState(job.id, JobState::Stopped);
    }
    m_restoring = false;
    // What was read is what the file holds.
    m_savedRevision = m_queue->revision();
    return restored;
}
