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

QueueStore::QueueStore(JobQueue *queue, const QString &path, QObject *parent)
    : QObject(parent), m_queue(queue), m_path(path)
{
    // Changes come in bursts (a folder walk, progress); one write a burst.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(200);
    connect(&m_saveTimer, &QTimer::timeout, this, &QueueStore::saveNow);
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
}

void QueueStore::scheduleSave()
{
    if (!m_restoring && !m_saveTimer.isActive())
        m_saveTimer.start();
}

void QueueStore::saveNow()
{
    m_saveTimer.stop();
    if (!m_queue)
        return;
    QJsonArray rows;
    for (int row = 0; row < m_queue->count(); ++row) {
        const Job &job = m_queue->at(row);
        QJsonObject o;
        o[QStringLiteral("input")] = job.inputPath;
        o[QStringLiteral("start")] = job.startTime;
        o[QStringLiteral("duration")] = job.duration;
        o[QStringLiteral("state")] = stateName(job.state);
        if (!job.failureReason.isEmpty())
            o[QStringLiteral("reason")] = job.failureReason;
        if (!job.outputPath.isEmpty())
            o[QStringLiteral("output")] = job.outputPath;
        if (job.state == JobState::Running && !job.partialPath.isEmpty())
            o[QStringLiteral("partial")] = job.partialPath;
        rows.append(o);
    }
    QJsonObject doc;
    doc[QStringLiteral("version")] = 1;
    doc[QStringLiteral("jobs")] = rows;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Written beside and renamed into place: a crash mid-write keeps the
    // last whole queue.
    QSaveFile file(m_path);
    const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (!m_failedReported)
            emit saveFailed(QStringLiteral("Cannot save the queue to %1: %2").arg(m_path, file.errorString()));
        m_failedReported = true;
        return;
    }
    m_failedReported = false;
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
    m_restoring = true;
    int restored = 0;
    for (const QJsonValue &value : doc.object().value(QStringLiteral("jobs")).toArray()) {
        const QJsonObject o = value.toObject();
        const QString input = o.value(QStringLiteral("input")).toString();
        if (input.isEmpty() || !m_queue->addFile(input))
            continue;
        const int row = m_queue->count() - 1;
        const quint64 id = m_queue->at(row).id;
        m_queue->setTrim(row, o.value(QStringLiteral("start")).toString(QStringLiteral("00:00:00")),
                         o.value(QStringLiteral("duration")).toString());
        const QString output = o.value(QStringLiteral("output")).toString();
        m_queue->setOutputPath(id, output);
        JobState state = stateFromName(o.value(QStringLiteral("state")).toString());
        QString reason = o.value(QStringLiteral("reason")).toString();
        if (state == JobState::Running) {
            // The program ended under this job: what the encoder had begun
            // is no output. It waits as Stopped for the user's Convert.
            state = JobState::Stopped;
            reason.clear();
            Publication::discard(o.value(QStringLiteral("partial")).toString());
            // Where the encoder of earlier versions wrote.
            if (!output.isEmpty())
                Publication::discard(OutputPlanner::unfinishedPath(output));
        }
        m_queue->setState(id, state, reason);
        ++restored;
    }
    m_restoring = false;
    return restored;
}
