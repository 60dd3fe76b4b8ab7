/*
 * Runs the queued jobs through a pool of encoder slots, with at most m_maxParallel busy at once.
 * start resets the run and calls fillSlots, which takes rows in order and hands each to takeUp.
 * takeUp settles the output name, claims it with a placeholder file, builds the command and starts
 * the slot's process. A process's output goes to onOutput for the log and progress, and its end
 * goes to onFinished, which records the result and calls fillSlots again. finishRun ends the run
 * once no encoder is busy and the rows are used up, a stop was asked for or an error was recorded.
 */
#include "engine/Runner.h"

#include "engine/EncoderProcess.h"
#include "engine/Errors.h"
#include "engine/JobCommand.h"
#include "engine/JobQueue.h"
#include "engine/ProgressTracker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

// One reusable encoder process plus the state of the job it runs; busy marks a slot in use, and
// slots are kept across jobs and runs.
struct Runner::Slot
{
    EncoderProcess process;
    quint64 jobId = 0;
    QString input;
    std::optional<ProgressTracker> tracker;
    QElapsedTimer clock;
    QString errorTail; // the end of the encoder's standard error
    bool busy = false;
};

namespace {

// Linux has no short (8.3) names: an existing file keeps its path, a
// missing one has no short form at all.
QString shortPathName(const QString &path)
{
    return QFileInfo::exists(path) ? path : QString();
}

// The extension of a path's file name from its last dot, dot included.
QString fileExtension(const QString &path)
{
    // /a/b.c/clip.mkv gives .mkv, and /a/b.c/noext gives an empty text, because only the file name
    // is searched.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// The encoder's reason for a failure: its own error line when it gave one,
// else the last line it printed.
QString failureReason(const QString &errorTail)
{
    static const QString prefix = QStringLiteral("libm9s: error: ");
    // Carriage returns split lines too, so progress lines that overwrite each other are read one
    // by one.
    const QStringList lines = errorTail.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    // Searches from the end, so the last line with the prefix wins over earlier ones.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->startsWith(prefix))
            return it->mid(prefix.size()).trimmed();
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

// Creates or empties the file and writes the placeholder text into it, so
// the name is taken on disk before the encoder runs.
void writePlaceholder(const QString &path)
{
    static const char text[] = "temp\r\n";
    const QByteArray name = QFile::encodeName(path);
    // O_TRUNC empties a file that is to be overwritten; O_CLOEXEC keeps the descriptor out of
    // encoder processes started later.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Errors::inOut(Errors::ioCodeFromErrno(errno));
    const ssize_t wrote = ::write(fd, text, sizeof text - 1);
    // Saved because close() may change errno.
    const int writeErrno = errno;
    // A close error is thrown only after a full write, so a failed write reports its own cause; a
    // short write with no error counts as a full disk.
    if (::close(fd) != 0 && wrote == ssize_t(sizeof text - 1))
        throw Errors::inOut(Errors::ioCodeFromErrno(errno));
    if (wrote != ssize_t(sizeof text - 1))
        throw Errors::inOut(Errors::ioCodeFromErrno(wrote < 0 ? writeErrno : ENOSPC));
}

} // namespace

Runner::Runner(JobQueue *queue, QObject *parent) : QObject(parent), m_queue(queue)
{
    // Registered so these types can travel through queued signal connections.
    qRegisterMetaType<JobProgress>();
    qRegisterMetaType<JobState>();
    qRegisterMetaType<RunSummary>();
}

Runner::~Runner()
{
    shutdown();
}

void Runner::setMaxParallel(int count)
{
    // At least 1. Raising it during a run starts waiting jobs at once; lowering it stops nothing,
    // and freeSlot simply returns null until enough jobs end.
    m_maxParallel = qMax(1, count);
    if (m_running && !m_stopRequested)
        fillSlots();
}

bool Runner::start(const QString &outputFolder, const JobSettings &settings)
{
    if (m_running || m_queue->count() == 0)
        return false;
    m_log.remove();
    m_folder = outputFolder;
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    m_settings = settings;
    // The row count is fixed here, so rows added during the run are not taken.
    m_count = m_queue->count();
    m_next = 0;
    m_summary = {};
    m_summary.outputFolder = m_folder;
    m_stopRequested = false;
    m_running = true;
    for (int row = 0; row < m_count; ++row)
        m_queue->setState(m_queue->at(row).id, JobState::Waiting);
    emit runStarted();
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
    // At the limit there is no slot, even if idle ones exist.
    if (busy >= m_maxParallel)
        return nullptr;
    if (free)
        return free;
    // Slots are held by unique_ptr, so the address captured in the lambdas stays valid when the
    // vector grows.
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

void Runner::fillSlots()
{
    // A question asked while a job is prepared lets other jobs end meanwhile;
    // they come back here and are served by the loop already running.
    if (m_filling) {
        m_refill = true;
        return;
    }
    m_filling = true;
    do {
        m_refill = false;
        while (m_running && !m_stopRequested && m_summary.error.isEmpty() && m_next < m_count) {
            // Closing the window empties the queue: the run ends as after a stop.
            if (m_next >= m_queue->count()) {
                m_stopRequested = true;
                break;
            }
            Slot *slot = freeSlot();
            if (!slot)
                break;
            // The row advances before takeUp, so a row that throws or is passed over is never
            // tried again.
            const int row = m_next++;
            try {
                takeUp(row, *slot);
            } catch (const ZError &e) {
                // An error stops new jobs from being taken; jobs already running still finish.
                m_summary.error = e.message();
            }
        }
    } while (m_refill);
    m_filling = false;
    // With 3 rows and 2 slots, m_next reaches 3 after the last row is taken, and the run ends only
    // when m_encoding drops back to 0.
    if (m_running && m_encoding == 0 &&
        (m_stopRequested || !m_summary.error.isEmpty() || m_next >= m_count))
        finishRun();
}

bool Runner::takeUp(int row, Slot &slot)
{
    // A copy, since the queue may change while the output question is open.
    const Job job = m_queue->at(row);
    emit jobStarted(job.id);

    const QString shortInput = shortPathName(job.inputPath);
    const QString folder = job.outputFolder.isEmpty() ? m_folder : job.outputFolder;
    const QString output =
        m_planner.resolve(OutputPlanner::outputPath(folder, job.inputPath, m_settings.extension), job.inputPath);
    auto passOver = [&] {
        ++m_summary.skipped;
        m_queue->setState(job.id, JobState::Skipped);
        emit jobFinished(job.id, JobState::Skipped);
        return false;
    };
    // A passed-over job starts no encoder, so the loop in fillSlots goes straight on to the next
    // row.
    if (output.isEmpty())
        return passOver();

    // A failure here throws into fillSlots and ends the run's intake.
    writePlaceholder(output);
    m_queue->setOutputPath(job.id, output);
    const QString shortOutput = shortPathName(output);
    // An output path that no longer exists gives an empty name, and the job is passed over.
    if (shortOutput.isEmpty())
        return passOver();

    const JobCommand command =
        JobCommand::build(m_programDir, shortInput, shortOutput, job.startTime, job.duration, m_settings);
    if (logEnabled())
        m_log.append(command.text);

    slot.jobId = job.id;
    slot.input = shortInput;
    slot.tracker.emplace(job.startTime, job.duration);
    slot.errorTail.clear();
    slot.process.start(command.arguments);
    slot.busy = true;
    slot.clock.start();
    m_queue->setState(job.id, JobState::Running);
    // busyChanged fires only on the change from 0 to 1 running encoders.
    if (++m_encoding == 1)
        emit busyChanged(true);
    emit encoderStarted(job.id, slot.process.processId());
    return true;
}

void Runner::onOutput(Slot &slot, const QString &text)
{
    // Output that arrives after the slot has been freed is ignored.
    if (!slot.busy)
        return;
    if (logEnabled()) {
        try {
            m_log.append(text);
        } catch (const ZError &e) {
            // The delivery is not read, the job goes on.
            emit errorOccurred(e.message());
            // The progress update is skipped for this text only.
            return;
        }
    }
    JobProgress progress = slot.tracker->read(text);
    const double elapsed = slot.clock.elapsed() / 1000.0;
    // 30 seconds encoded in 10 seconds gives a speed of 3.0; zero elapsed time gives 0.
    progress.speed = elapsed > 0 ? progress.secondsDone / elapsed : 0;
    m_queue->setProgress(slot.jobId, progress);
    emit jobOutput(slot.jobId, text);
    emit jobProgress(slot.jobId, progress);
}

void Runner::onFinished(Slot &slot, bool succeeded)
{
    // A second finish for the same job is ignored.
    if (!slot.busy)
        return;
    slot.busy = false;
    const quint64 id = slot.jobId;
    JobState state = JobState::Done;
    QString reason;
    // A stop outranks the result: stopped jobs count as neither converted nor failed.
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
        // Collects the inputs' extensions, such as .avi,.mkv, with a trailing comma that finishRun
        // removes.
        m_summary.failedFormats += fileExtension(slot.input) + QLatin1Char(',');
    }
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
    // After a run has ended, a late finish does not restart the filling.
    if (m_running)
        fillSlots();
}

void Runner::finishRun()
{
    m_running = false;
    // Captured for the summary, then cleared for the next run.
    m_summary.stopped = m_stopRequested;
    m_stopRequested = false;
    if (m_summary.failedFormats.endsWith(QLatin1Char(',')))
        m_summary.failedFormats.chop(1);
    emit runFinished(m_summary);
}

void Runner::stop()
{
    if (!m_running)
        return;
    m_stopRequested = true;
    for (const auto &slot : m_slots)
        if (slot->busy)
            slot->process.stop();
    // With encoders still busy, their onFinished calls end the run; inside fillSlots, its own
    // closing check does.
    if (m_encoding == 0 && !m_filling)
        finishRun();
}

void Runner::shutdown()
{
    // Blocks this object's own signals, so shutting down emits no jobFinished or runFinished.
    const QSignalBlocker quiet(this);
    m_stopRequested = true;
    // Each process stops its child before it goes.
    m_slots.clear();
    // Reset directly because the slots that would have counted down are gone.
    m_encoding = 0;
    m_running = false;
}
