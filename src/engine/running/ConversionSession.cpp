/*
 * Builds the queue, the runner on it, the estimator and the probe as children of one session, and
 * wires them: the estimator follows the runner's job signals and its pauses, every inserted row is
 * probed, and each probe result becomes that job's work in the estimate. A run registers its rows
 * with the estimator before the runner starts, and rows added or converted again during a run join
 * the estimate as they come. The destructor stops everything first, then deletes the optional
 * store before the children go, so the queue still exists while it is written.
 */
#include "engine/running/ConversionSession.h"

#include "engine/media/MediaProbe.h"
#include "engine/program/EncoderCarrier.h"
#include "engine/program/Settings.h"
#include "engine/queue/JobQueue.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/queue/QueueStore.h"
#include "engine/running/Runner.h"

#include <QFileInfo>

ConversionSession::ConversionSession(const Settings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    m_queue = new JobQueue(this);
    // The runner is built on the queue, so the queue must exist first.
    m_runner = new Runner(m_queue, this);
    m_estimator = new QueueEstimator(this);
    m_probe = new MediaProbe(settings.encoderPath(), this);

    m_runner->setProgramDir(settings.encoderDir());
    m_runner->setLogPath(settings.logFilePath());
    // A function rather than a value: the runner reads m_logEnabled each time it asks, so a later
    // setLogEnabled reaches a run already going.
    m_runner->setLogEnabled([this] { return m_logEnabled; });

    m_estimator->attach(m_runner);
    connect(m_runner, &Runner::pausedChanged, m_estimator,
            [this](bool paused) { paused ? m_estimator->pause() : m_estimator->resume(); });

    // Every added file is probed in the background: what it holds feeds the
    // estimate and marks a file that is no media.
    connect(m_queue, &JobQueue::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // first and last are both inserted rows, so a single added row gives first == last.
        for (int row = first; row <= last; ++row) {
            m_probe->probe(m_queue->at(row).inputPath);
            // Rows added during a run are converted in it.
            if (m_runner->isRunning())
                m_estimator->addJob(m_queue->at(row).id);
        }
    });
    connect(m_probe, &MediaProbe::probed, this, &ConversionSession::onProbed);
}

ConversionSession::~ConversionSession()
{
    shutdown();
    // The queue is written while it is still there.
    delete m_store;
    m_store = nullptr;
}

int ConversionSession::keepQueueIn(const QString &path)
{
    // The earlier store goes first; its destructor writes a pending change to its own file before
    // the new store reads.
    delete m_store;
    m_store = new QueueStore(m_queue, path, this);
    return m_store->restore();
}

void ConversionSession::keepQueueInLater(const QString &path)
{
    delete m_store;
    m_store = new QueueStore(m_queue, path, this);
    m_store->restoreLater();
}

void ConversionSession::releaseStore()
{
    if (!m_store)
        return;
    // saveNow also finishes a restore still going, which deleting the store alone would not do.
    m_store->saveNow();
    delete m_store;
    m_store = nullptr;
}

bool ConversionSession::installEncoder(QString *error) const
{
    if (EncoderCarrier::install(m_settings.carrierPath(), m_settings.encoderPath()))
        return true;
    if (error)
        *error = QStringLiteral("the encoder %1 is missing and could not be installed from %2")
                     .arg(m_settings.encoderPath(), m_settings.carrierPath());
    return false;
}

bool ConversionSession::addFile(const QString &path, const QString &outputFolder)
{
    if (!m_queue->addFile(path))
        return false;
    // addFile appends, so the new job is the last row.
    if (!outputFolder.isEmpty())
        m_queue->setOutputFolder(m_queue->count() - 1, outputFolder);
    return true;
}

bool ConversionSession::start(const RunOptions &options, const QList<quint64> &only)
{
    if (m_runner->isRunning())
        return false;
    m_logEnabled = m_settings.logFileEnabled();
    // -1 falls back to config.ini's value; 0 passes through and means never.
    m_runner->setStallTimeout(m_stallTimeout >= 0 ? m_stallTimeout : m_settings.stallTimeoutSeconds());
    m_estimator->begin(options.formatKey.isEmpty() ? options.settings.formatName : options.formatKey,
                       m_runner->maxParallel());
    m_lastRun = options;
    ChunkSplitting splitting = options.splitting;
    splitting.formatKey = options.formatKey;
    m_runner->setSplitting(splitting);
    // Rows the runner will skip (Unreadable, or not in `only`) stay out of the estimate; an
    // unprobed row gets an empty Work.
    for (int row = 0; row < m_queue->count(); ++row) {
        const Job &job = m_queue->at(row);
        if (job.state == JobState::Unreadable || (!only.isEmpty() && !only.contains(job.id)))
            continue;
        m_estimator->addJob(job.id, job.probed ? QueueEstimator::workOf(job.media, job.startTime, job.duration)
                                               : QueueEstimator::Work());
    }
    return m_runner->start(options.outputFolder, options.settings, only);
}

bool ConversionSession::convertAgain(const QList<quint64> &ids, const RunOptions &options)
{
    // With no run going, the ids become the `only` list of a new run.
    if (!m_runner->isRunning())
        return start(options, ids);
    for (const quint64 id : ids) {
        const Job *job = m_queue->find(id);
        if (!job)
            continue;
        // Its work counts afresh.
        m_estimator->removeJob(id);
        m_estimator->addJob(id, job->probed ? QueueEstimator::workOf(job->media, job->startTime, job->duration)
                                            : QueueEstimator::Work());
    }
    return m_runner->addToRun(ids);
}

std::optional<ChunksDone> ConversionSession::interruptedChunks(quint64 jobId, const RunOptions &options) const
{
    const Job *job = m_queue->find(jobId);
    // Nothing for an unknown job, for options without splitting, or while the runner works on the
    // job, since its pieces are still changing.
    if (!job || !options.splitting.enabled || m_runner->isBusyWith(jobId))
        return std::nullopt;
    ChunkSplitting splitting = options.splitting;
    // Set as start() sets it, so the request names the same pieces a run with these options would.
    splitting.formatKey = options.formatKey;
    const ChunksDone done =
        ChunkPlan::earlierRun(Runner::chunkRequest(*job, options.outputFolder, options.settings, splitting));
    // A total of 0 means no earlier run left pieces for this request.
    if (done.total == 0)
        return std::nullopt;
    return done;
}

std::optional<ChunksDone> ConversionSession::interruptedChunks(quint64 jobId) const
{
    return interruptedChunks(jobId, m_lastRun);
}

bool ConversionSession::canRemove(int row) const
{
    return row >= 0 && row < m_queue->count() && !m_runner->isBusyWith(m_queue->at(row).id);
}

bool ConversionSession::removeRow(int row)
{
    if (!canRemove(row))
        return false;
    const Job &job = m_queue->at(row);
    m_estimator->removeJob(job.id);
    // Dropping the probe first means no result comes back for a row that is gone.
    m_probe->cancel(job.inputPath);
    m_queue->removeAt(row);
    return true;
}

void ConversionSession::clearQueue()
{
    if (!m_runner->isRunning()) {
        // With no run, the probe's pending work is dropped and the model is emptied in one step.
        m_probe->clear();
        m_queue->clear();
        return;
    }
    // Row by row from the end: emptying the model at once would end the run.
    for (int row = m_queue->count() - 1; row >= 0; --row)
        removeRow(row);
}

void ConversionSession::setMaxParallel(int count)
{
    m_runner->setMaxParallel(count);
    m_estimator->setParallel(count);
}

void ConversionSession::shutdown()
{
    m_probe->clear();
    m_runner->shutdown();
}

void ConversionSession::onProbed(const QString &path, const MediaInfo &info)
{
    m_queue->setMedia(path, info);
    // A path no longer in the queue gets no work in the estimate.
    if (const int row = m_queue->rowOf(path); row >= 0) {
        const Job &job = m_queue->at(row);
        m_estimator->setWork(job.id, QueueEstimator::workOf(info, job.startTime, job.duration));
    }
}
