#include "engine/chunks/ChunkedConversion.h"

#include "engine/chunks/ChunkTasks.h"

#include <QTimer>

#include <algorithm>

namespace {
// Reading the input's frames is a small part of the whole: a disk reads
// far faster than an encoder encodes.
constexpr double PlanningShare = 0.02;
} // namespace

ChunkedConversion::ChunkedConversion(QObject *parent) : QObject(parent) {}

ChunkedConversion::~ChunkedConversion()
{
    // The pieces' encoders end with their owners; nothing is left under a
    // final name but finished, checked pieces.
    qDeleteAll(m_running.keys());
}

void ChunkedConversion::start(const ChunkPlan &request)
{
    m_clock.start();
    m_planner = new ChunkPlanner(this);
    m_planner->setEncoderDir(m_encoderDir);
    connect(m_planner, &ChunkPlanner::reading, this, &ChunkedConversion::onReading);
    connect(m_planner, &ChunkPlanner::finished, this,
            [this](const ChunkPlan &plan, bool, const QString &error) { onPlanned(plan, error); });
    m_planner->start(request);
}

void ChunkedConversion::stop()
{
    if (m_ended || m_stopping)
        return;
    m_stopping = true;
    m_failure = QStringLiteral("stopped");
    m_toDo.clear();
    for (ChunkEncoder *encoder : m_running.keys())
        encoder->stop();
    if (m_joiner)
        m_joiner->stop();
    if (m_planner)
        m_planner->stop();
    if (m_running.isEmpty() && !m_joiner && !m_planner)
        end(JobState::Stopped, QString(), QString());
}

void ChunkedConversion::pause()
{
    if (m_paused || m_ended)
        return;
    m_paused = true;
    for (ChunkEncoder *encoder : m_running.keys())
        encoder->pause();
    if (m_joiner)
        m_joiner->pause();
}

void ChunkedConversion::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    for (ChunkEncoder *encoder : m_running.keys())
        encoder->resume();
    if (m_joiner)
        m_joiner->resume();
    else if (m_planner == nullptr && !m_ended)
        startMore();
}

void ChunkedConversion::onPlanned(const ChunkPlan &plan, const QString &error)
{
    m_planner->deleteLater();
    m_planner = nullptr;
    if (m_stopping) {
        end(JobState::Stopped, QString(), QString());
        return;
    }
    if (!error.isEmpty()) {
        end(JobState::Failed, QString(), error);
        return;
    }
    m_plan = plan;
    m_planned = true;
    // Reading a long film's frames list may have held the loop a moment.
    emit working();
    emit planned(plan);
    for (int n = 1; n <= plan.chunks.size(); ++n) {
        const double seconds = double(plan.chunks.at(n - 1).durationUs) / 1e6;
        m_secondsTotal += seconds;
        if (plan.pieceDone(QString::number(n)))
            m_secondsDone += seconds;
    }
    m_toDo = plan.missingPieces();
    m_reused = int(plan.pieceNames().size() - m_toDo.size());
    // The sound first: it is short work, and a refused sound setting shows
    // before the long video work.
    if (m_toDo.removeOne(QStringLiteral("audio")))
        m_toDo.prepend(QStringLiteral("audio"));
    reportProgress();
    startMore();
}

void ChunkedConversion::startMore()
{
    // A held run starts nothing; resume() comes back here.
    if (m_paused && !m_stopping)
        return;
    while (!m_stopping && m_running.size() < m_parallel && !m_toDo.isEmpty()) {
        const QString piece = m_toDo.takeFirst();
        auto *encoder = new ChunkEncoder(this);
        m_running.insert(encoder, piece);
        connect(encoder, &ChunkEncoder::working, this, &ChunkedConversion::working);
        connect(encoder, &ChunkEncoder::progress, this, [this, piece](double seconds) {
            emit working();
            if (piece != QLatin1String("audio")) {
                m_secondsOf.insert(piece, seconds);
                reportProgress();
            }
        });
        connect(encoder, &ChunkEncoder::finished, this,
                [this, encoder, piece](bool ok, bool alreadyDone, const QString &reason) {
                    pieceEnded(encoder, piece, ok, alreadyDone, reason);
                });
        encoder->start(m_plan, piece, m_encoderDir);
    }
    if (!m_running.isEmpty())
        return;
    if (m_stopping || !m_failure.isEmpty()) {
        end(m_stopping ? JobState::Stopped : JobState::Failed, QString(), m_stopping ? QString() : m_failure);
        return;
    }
    m_joiner = new ChunkJoiner(this);
    connect(m_joiner, &ChunkJoiner::working, this, &ChunkedConversion::working);
    connect(m_joiner, &ChunkJoiner::finished, this, [this](bool ok, const QString &output, const QString &reason) {
        if (ok) {
            m_secondsOf.clear();
            m_secondsDone = m_secondsTotal;
        }
        end(ok ? JobState::Done : m_stopping ? JobState::Stopped : JobState::Failed, output, reason);
    });
    m_joiner->start(m_plan, m_encoderDir, m_publish);
}

void ChunkedConversion::pieceEnded(ChunkEncoder *encoder, const QString &piece, bool succeeded, bool alreadyDone,
                                   const QString &reason)
{
    m_running.remove(encoder);
    encoder->deleteLater();
    m_secondsOf.remove(piece);
    if (succeeded && piece != QLatin1String("audio"))
        m_secondsDone += double(m_plan.chunks.at(piece.toInt() - 1).durationUs) / 1e6;
    if (alreadyDone)
        ++m_reused;
    if (!succeeded && !m_stopping && m_failure.isEmpty()) {
        // One failed piece fails the file: the rest stop, the finished
        // pieces stay for a later run.
        m_failure = reason;
        m_toDo.clear();
        for (ChunkEncoder *other : m_running.keys())
            other->stop();
    }
    reportProgress();
    startMore();
}

void ChunkedConversion::onReading(double done, double seconds)
{
    emit working();
    if (m_planned || seconds <= 0)
        return;
    // The first share of the bar is the reading's; no video is done yet.
    JobProgress p;
    p.secondsToDo = seconds;
    p.percent = int(100 * PlanningShare * std::clamp(done / seconds, 0.0, 1.0));
    if (p.percent <= m_percentShown)
        return;
    m_percentShown = p.percent;
    emit progress(p);
}

void ChunkedConversion::reportProgress()
{
    JobProgress p;
    p.secondsToDo = m_secondsTotal;
    p.secondsDone = m_secondsDone;
    for (const double s : std::as_const(m_secondsOf))
        p.secondsDone += s;
    p.secondsDone = std::min(p.secondsDone, m_secondsTotal);
    // A piece's own count may end short of its length as it finishes: the
    // file's progress never goes back, and repeats say nothing.
    if (p.secondsDone <= m_secondsShown)
        return;
    m_secondsShown = p.secondsDone;
    const double elapsed = m_clock.elapsed() / 1000.0;
    p.speed = elapsed > 0 ? p.secondsDone / elapsed : 0;
    const double share = m_secondsTotal > 0 ? p.secondsDone / m_secondsTotal : 0;
    p.percent = std::max(m_percentShown, std::min(99, int(100 * (PlanningShare + (1 - PlanningShare) * share))));
    m_percentShown = p.percent;
    emit progress(p);
}

void ChunkedConversion::end(JobState state, const QString &output, const QString &reason)
{
    if (m_ended)
        return;
    m_ended = true;
    emit finished(state, output, reason);
}
