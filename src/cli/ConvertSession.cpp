#include "cli/ConvertSession.h"

#include "engine/media/MediaProbe.h"
#include "engine/queue/JobQueue.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/running/ConversionSession.h"
#include "engine/running/OutputPlanner.h"
#include "engine/running/Runner.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <utility>

namespace {

OutputPlanner::Answer answerFor(IfExists ifExists)
{
    switch (ifExists) {
    case IfExists::Skip: return OutputPlanner::SkipAll;
    case IfExists::Overwrite: return OutputPlanner::OverwriteAll;
    case IfExists::Rename: break;
    }
    return OutputPlanner::AutoNameAll;
}

// How long the first jobs wait for their files' probes at most.
constexpr int FirstProbesWaitMs = 500;

} // namespace

ConvertSession::ConvertSession(const Settings &settings, ConvertOptions options, ProgressPrinter *printer,
                               QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_printer(printer)
{
    m_session = new ConversionSession(settings, this);
    // Nothing here shows an encoder's output; the reasons of failures come
    // with the jobs' states. Kept, it would grow with the number of files.
    m_session->queue()->setOutputLimit(0);
    // The probes feed the estimate and take only CPU time the encoders
    // leave; one at a time, and waiting long for it if need be.
    MediaProbe *probe = m_session->probe();
    probe->setMaxRunning(1);
    probe->setIdlePriority(true);
    probe->setTimeout(120000);
}

ConvertSession::~ConvertSession()
{
    m_session->shutdown();
}

bool ConvertSession::installEncoder(QString *error) const
{
    return m_session->installEncoder(error);
}

void ConvertSession::start()
{
    JobQueue *queue = m_session->queue();
    const QString trimStart = m_options.startTime.isEmpty() ? QStringLiteral("00:00:00") : m_options.startTime;
    const auto add = [&](const QString &file) {
        if (!m_session->addFile(file, m_options.outputFolder.isEmpty() ? QFileInfo(file).absolutePath() : QString()))
            return false;
        queue->setTrim(queue->count() - 1, trimStart, m_options.duration);
        return true;
    };
    for (const QString &file : std::as_const(m_options.files))
        add(file);
    // An input that cannot be opened is a failed row of the queue.
    for (const Inputs::Failure &failure : std::as_const(m_options.failedInputs)) {
        if (add(failure.path)) {
            MediaInfo unopened;
            unopened.error = failure.reason;
            queue->setMedia(failure.path, unopened);
        }
    }

    Runner *runner = m_session->runner();
    m_session->setMaxParallel(m_options.parallel);
    if (m_options.stallTimeout >= 0)
        m_session->setStallTimeout(m_options.stallTimeout);
    // The answer stands for the whole run; with "skip" a file that is its
    // own output is skipped (its output exists) rather than converted to a
    // new name.
    runner->planner().setRememberedAnswer(answerFor(m_options.ifExists));
    runner->planner().setSkipOwnInput(true);

    connect(runner, &Runner::jobStarted, this, [this](quint64 id) { m_takenUp.insert(id); });
    connect(runner, &Runner::encoderStarted, this, &ConvertSession::onEncoderStarted);
    connect(runner, &Runner::jobProgress, this, [this](quint64 id, const JobProgress &progress) {
        // Every delivery of encoder output comes with a progress; only news
        // is shown.
        const QString seen =
            QStringLiteral("%1/%2/%3").arg(progress.percent).arg(progress.secondsDone).arg(progress.secondsToDo);
        if (m_lastProgress.value(id) == seen)
            return;
        m_lastProgress.insert(id, seen);
        m_printer->jobProgress(id, progress, m_session->estimator()->snapshot());
    });
    connect(runner, &Runner::chunksPlanned, this, [this](quint64 id, int reused, int total) {
        const Job *job = m_session->queue()->find(id);
        if (reused > 0 && job)
            std::fprintf(stderr, "zendrel-cli: %s: %d of %d pieces were finished by an earlier run and are reused\n",
                         qPrintable(job->inputPath), reused, total);
    });
    connect(runner, &Runner::jobFinished, this, &ConvertSession::onJobFinished);
    connect(runner, &Runner::runFinished, this, &ConvertSession::onRunFinished);
    connect(runner, &Runner::errorOccurred, this, [](const QString &message) {
        std::fprintf(stderr, "zendrel-cli: %s\n", qPrintable(message));
    });
    connect(m_session->probe(), &MediaProbe::unavailable, this, [](const QString &reason) {
        std::fprintf(stderr, "zendrel-cli: note: the estimate goes by the encoders' progress alone: %s\n",
                     qPrintable(reason));
    });
    connect(&m_tick, &QTimer::timeout, this, [this] { m_printer->tick(m_session->estimator()->snapshot()); });

    // The first jobs start once their files are probed: the encoder then
    // takes the streams from the probe instead of loading FFmpeg's libraries
    // to read them again, which would compete with the probe's own loading.
    // A probe that is slow to answer (a busy machine, a stalled mount)
    // holds the start a moment at most.
    const int first = int(qMin<qsizetype>(qMax(1, m_options.parallel), queue->count()));
    const auto firstProbed = [queue, first] {
        for (int row = 0; row < first; ++row)
            if (!queue->at(row).probed)
                return false;
        return true;
    };
    if (firstProbed()) {
        startRun();
        return;
    }
    // The context of the waiting connections and timer; gone once started.
    m_waitingForProbes = new QObject(this);
    const auto startOnce = [this] {
        if (!m_waitingForProbes)
            return;
        std::exchange(m_waitingForProbes, nullptr)->deleteLater();
        if (!m_finished)
            startRun();
    };
    connect(m_session->probe(), &MediaProbe::probed, m_waitingForProbes, [this, firstProbed, startOnce] {
        // Queued: the row takes the answer first.
        QTimer::singleShot(0, this, [firstProbed, startOnce] {
            if (firstProbed())
                startOnce();
        });
    });
    connect(m_session->probe(), &MediaProbe::unavailable, m_waitingForProbes, startOnce);
    QTimer::singleShot(FirstProbesWaitMs, m_waitingForProbes, startOnce);
}

void ConvertSession::startRun()
{
    ConversionSession::RunOptions run;
    run.outputFolder = m_options.outputFolder;
    run.settings = m_options.plan.settings;
    run.formatKey = m_options.plan.formatName;
    run.splitting = m_options.splitting;
    if (!m_session->start(run)) {
        finish();
        return;
    }
    m_tick.start(1000);
}

void ConvertSession::stopForSignal(int signalNumber)
{
    if (m_signal || m_finished)
        return;
    m_signal = signalNumber;
    m_session->probe()->clear();
    if (m_session->runner()->isRunning())
        m_session->runner()->stop();
    else
        finish();
}

void ConvertSession::onEncoderStarted(quint64 id, qint64 processId)
{
    if (const Job *job = m_session->queue()->find(id))
        m_printer->jobStarted(id, job->inputPath, job->outputPath, processId, m_session->estimator()->snapshot());
}

void ConvertSession::onJobFinished(quint64 id, JobState state)
{
    const Job *job = m_session->queue()->find(id);
    // A file that is no media fails like one the encoder cannot read.
    if (state == JobState::Unreadable)
        report(id, JobState::Failed, job ? job->failureReason : QString(), FailureKind::InputUnreadable);
    else
        report(id, state, job ? job->failureReason : QString(), job ? job->failureKind : FailureKind::Other);
}

void ConvertSession::report(quint64 id, JobState state, const QString &reason, FailureKind kind)
{
    m_ended.insert(id);
    switch (state) {
    case JobState::Done: ++m_counts.converted; break;
    case JobState::Skipped: ++m_counts.skipped; break;
    case JobState::Stopped: ++m_counts.stopped; break;
    default: ++m_counts.failed; break;
    }
    const Job *job = m_session->queue()->find(id);
    m_printer->jobEnded(id, job ? job->inputPath : QString(), job ? job->outputPath : QString(), state, reason, kind,
                        job ? job->notes : QStringList(), m_session->estimator()->snapshot(),
                        job ? job->outputBytes : 0, job ? job->targetBytes : 0);
}

void ConvertSession::onRunFinished(const RunSummary &summary)
{
    // An error that ends the run (the encoder cannot be started) fails the
    // job it was taking up; the rest were not started.
    if (!summary.error.isEmpty()) {
        for (const quint64 id : std::as_const(m_takenUp)) {
            if (m_ended.contains(id))
                continue;
            m_session->estimator()->jobFinished(id, JobState::Failed);
            report(id, JobState::Failed, QStringLiteral("the job could not start: ") + summary.error, FailureKind::Other);
        }
    }
    finish();
}

void ConvertSession::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_tick.stop();
    // Idle ones too: waiting out their idle lifetime would hold up the end.
    m_session->probe()->endAll();
    JobQueue *queue = m_session->queue();
    for (int row = 0; row < queue->count(); ++row)
        if (!m_ended.contains(queue->at(row).id))
            ++m_counts.notStarted;
    const int code = m_signal ? 128 + m_signal : (m_counts.failed > 0 ? 1 : 0);
    m_printer->queueEnded(m_counts, m_session->estimator()->snapshot(), code);
    // No probe of ours outlives the program: the killed ones are reaped
    // first (a few milliseconds; a limit for one that will not die).
    auto *reaping = new QTimer(this);
    QElapsedTimer waited;
    waited.start();
    connect(reaping, &QTimer::timeout, this, [this, reaping, waited, code] {
        if (m_session->probe()->runningCount() > 0 && waited.elapsed() < 5000)
            return;
        reaping->stop();
        emit finished(code);
    });
    reaping->start(5);
}
