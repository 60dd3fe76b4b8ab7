#include "engine/running/Runner.h"

#include "engine/running/EncoderProcess.h"
#include "engine/program/Errors.h"
#include "engine/profiles/JobCommand.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/ProgressTracker.h"
#include "engine/program/SleepInhibitor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <unistd.h>

struct Runner::Slot
{
    EncoderProcess process;
    quint64 jobId = 0;
    QString input;
    QString output;
    std::optional<ProgressTracker> tracker;
    QElapsedTimer clock;
    QString errorTail; // the end of the encoder's standard error
    qint64 pausedMs = 0;
    QStringList logLines; // kept while another job writes to the log
    bool busy = false;
};

namespace {

// The encoder's exit status for "cannot decode or encode this format".
constexpr int UnsupportedFormatStatus = 3;

// The extension of a path's file name from its last dot, dot included.
QString fileExtension(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// The encoder's reason for a failure: its own error line when it gave one,
// else the last line it printed.
QString failureReason(const QString &errorTail)
{
    static const QString prefix = QStringLiteral("libm9s: error: ");
    const QStringList lines = errorTail.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->startsWith(prefix))
            return it->mid(prefix.size()).trimmed();
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

Runner::Runner(JobQueue *queue, QObject *parent) : QObject(parent), m_queue(queue)
{
    setSleepInhibitor(new SleepInhibitor(this));
    // The queue stays open during a run: rows added join it, and rows
    // added or moved above the scan are looked at again.
    connect(queue, &JobQueue::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { onRowsInserted(first, last); });
    connect(queue, &JobQueue::rowsMoved, this, [this](const QModelIndex &, int first, int, const QModelIndex &, int to) {
        m_scanFrom = std::min({m_scanFrom, first, to});
    });
    connect(queue, &JobQueue::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (m_scanFrom > last)
            m_scanFrom -= last - first + 1;
        else
            m_scanFrom = std::min(m_scanFrom, first);
    });
    // Closing the window empties the queue: the run ends as after a stop.
    connect(queue, &JobQueue::modelReset, this, [this] {
        m_scanFrom = 0;
        stop();
    });
    qRegisterMetaType<JobProgress>();
    qRegisterMetaType<JobState>();
    qRegisterMetaType<RunSummary>();
}

Runner::~Runner()
{
    shutdown();
}

void Runner::setSleepInhibitor(SleepInhibitor *inhibitor)
{
    if (m_inhibitor && m_inhibitor->parent() == this)
        delete m_inhibitor;
    m_inhibitor = inhibitor;
    // Said once, in the log: the run goes on without the lock.
    connect(m_inhibitor, &SleepInhibitor::unavailable, this, [this](const QString &reason) {
        appendLog(QStringLiteral("Zendrel: the machine may sleep during this run: %1").arg(reason));
    });
}

void Runner::setMaxParallel(int count)
{
    m_maxParallel = qMax(1, count);
    if (m_running && !m_stopRequested)
        fillSlots();
}

void Runner::onRowsInserted(int first, int last)
{
    m_scanFrom = std::min(m_scanFrom, first);
    if (!m_running)
        return;
    for (int row = first; row <= last; ++row) {
        const Job &job = m_queue->at(row);
        m_planner.protect(job.inputPath);
        if (!m_only.isEmpty())
            m_only.insert(job.id);
        ++m_jobCount;
    }
    // Taken up from the event loop, once the row is in every view.
    scheduleServe();
}

Runner::FolderProblem Runner::checkOutputFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists()) {
        // Missing, or impossible to make when a file stands in its way.
        QString ancestor = QFileInfo(QDir::cleanPath(folder)).absolutePath();
        while (!QFileInfo::exists(ancestor) && ancestor != QDir::rootPath())
            ancestor = QFileInfo(ancestor).absolutePath();
        return QFileInfo(ancestor).isDir() ? FolderProblem::Missing : FolderProblem::NotAFolder;
    }
    if (!info.isDir())
        return FolderProblem::NotAFolder;
    // Trying is the only test that is right for every user, root included.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zendrel-write-test-XXXXXX")));
    return probe.open() ? FolderProblem::None : FolderProblem::NotWritable;
}

QString Runner::describe(FolderProblem problem, const QString &folder)
{
    switch (problem) {
    case FolderProblem::Missing:
        return QStringLiteral("The output folder %1 does not exist.").arg(folder);
    case FolderProblem::NotAFolder:
        return QStringLiteral("The output folder %1 is not a folder.").arg(folder);
    case FolderProblem::NotWritable:
        return QStringLiteral("The output folder %1 cannot be written to.").arg(folder);
    case FolderProblem::None:
        break;
    }
    return {};
}

bool Runner::start(const QString &outputFolder, const JobSettings &settings, const QList<quint64> &only)
{
    if (m_running || m_queue->count() == 0)
        return false;
    m_log.remove();
    m_logFailed = false;
    m_logOwner = nullptr;
    m_logWaiting.clear();
    m_folder = outputFolder;
    if (!m_folder.isEmpty() && !m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    m_settings = settings;
    m_only = QSet<quint64>(only.begin(), only.end());
    m_taken.clear();
    m_parked.clear();
    m_askedId = 0;
    m_scanFrom = 0;
    m_summary = {};
    m_summary.outputFolder = m_folder;
    m_stopRequested = false;
    m_running = true;
    QStringList inputs;
    m_jobCount = 0;
    for (int row = 0; row < m_queue->count(); ++row) {
        const Job &job = m_queue->at(row);
        inputs << job.inputPath;
        if (!inRun(job))
            continue;
        ++m_jobCount;
        // A file that is no media stays marked; it is passed over.
        if (job.state != JobState::Unreadable)
            m_queue->setState(job.id, JobState::Waiting);
    }
    m_planner.beginRun(inputs);
    // Awake from the first job's start to the last job's end.
    m_inhibitor->acquire(inhibitReason());
    emit runStarted();
    if (!m_folder.isEmpty()) {
        const FolderProblem problem = checkOutputFolder(m_folder);
        if (problem != FolderProblem::None)
            m_summary.error = describe(problem, QDir::cleanPath(m_folder));
    }
    fillSlots();
    return true;
}

Runner::Slot *Runner::freeSlot()
{
    int busy = 0;
    Slot *free = nullptr;
    for (const auto &slot : m_slots) {
        if (slot->busy)
            ++busy;
        else if (!free)
            free = slot.get();
    }
    if (busy >= m_maxParallel)
        return nullptr;
    if (free)
        return free;
    auto slot = std::make_unique<Slot>();
    Slot *s = slot.get();
    connect(&s->process, &EncoderProcess::outputLine, this, [this, s](const QString &t) { onOutput(*s, t); });
    connect(&s->process, &EncoderProcess::errorOutput, this, [this, s](const QString &t) {
        // Kept whether or not the log is on, so a failure can say why.
        s->errorTail = (s->errorTail + t).right(4096);
        onOutput(*s, t);
    });
    connect(&s->process, &EncoderProcess::finished, this, [this, s](bool ok) { onFinished(*s, ok); });
    m_slots.push_back(std::move(slot));
    return s;
}

bool Runner::inRun(const Job &job) const
{
    return m_only.isEmpty() || m_only.contains(job.id);
}

int Runner::nextRow()
{
    // Rows above m_scanFrom were taken up or are not the run's; a row
    // comes back into view only when it is added, moved or converted again.
    for (; m_scanFrom < m_queue->count(); ++m_scanFrom) {
        const Job &job = m_queue->at(m_scanFrom);
        if ((job.state == JobState::Waiting || job.state == JobState::Unreadable) && inRun(job) &&
            !m_taken.contains(job.id))
            return m_scanFrom;
    }
    return -1;
}

void Runner::fillSlots()
{
    // Every condition is read anew each round: the signals sent on the way
    // may have stopped, paused or changed the run.
    while (m_running && !m_stopRequested && m_summary.error.isEmpty() && !m_paused) {
        // Answered jobs go first: they were due before the rows after them.
        const auto answered =
            std::find_if(m_parked.begin(), m_parked.end(), [](const Parked &p) { return p.decided; });
        if (answered != m_parked.end() && answered->decision.action == OutputPlanner::Decision::Skip) {
            const Parked parked = *answered;
            m_parked.erase(answered);
            passOver(parked.id, parked.decision.reason);
            continue;
        }
        const int row = answered == m_parked.end() ? nextRow() : -1;
        if (answered == m_parked.end() && row < 0)
            break;
        if (row >= 0 && m_queue->at(row).state == JobState::Unreadable) {
            const quint64 id = m_queue->at(row).id;
            m_taken.insert(id);
            ++m_summary.skipped;
            emit jobFinished(id, JobState::Unreadable);
            continue;
        }
        Slot *slot = freeSlot();
        if (!slot)
            break;
        try {
            if (answered != m_parked.end()) {
                const Parked parked = *answered;
                m_parked.erase(answered);
                if (const Job *job = m_queue->find(parked.id))
                    startJob(*job, parked.decision, *slot);
            } else {
                takeUp(m_queue->at(row), *slot);
            }
        } catch (const ZError &e) {
            m_summary.error = e.message();
        }
    }
    finishRunWhenDone();
}

void Runner::takeUp(const Job &job, Slot &slot)
{
    m_taken.insert(job.id);
    emit jobStarted(job.id);
    // A row may name its own folder; an empty run folder puts each output
    // beside its input.
    QString folder = job.outputFolder.isEmpty() ? m_folder : job.outputFolder;
    if (folder.isEmpty())
        folder = QFileInfo(job.inputPath).absolutePath();
    const OutputPlanner::Decision decision =
        m_planner.decide(OutputPlanner::outputPath(folder, job.inputPath, m_settings.extension), job.inputPath);
    switch (decision.action) {
    case OutputPlanner::Decision::Skip:
        passOver(job.id, decision.reason);
        break;
    case OutputPlanner::Decision::Ask:
        m_parked.push_back({job.id, decision.path});
        askNext();
        break;
    case OutputPlanner::Decision::Write:
        startJob(job, decision, slot);
        break;
    }
}

void Runner::startJob(const Job &job, const OutputPlanner::Decision &decision, Slot &slot)
{
    const QString &output = decision.path;
    m_queue->setOutputPath(job.id, output);
    const QString folder = QFileInfo(output).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        failJob(job.id, job.inputPath,
                QStringLiteral("cannot write into the folder %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    const JobCommand command =
        JobCommand::build(m_programDir, job.inputPath, output, job.startTime, job.duration, m_settings);
    logFor(slot, command.text);

    slot.jobId = job.id;
    slot.input = job.inputPath;
    slot.output = output;
    slot.tracker.emplace(job.startTime, job.duration);
    slot.errorTail.clear();
    slot.pausedMs = 0;
    slot.process.start(command.arguments);
    slot.busy = true;
    slot.clock.start();
    m_queue->setState(job.id, JobState::Running);
    if (++m_encoding == 1)
        emit busyChanged(true);
    emit encoderStarted(job.id, slot.process.processId());
}

void Runner::failJob(quint64 id, const QString &inputPath, const QString &reason)
{
    ++m_summary.failed;
    m_summary.failures.append({inputPath, reason, false});
    m_queue->setState(id, JobState::Failed, reason);
    emit jobFinished(id, JobState::Failed);
}

void Runner::passOver(quint64 id, const QString &reason)
{
    ++m_summary.skipped;
    m_queue->setState(id, JobState::Skipped, reason);
    emit jobFinished(id, JobState::Skipped);
}

void Runner::askNext()
{
    if (m_askedId)
        return;
    const auto next = std::find_if(m_parked.begin(), m_parked.end(), [](const Parked &p) { return !p.decided; });
    if (next == m_parked.end())
        return;
    // Nobody to ask: the output stays as it is.
    if (!isSignalConnected(QMetaMethod::fromSignal(&Runner::outputExists))) {
        next->decision = m_planner.answer(next->path, OutputPlanner::Skip);
        next->decided = true;
        return;
    }
    m_askedId = next->id;
    emit outputExists(next->id, next->path);
}

void Runner::answerOutputExists(quint64 id, OutputPlanner::Answer answer)
{
    if (!m_running || id == 0 || id != m_askedId)
        return;
    m_askedId = 0;
    const auto parked = std::find_if(m_parked.begin(), m_parked.end(), [id](const Parked &p) { return p.id == id; });
    if (parked == m_parked.end())
        return;
    parked->decision = m_planner.answer(parked->path, answer);
    parked->decided = true;
    // Served from the event loop: the answer may come from inside the
    // question's own signal.
    scheduleServe();
}

void Runner::scheduleServe()
{
    if (m_serveScheduled)
        return;
    m_serveScheduled = true;
    QMetaObject::invokeMethod(this, &Runner::serveAnswers, Qt::QueuedConnection);
}

void Runner::serveAnswers()
{
    m_serveScheduled = false;
    if (!m_running)
        return;
    // An answer for all files may settle the jobs parked behind it; the
    // first it does not settle is asked about next.
    for (Parked &parked : m_parked) {
        if (parked.decided)
            continue;
        const OutputPlanner::Decision decision = m_planner.decideTaken(parked.path);
        if (decision.action == OutputPlanner::Decision::Ask)
            break;
        parked.decision = decision;
        parked.decided = true;
    }
    askNext();
    fillSlots();
}

void Runner::appendLog(const QString &text)
{
    if (!logEnabled())
        return;
    try {
        m_log.append(text);
    } catch (const ZError &e) {
        // Said once; the run goes on without its log.
        m_logFailed = true;
        emit errorOccurred(QStringLiteral("Cannot write the encoder log %1: %2").arg(m_log.path(), e.message()));
    }
}

// With several encoders at once, one job writes to the log as it goes and
// the others keep their lines until it has ended, so each job's lines stay
// together.
void Runner::logFor(Slot &slot, const QString &text)
{
    if (!m_logOwner)
        m_logOwner = &slot;
    if (m_logOwner == &slot)
        appendLog(text);
    else
        slot.logLines << text;
}

void Runner::endLogFor(Slot &slot)
{
    if (m_logOwner != &slot) {
        m_logWaiting << std::exchange(slot.logLines, {});
        return;
    }
    m_logOwner = nullptr;
    for (const QString &text : std::exchange(m_logWaiting, {}))
        appendLog(text);
    // A job still running takes the log over with what it kept.
    for (const auto &other : m_slots) {
        if (other->busy && other.get() != &slot) {
            m_logOwner = other.get();
            for (const QString &text : std::exchange(other->logLines, {}))
                appendLog(text);
            break;
        }
    }
}

void Runner::removeUnfinishedOutput(const Slot &slot) const
{
    // The encoder writes beside the output and renames when it has finished
    // well; what a stopped or failed job left must not look finished. The
    // output's own name is never ours to remove: whatever is there now was
    // put there by someone else.
    QFile::remove(OutputPlanner::unfinishedPath(slot.output));
}

void Runner::onOutput(Slot &slot, const QString &text)
{
    if (!slot.busy)
        return;
    logFor(slot, text);
    m_queue->appendOutput(slot.jobId, text);
    JobProgress progress = slot.tracker->read(text);
    // Time spent paused is no time spent converting.
    const double elapsed = (slot.clock.elapsed() - slot.pausedMs) / 1000.0;
    progress.speed = elapsed > 0 ? progress.secondsDone / elapsed : 0;
    m_queue->setProgress(slot.jobId, progress);
    emit jobOutput(slot.jobId, text);
    emit jobProgress(slot.jobId, progress);
}

void Runner::onFinished(Slot &slot, bool succeeded)
{
    if (!slot.busy)
        return;
    slot.busy = false;
    endLogFor(slot);
    const quint64 id = slot.jobId;
    JobState state = JobState::Done;
    QString reason;
    if (m_stopRequested) {
        state = JobState::Stopped;
    } else if (!succeeded) {
        // The encoder's own verdict decides; a short job is no failed job.
        state = JobState::Failed;
        reason = failureReason(slot.errorTail);
        if (reason.isEmpty())
            reason = slot.process.lastExitCrashed() ? QStringLiteral("The encoder crashed.")
                                                    : QStringLiteral("The encoder ended with status %1.")
                                                          .arg(slot.process.lastExitCode());
        // Only the encoder's word that it cannot handle the format makes a
        // failed format; a broken input or a full disk is a failed job.
        const bool unsupported = !slot.process.lastExitCrashed() && slot.process.lastExitCode() == UnsupportedFormatStatus;
        const Job *job = m_queue->find(id);
        m_summary.failures.append({job ? job->inputPath : slot.input, reason, unsupported});
        if (unsupported)
            m_summary.failedFormats += fileExtension(slot.input) + QLatin1Char(',');
    }
    if (state != JobState::Done)
        removeUnfinishedOutput(slot);
    if (state == JobState::Done)
        ++m_summary.converted;
    else if (state == JobState::Failed)
        ++m_summary.failed;
    slot.tracker.reset();
    slot.errorTail.clear();
    m_queue->setState(id, state, reason);
    if (--m_encoding == 0)
        emit busyChanged(false);
    emit jobFinished(id, state);
    if (m_running)
        fillSlots();
}

void Runner::finishRunWhenDone()
{
    if (!m_running || m_encoding > 0)
        return;
    // Stopped or failed: nothing more is taken up and no question waits.
    if (m_stopRequested || !m_summary.error.isEmpty()) {
        m_parked.clear();
        m_askedId = 0;
        finishRun();
        return;
    }
    if (m_parked.empty() && nextRow() < 0)
        finishRun();
}

void Runner::finishRun()
{
    m_running = false;
    m_planner.endRun();
    m_inhibitor->release();
    m_summary.stopped = m_stopRequested;
    m_stopRequested = false;
    if (m_summary.failedFormats.endsWith(QLatin1Char(',')))
        m_summary.failedFormats.chop(1);
    emit runFinished(m_summary);
}

void Runner::pause()
{
    if (!m_running || m_paused)
        return;
    m_paused = true;
    m_pauseClock.start();
    for (const auto &slot : m_slots)
        if (slot->busy)
            slot->process.pause();
    // A paused run may let the machine sleep.
    m_inhibitor->release();
    emit pausedChanged(true);
}

void Runner::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    const qint64 pausedFor = m_pauseClock.elapsed();
    for (const auto &slot : m_slots) {
        if (slot->busy) {
            slot->pausedMs += pausedFor;
            slot->process.resume();
        }
    }
    // A resume on the way to a stop starts nothing and keeps the machine
    // free to sleep.
    const bool goingOn = m_running && !m_stopRequested;
    if (goingOn)
        m_inhibitor->acquire(inhibitReason());
    emit pausedChanged(false);
    if (goingOn)
        fillSlots();
}

QString Runner::inhibitReason() const
{
    return QStringLiteral("Converting %1 files").arg(m_jobCount);
}

void Runner::stop()
{
    if (!m_running)
        return;
    // A held encoder must run again to hear "q".
    m_stopRequested = true;
    if (m_paused)
        resume();
    for (const auto &slot : m_slots)
        if (slot->busy)
            slot->process.stop();
    finishRunWhenDone();
}

void Runner::shutdown()
{
    const QSignalBlocker quiet(this);
    m_stopRequested = true;
    if (m_paused)
        resume();
    m_inhibitor->release();
    // Each process stops its child before it goes; what the job had begun
    // to write goes with it.
    for (auto &slot : m_slots) {
        slot->process.disconnect(this);
        if (slot->busy) {
            slot->process.stopNow();
            removeUnfinishedOutput(*slot);
            slot->busy = false;
            endLogFor(*slot);
        }
    }
    m_slots.clear();
    m_logOwner = nullptr;
    m_logWaiting.clear();
    m_parked.clear();
    m_askedId = 0;
    m_encoding = 0;
    m_running = false;
    m_planner.endRun();
}
