#include "cli/ConvertSession.h"

#include "engine/queue/JobQueue.h"
#include "engine/media/MediaProbe.h"
#include "engine/running/OutputPlanner.h"
#include "engine/queue/QueueEstimator.h"
#include "engine/running/Runner.h"
#include "engine/program/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// A free hidden name beside the file for keeping it while its replacement
// is written.
QString asideName(const QString &path)
{
    const QFileInfo info(path);
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                         QStringLiteral(".zendrel-kept-%1").arg(::getpid());
    QString candidate = base;
    for (int n = 1; OutputPlanner::pathTaken(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

// A plain file or a link: what overwriting may replace. A folder, a device
// or a pipe is never replaced.
bool replaceable(const QString &path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

QString folderRefusal(const QString &folder)
{
    if (::access(native(folder).constData(), W_OK | X_OK) == 0)
        return {};
    return QStringLiteral("cannot write into the folder %1: %2")
        .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

ConvertSession::ConvertSession(const Settings &settings, ConvertOptions options, ProgressPrinter *printer,
                               QObject *parent)
    : QObject(parent), m_settings(settings), m_options(std::move(options)), m_printer(printer)
{
    m_queue = new JobQueue(this);
    // Nothing here shows an encoder's output; the reasons of failures come
    // with the jobs' states. Kept, it would grow with the number of files.
    m_queue->setOutputLimit(0);
    m_runner = new Runner(m_queue, this);
    m_estimator = new QueueEstimator(this);
    m_probe = new MediaProbe(m_settings.encoderPath(), this);
    // The estimate's frame sizes come from probes that take only CPU time
    // the encoders leave; one at a time, and waiting long for it if need be.
    m_probe->setMaxRunning(1);
    m_probe->setIdlePriority(true);
    m_probe->setTimeout(120000);
}

ConvertSession::~ConvertSession()
{
    m_runner->shutdown();
}

void ConvertSession::start()
{
    const QString trimStart = m_options.startTime.isEmpty() ? QStringLiteral("00:00:00") : m_options.startTime;
    for (const QString &file : std::as_const(m_options.files)) {
        if (!m_queue->addFile(file))
            continue;
        const int row = m_queue->count() - 1;
        const quint64 id = m_queue->at(row).id;
        m_queue->setTrim(row, trimStart, m_options.duration);
        if (m_options.outputFolder.isEmpty())
            m_queue->setOutputFolder(row, QFileInfo(file).absolutePath());
        m_idOfInput.insert(file, id);
        m_inputOf.insert(id, file);
    }

    m_estimator->begin(m_options.plan.formatName, m_options.parallel);
    for (int row = 0; row < m_queue->count(); ++row)
        m_estimator->addJob(m_queue->at(row).id);
    m_estimator->attach(m_runner);

    // Before anything runs: a folder that cannot take the output fails its
    // jobs, and with "skip" a file that is its own output is skipped (its
    // output exists) rather than converted to a new name.
    for (int row = 0; row < m_queue->count();) {
        const Job job = m_queue->at(row);
        const QString folder = job.outputFolder.isEmpty() ? m_options.outputFolder : job.outputFolder;
        const QString output = OutputPlanner::outputPath(folder, job.inputPath, m_options.plan.settings.extension);
        QString reason = folderRefusal(folder);
        JobState state = JobState::Failed;
        if (reason.isEmpty() && m_options.ifExists == IfExists::Skip &&
            OutputPlanner::sameFile(output, job.inputPath)) {
            state = JobState::Skipped;
            reason = QStringLiteral("%1 exists (it is the input itself)").arg(output);
        }
        if (reason.isEmpty()) {
            ++row;
            continue;
        }
        m_queue->removeAt(row);
        m_ended.insert(job.id);
        m_estimator->jobFinished(job.id, state);
        report(job.id, job.inputPath, QString(), state, reason);
    }

    m_runner->setProgramDir(m_settings.encoderDir());
    m_runner->setLogPath(m_settings.logFilePath());
    // Read once: the runner asks before every delivery of encoder output.
    const bool logEnabled = m_settings.logFileEnabled();
    m_runner->setLogEnabled([logEnabled] { return logEnabled; });
    m_runner->setMaxParallel(m_options.parallel);
    m_runner->planner().setAsk([this](const QString &path) { return OutputPlanner::Answer(answerExisting(path)); });

    connect(m_runner, &Runner::jobStarted, this, &ConvertSession::onJobStarted);
    connect(m_runner, &Runner::encoderStarted, this, &ConvertSession::onEncoderStarted);
    connect(m_runner, &Runner::jobProgress, this, [this](quint64 id, const JobProgress &progress) {
        // Every delivery of encoder output comes with a progress; only news
        // is shown.
        const QString seen =
            QStringLiteral("%1/%2/%3").arg(progress.percent).arg(progress.secondsDone).arg(progress.secondsToDo);
        if (m_lastProgress.value(id) == seen)
            return;
        m_lastProgress.insert(id, seen);
        m_printer->jobProgress(id, progress, m_estimator->snapshot());
    });
    connect(m_runner, &Runner::jobFinished, this, &ConvertSession::onJobFinished);
    connect(m_runner, &Runner::runFinished, this, &ConvertSession::onRunFinished);
    connect(m_runner, &Runner::errorOccurred, this, [](const QString &message) {
        std::fprintf(stderr, "zendrel-cli: %s\n", qPrintable(message));
    });
    connect(m_probe, &MediaProbe::probed, this, &ConvertSession::onProbed);
    connect(m_probe, &MediaProbe::unavailable, this, [](const QString &reason) {
        std::fprintf(stderr, "zendrel-cli: note: the estimate goes by the encoders' progress alone: %s\n",
                     qPrintable(reason));
    });
    connect(&m_tick, &QTimer::timeout, this, [this] { m_printer->tick(m_estimator->snapshot()); });

    if (m_queue->count() == 0) {
        finish();
        return;
    }
    // A single job's estimate comes from its own progress: no probe then.
    if (m_queue->count() > 1)
        for (int row = 0; row < m_queue->count(); ++row)
            m_probe->probe(m_queue->at(row).inputPath);
    m_tick.start(1000);
    const QString folder = m_options.outputFolder.isEmpty() ? m_queue->at(0).outputFolder : m_options.outputFolder;
    m_runner->start(folder, m_options.plan.settings);
}

void ConvertSession::stopForSignal(int signalNumber)
{
    if (m_signal || m_finished)
        return;
    m_signal = signalNumber;
    m_probe->clear();
    if (m_runner->isRunning())
        m_runner->stop();
    else
        finish();
}

int ConvertSession::answerExisting(const QString &existingPath)
{
    const QString path = QDir::cleanPath(existingPath);
    // Two inputs of one name in one folder: the later never takes the
    // earlier's output, whatever was asked.
    if (m_claimed.contains(path))
        return OutputPlanner::AutoName;
    switch (m_options.ifExists) {
    case IfExists::Rename:
        return OutputPlanner::AutoName;
    case IfExists::Skip:
        m_skipReasons.insert(m_takingUp, QStringLiteral("%1 exists").arg(path));
        return OutputPlanner::Skip;
    case IfExists::Overwrite:
        break;
    }
    if (!replaceable(path))
        return OutputPlanner::AutoName;
    const QString aside = asideName(path);
    if (::rename(native(path).constData(), native(aside).constData()) != 0) {
        m_refusals.insert(m_takingUp, QStringLiteral("cannot overwrite %1: the file cannot be moved aside until "
                                                     "the new one is complete (%2)")
                                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return OutputPlanner::Skip;
    }
    m_backups.insert(m_takingUp, {path, aside});
    return OutputPlanner::Overwrite;
}

void ConvertSession::onJobStarted(quint64 id)
{
    m_takingUp = id;
}

void ConvertSession::onEncoderStarted(quint64 id, qint64 processId)
{
    const Job *job = m_queue->find(id);
    if (!job)
        return;
    m_encoding.insert(id);
    m_outputs.insert(id, job->outputPath);
    m_claimed.insert(QDir::cleanPath(job->outputPath));
    m_printer->jobStarted(id, job->inputPath, job->outputPath, processId, m_estimator->snapshot());
}

void ConvertSession::undoOutput(quint64 id, QString *reason)
{
    const QString output = m_outputs.value(id);
    if (!output.isEmpty() && replaceable(output) && !QFile::remove(output))
        *reason += QStringLiteral("; its unfinished output %1 could not be removed").arg(output);
    if (m_backups.contains(id)) {
        const Backup b = m_backups.take(id);
        if (::rename(native(b.aside).constData(), native(b.path).constData()) != 0)
            *reason += QStringLiteral("; the earlier %1 is kept as %2").arg(b.path, b.aside);
    }
}

void ConvertSession::onJobFinished(quint64 id, JobState state)
{
    m_encoding.remove(id);
    m_ended.insert(id);
    const Job *job = m_queue->find(id);
    QString reason = job ? job->failureReason : QString();
    if (state == JobState::Skipped) {
        if (m_refusals.contains(id)) {
            state = JobState::Failed;
            reason = m_refusals.take(id);
        } else {
            reason = m_skipReasons.take(id);
        }
    }
    if (state == JobState::Done) {
        if (m_backups.contains(id))
            QFile::remove(m_backups.take(id).aside);
    } else if (state == JobState::Failed || state == JobState::Stopped) {
        undoOutput(id, &reason);
    }
    report(id, m_inputOf.value(id), m_outputs.value(id), state, reason);
}

void ConvertSession::report(quint64 id, const QString &input, const QString &output, JobState state,
                            const QString &reason)
{
    switch (state) {
    case JobState::Done: ++m_counts.converted; break;
    case JobState::Skipped: ++m_counts.skipped; break;
    case JobState::Stopped: ++m_counts.stopped; break;
    default: ++m_counts.failed; break;
    }
    m_printer->jobEnded(id, input, output, state, reason, m_estimator->snapshot());
}

void ConvertSession::onRunFinished(const RunSummary &summary)
{
    if (!summary.error.isEmpty() && !summary.stopped && !m_signal) {
        // An error ends the runner's run: the job it was preparing fails,
        // and the rest of the queue goes on in a new run.
        for (int row = 0; row < m_queue->count(); ++row) {
            const quint64 id = m_queue->at(row).id;
            if (id != m_takingUp || m_ended.contains(id) || m_encoding.contains(id))
                continue;
            m_ended.insert(id);
            QString reason = QStringLiteral("the job could not start: ") + summary.error;
            // The placeholder may be there although no encoder started.
            if (!m_queue->at(row).outputPath.isEmpty())
                m_outputs.insert(id, m_queue->at(row).outputPath);
            undoOutput(id, &reason);
            m_estimator->jobFinished(id, JobState::Failed);
            report(id, m_inputOf.value(id), m_outputs.value(id), JobState::Failed, reason);
        }
        for (int row = m_queue->count() - 1; row >= 0; --row)
            if (m_ended.contains(m_queue->at(row).id))
                m_queue->removeAt(row);
        if (m_queue->count() > 0) {
            const QString folder =
                m_options.outputFolder.isEmpty() ? m_queue->at(0).outputFolder : m_options.outputFolder;
            m_runner->start(folder, m_options.plan.settings);
            return;
        }
    }
    finish();
}

void ConvertSession::onProbed(const QString &path, const MediaInfo &info)
{
    const auto it = m_idOfInput.constFind(path);
    if (it == m_idOfInput.cend())
        return;
    const QString start = m_options.startTime.isEmpty() ? QStringLiteral("00:00:00") : m_options.startTime;
    m_estimator->setWork(*it, QueueEstimator::workOf(info, start, m_options.duration));
}

void ConvertSession::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_tick.stop();
    m_probe->clear();
    for (int row = 0; row < m_queue->count(); ++row)
        if (!m_ended.contains(m_queue->at(row).id))
            ++m_counts.notStarted;
    const int code = m_signal ? 128 + m_signal : (m_counts.failed > 0 ? 1 : 0);
    m_printer->queueEnded(m_counts, m_estimator->snapshot(), code);
    emit finished(code);
}
