#include "engine/running/Runner.h"

#include "engine/chunks/ChunkedConversion.h"
#include "engine/running/EncoderProcess.h"
#include "engine/running/OutputCheck.h"
#include "engine/running/Publication.h"
#include "engine/program/Errors.h"
#include "engine/profiles/EncoderOptions.h"
#include "engine/profiles/JobCommand.h"
#include "engine/queue/JobQueue.h"
#include "engine/running/ProgressTracker.h"
#include "engine/program/SleepInhibitor.h"
#include "engine/program/TextHelpers.h"
#include "engine/profiles/SettingChoices.h"
#include "engine/profiles/TargetSize.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <unistd.h>

struct Runner::Slot
{
    EncoderProcess process;
    OutputCheck check;
    quint64 jobId = 0;
    QString input;
    OutputPlanner::Decision output; // where it is to be published
    QString partial;                // what the encoder writes
    bool checking = false;          // the encoder has ended; its output is being checked
    // The encoder said its output is whole and the check began before it
    // ended; its verdict waits for the encoder's own.
    bool checkingEarly = false;
    std::optional<QString> earlyVerdict;
    bool lengthGuessed = false;     // FFmpeg guessed the input's length
    QTimer watchdog;                // runs out when the encoder has told no progress for a while
    int watchdogLeft = 0;           // milliseconds it had left when the run was paused
    double furthest = -1;           // the time value that counted as progress last
    bool checkPrepared = false;     // the output check's reader was asked to start for this job
    bool stalled = false;
    std::optional<ProgressTracker> tracker;
    QElapsedTimer clock;
    QString errorTail; // the end of the encoder's standard error
    QString errorLine; // an unfinished line of it
    QString shownLine; // the same, for the job's kept output
    QStringList streams, notes; // what the encoder said the output will hold, and its notes
    double cutAt = -1;          // where in the input a copy really starts; -1: where asked
    qint64 pausedMs = 0;
    QStringList logLines; // kept while another job writes to the log
    bool logging = false; // from its command to its encoder's end: only such a job may take the log over
    ChunkedConversion *chunked = nullptr; // a job converted in chunks, in place of the process
    bool busy = false;
};

namespace {

// The encoder's exit statuses for "the input cannot be read or decoded" and
// "the output cannot be written as asked".
constexpr int InputUnreadableStatus = 3;
constexpr int OutputRefusedStatus = 4;

// A trim time "hh:mm:ss" in seconds; 0 when it does not read.
double clockSeconds(const QString &text)
{
    const QStringList parts = TextHelpers::trim(text).split(QLatin1Char(':'));
    if (parts.size() != 3)
        return 0;
    return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
}

// The run's settings with the row's own choice of tracks.
JobSettings rowSettings(const Job &job, JobSettings settings)
{
    if (!job.audioTracks.isEmpty())
        settings.audioTracks = job.audioTracks;
    if (!job.subtitleTracks.isEmpty())
        settings.subtitleTracks = job.subtitleTracks;
    return settings;
}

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

// The encoder's words on a format or setting it refused, led by the
// setting they name and its value in this job where that can be told.
QString refusal(const JobSettings &s, const QString &words)
{
    struct Setting
    {
        const char *name;
        QString value;
        const char *kinds; // how FFmpeg's words name it, "|"-separated
    };
    const Setting settings[] = {
        {"video size", s.videoSize, "picture size|frame size|width|height|dimension"},
        {"frame rate", s.frameRate, "frame rate|framerate|time base"},
        {"sample rate", s.sampleRate, "sample rate|samplerate"},
        {"channels", s.channels, "channel"},
        {"video codec", s.videoCodec, "video encoder|video codec"},
        {"audio codec", s.audioCodec, "audio encoder|audio codec"},
        {"video bit rate", s.videoBitrate, "video bit|video bitrate"},
        {"audio bit rate", s.audioBitrate, "audio bit|audio bitrate"},
    };
    const auto said = [&](const Setting &setting) {
        if (setting.value.isEmpty() || SettingChoices::isAuto(setting.value))
            return false;
        const QRegularExpression token(QStringLiteral("(?<![\\w.])%1(?![\\w.])")
                                           .arg(QRegularExpression::escape(setting.value)),
                                       QRegularExpression::CaseInsensitiveOption);
        return token.match(words).hasMatch();
    };
    const auto named = [&](const Setting &setting) {
        for (const QString &kind : QString::fromLatin1(setting.kinds).split(QLatin1Char('|')))
            if (words.contains(kind, Qt::CaseInsensitive))
                return true;
        return false;
    };
    // A target size refused names itself, and the smallest size that works,
    // before the run or after encoding told; its figures name no setting.
    if (words.startsWith(QLatin1String("a target size of ")) || words.startsWith(QLatin1String("the file came out at ")))
        return words;
    const auto sentence = [&](const Setting &setting, const QString &value) {
        return QStringLiteral("%1 %2 cannot be written in the %3 format: %4")
            .arg(QLatin1String(setting.name), value, s.formatName, words);
    };
    // The value itself in the words says most; then the kind of setting
    // (an "auto" one takes the input's).
    for (const Setting &setting : settings)
        if (said(setting))
            return sentence(setting, setting.value);
    for (const Setting &setting : settings)
        if (named(setting))
            return sentence(setting, said(setting) || !SettingChoices::isAuto(setting.value)
                                         ? setting.value
                                         : QStringLiteral("(the input's)"));
    return QStringLiteral("the %1 format cannot be written with these settings: %2").arg(s.formatName, words);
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
    m_counted.clear();
    m_parked.clear();
    m_workFolders.clear();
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

bool Runner::addToRun(const QList<quint64> &ids)
{
    if (!m_running || m_stopRequested)
        return false;
    for (const quint64 id : ids) {
        const int row = m_queue->rowOf(id);
        if (row < 0 || isBusyWith(id))
            continue;
        const JobState state = m_queue->at(row).state;
        if (state == JobState::Waiting || state == JobState::Running || state == JobState::Unreadable)
            continue;
        // Counted afresh when it ends again.
        if (int *count = counter(m_counted.take(id)))
            --*count;
        m_summary.failures.removeIf([id](const JobFailure &f) { return f.jobId == id; });
        m_queue->setState(id, JobState::Waiting);
        m_taken.remove(id);
        if (!m_only.isEmpty())
            m_only.insert(id);
        m_scanFrom = std::min(m_scanFrom, row);
        ++m_jobCount;
    }
    scheduleServe();
    return true;
}

bool Runner::isBusyWith(quint64 id) const
{
    for (const auto &slot : m_slots)
        if (slot->busy && slot->jobId == id)
            return true;
    return std::any_of(m_parked.begin(), m_parked.end(), [id](const Parked &p) { return p.id == id; });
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
    connect(&s->process, &EncoderProcess::outputLine, this, [this, s](const QString &t) {
        keepOutput(*s, t, true);
        onOutput(*s, t);
    });
    connect(&s->process, &EncoderProcess::errorOutput, this, [this, s](const QString &t) {
        // Kept whether or not the log is on, so a failure can say why.
        s->errorTail = (s->errorTail + t).right(4096);
        readErrorLines(*s, t);
        keepOutput(*s, t, false);
        onOutput(*s, t);
    });
    connect(&s->process, &EncoderProcess::finished, this, [this, s](bool ok) { onFinished(*s, ok); });
    connect(&s->check, &OutputCheck::finished, this, [this, s](const QString &problem) { onChecked(*s, problem); });
    s->watchdog.setSingleShot(true);
    connect(&s->watchdog, &QTimer::timeout, this, [s] {
        // Stopped at once: a held FFmpeg hears no "q".
        s->stalled = true;
        if (s->chunked)
            s->chunked->stop();
        else
            s->process.stop(0);
    });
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
        // A finished output waiting for its name needs no slot, nor does a
        // job passed over.
        if (answered != m_parked.end() &&
            (answered->decision.action == OutputPlanner::Decision::Skip || !answered->partial.isEmpty())) {
            const Parked parked = *answered;
            m_parked.erase(answered);
            if (parked.partial.isEmpty())
                passOver(parked.id, parked.decision.reason);
            else
                settle(parked.id, parked.partial, parked.decision);
            continue;
        }
        const int row = answered == m_parked.end() ? nextRow() : -1;
        if (answered == m_parked.end() && row < 0)
            break;
        if (row >= 0 && m_queue->at(row).state == JobState::Unreadable) {
            const quint64 id = m_queue->at(row).id;
            m_taken.insert(id);
            endJob(id, JobState::Unreadable);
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
                    startJob(Job(*job), parked.decision, *slot);
            } else {
                takeUp(m_queue->at(row), *slot);
            }
        } catch (const ZError &e) {
            m_summary.error = e.message();
        }
    }
    finishRunWhenDone();
}

void Runner::takeUp(const Job job, Slot &slot)
{
    m_taken.insert(job.id);
    emit jobStarted(job.id);
    // Nothing to convert: refused before anything is written.
    const double start = clockSeconds(job.startTime);
    if (job.probed && job.media.durationSeconds > 0 && start >= job.media.durationSeconds) {
        endJob(job.id, JobState::Failed,
               QStringLiteral("the start %1 is past the end of the input (%2 s long)")
                   .arg(TextHelpers::trim(job.startTime), OutputCheck::secondsText(job.media.durationSeconds)));
        return;
    }
    // A size that cannot be met is refused before anything is encoded.
    if (const QString refused = targetRefusal(job); !refused.isEmpty()) {
        endJob(job.id, JobState::Failed, refused, FailureKind::OutputRefused);
        return;
    }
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
    // The row's own choice of tracks goes before the run's.
    const JobSettings settings = rowSettings(job, m_settings);
    const bool inChunks = splits(job, settings);
    // The job's own file, made now: nothing anyone else made is written to.
    // In chunks, the join makes it in the work folder.
    Publication::Partial partial;
    if (!inChunks) {
        partial = Publication::createPartial(output);
        if (partial.path.isEmpty()) {
            endJob(job.id, JobState::Failed, partial.error);
            return;
        }
    }
    // The log shows the command with the name the output will have.
    const QString shown =
        inChunks ? QStringLiteral("Zendrel: %1 -> %2 in chunks of about %3 s")
                       .arg(job.inputPath, output)
                       .arg(m_splitting.chunkSeconds)
                 : JobCommand::build(m_programDir, job.inputPath, output, job.startTime, job.duration, settings).text;
    slot.logging = true;
    logFor(slot, shown);
    m_queue->beginOutput(job.id, shown);

    slot.jobId = job.id;
    slot.input = job.inputPath;
    slot.output = decision;
    slot.partial = partial.path;
    slot.tracker.emplace(job.startTime, job.duration);
    slot.errorTail.clear();
    slot.errorLine.clear();
    slot.shownLine.clear();
    slot.streams.clear();
    slot.notes.clear();
    slot.cutAt = -1;
    slot.lengthGuessed = false;
    slot.stalled = false;
    slot.furthest = -1;
    slot.checkPrepared = false;
    slot.checkingEarly = false;
    slot.earlyVerdict.reset();
    slot.pausedMs = 0;
    if (inChunks) {
        startChunked(job, settings, slot);
    } else {
        JobCommand command =
            JobCommand::build(m_programDir, job.inputPath, partial.path, job.startTime, job.duration, settings);
        command.arguments << QStringLiteral("-inplace");
        // What the probe found spares the encoder program reading the input again.
        if (job.probed && !job.media.knownStreams.isEmpty())
            command.arguments.insert(1, QStringLiteral("--input-streams=") + job.media.knownStreams);
        try {
            slot.process.start(command.arguments);
        } catch (const ZError &) {
            Publication::discard(partial.path);
            throw;
        }
    }
    slot.busy = true;
    slot.clock.start();
    if (m_stallSeconds > 0)
        slot.watchdog.start(m_stallSeconds * 1000);
    m_queue->setPartialPath(job.id, partial.path);
    m_queue->setState(job.id, JobState::Running);
    if (++m_encoding == 1)
        emit busyChanged(true);
    // A job in chunks runs many encoders, none of them for long.
    emit encoderStarted(job.id, slot.chunked ? 0 : slot.process.processId());
}

bool Runner::splits(const Job &job, const JobSettings &settings) const
{
    if (!m_splitting.enabled)
        return false;
    // Chunks are cut from the whole file at its own frame rate.
    if (clockSeconds(job.startTime) > 0 || !TextHelpers::trim(job.duration).isEmpty() ||
        !ChunkPlan::refusal(settings, settings.formatName).isEmpty())
        return false;
    if (m_splitting.minSeconds <= 0)
        return true;
    return job.probed && !job.media.videoCodec.isEmpty() && job.media.durationSeconds >= m_splitting.minSeconds;
}

ChunkPlan Runner::chunkRequest(const Job &job, const QString &folder, const JobSettings &settings,
                               const ChunkSplitting &splitting)
{
    ChunkPlan request;
    request.input = QFileInfo(job.inputPath).absoluteFilePath();
    request.settings = rowSettings(job, settings);
    request.formatKey = splitting.formatKey.isEmpty() ? settings.formatName : splitting.formatKey;
    QString outputFolder = job.outputFolder.isEmpty() ? folder : job.outputFolder;
    if (outputFolder.isEmpty())
        outputFolder = QFileInfo(request.input).absolutePath();
    // The name as wished, not the free one a rename picks: the same job
    // finds the same work folder again whatever stands in the folder.
    request.output = QDir::cleanPath(OutputPlanner::outputPath(outputFolder, request.input, settings.extension));
    request.chunkSeconds = splitting.chunkSeconds;
    return request;
}

void Runner::startChunked(const Job &job, const JobSettings &settings, Slot &slot)
{
    auto *chunked = new ChunkedConversion(this);
    slot.chunked = chunked;
    chunked->setEncoderDir(m_programDir);
    chunked->setParallel(m_splitting.parallel > 0 ? m_splitting.parallel : m_maxParallel);
    chunked->setPublishing(false);
    Slot *s = &slot;
    const quint64 id = job.id;
    connect(chunked, &ChunkedConversion::planned, this, [this, s, id](const ChunkPlan &plan) {
        m_workFolders.insert(id, plan.workFolder);
        const int total = int(plan.pieceNames().size());
        const int reused = total - int(plan.missingPieces().size());
        logFor(*s, QStringLiteral("Zendrel: %1 chunks in %2; %3 of %4 pieces finished before\n")
                       .arg(plan.chunks.size())
                       .arg(plan.workFolder)
                       .arg(reused)
                       .arg(total));
        emit chunksPlanned(id, reused, total);
    });
    connect(chunked, &ChunkedConversion::working, this, [this, s] {
        if (s->watchdog.isActive())
            s->watchdog.start(m_stallSeconds * 1000);
    });
    connect(chunked, &ChunkedConversion::progress, this,
            [this, s](const JobProgress &progress) { onChunkProgress(*s, progress); });
    connect(chunked, &ChunkedConversion::finished, this,
            [this, s](JobState state, const QString &joined, const QString &reason) {
                onChunkedEnded(*s, state, joined, reason);
            });
    chunked->start(chunkRequest(job, m_folder, m_settings, m_splitting));
    if (m_paused)
        chunked->pause();
}

void Runner::onChunkProgress(Slot &slot, const JobProgress &progress)
{
    if (!slot.busy || slot.checking)
        return;
    if (progress.secondsDone > slot.furthest) {
        slot.furthest = progress.secondsDone;
        if (slot.watchdog.isActive())
            slot.watchdog.start(m_stallSeconds * 1000);
    }
    JobProgress shown = progress;
    const double elapsed = (slot.clock.elapsed() - slot.pausedMs) / 1000.0;
    shown.speed = elapsed > 0 ? shown.secondsDone / elapsed : 0;
    shown.endSeconds = qint64(shown.secondsToDo);
    m_queue->setProgress(slot.jobId, shown);
    emit jobProgress(slot.jobId, shown);
}

void Runner::onChunkedEnded(Slot &slot, JobState state, const QString &joined, const QString &reason)
{
    if (!slot.busy || slot.checking)
        return;
    if (state == JobState::Done) {
        slot.partial = joined;
        m_queue->setPartialPath(slot.jobId, joined);
    }
    slot.watchdog.stop();
    if (ChunkedConversion *chunked = std::exchange(slot.chunked, nullptr)) {
        chunked->disconnect(this);
        chunked->deleteLater();
    }
    if (!reason.isEmpty())
        logFor(slot, QStringLiteral("Zendrel: %1\n").arg(reason));
    endLogFor(slot);
    if (slot.stalled) {
        finishSlot(slot, JobState::Failed, QStringLiteral("stalled: no progress for %1 s").arg(m_stallSeconds));
        return;
    }
    if (m_stopRequested || state == JobState::Stopped) {
        finishSlot(slot, JobState::Stopped);
        return;
    }
    if (state != JobState::Done) {
        finishSlot(slot, JobState::Failed, reason);
        return;
    }
    checkOutput(slot, 0);
}

void Runner::checkOutput(Slot &slot, double inputSeconds)
{
    awaitVerdict(slot);
    startCheck(slot, inputSeconds);
}

void Runner::awaitVerdict(Slot &slot)
{
    slot.checking = true;
    m_queue->setNotes(slot.jobId, slot.notes);
}

void Runner::startCheck(Slot &slot, double inputSeconds)
{
    const Job *job = m_queue->find(slot.jobId);
    OutputCheck::Expected expected = job ? expectationFor(*job, inputSeconds, slot.cutAt) : OutputCheck::Expected();
    expected.streams = slot.streams;
    slot.check.setProgram(m_programDir + EncoderOptions::executableName());
    slot.check.start(slot.partial, expected);
}

void Runner::checkEarly(Slot &slot)
{
    if (!slot.busy || slot.checking || slot.checkingEarly || slot.chunked || slot.stalled || m_stopRequested)
        return;
    slot.checkingEarly = true;
    slot.earlyVerdict.reset();
    startCheck(slot, slot.lengthGuessed ? -1 : slot.tracker->inputSeconds());
}

int *Runner::counter(JobState state)
{
    switch (state) {
    case JobState::Done: return &m_summary.converted;
    case JobState::Failed: return &m_summary.failed;
    case JobState::Skipped: return &m_summary.skipped;
    case JobState::Unreadable: return &m_summary.unreadable;
    case JobState::Stopped: return &m_summary.notConverted;
    default: return nullptr;
    }
}

void Runner::record(quint64 id, JobState state, const QString &reason, FailureKind kind)
{
    if (int *count = counter(state))
        ++*count;
    m_counted.insert(id, state);
    if (state == JobState::Failed) {
        const Job *job = m_queue->find(id);
        m_summary.failures.append({id, job ? job->inputPath : QString(), reason, kind});
    }
    m_queue->setPartialPath(id, QString());
    if (state != JobState::Unreadable)
        m_queue->setState(id, state, reason, kind);
}

void Runner::endJob(quint64 id, JobState state, const QString &reason, FailureKind kind)
{
    record(id, state, reason, kind);
    emit jobFinished(id, state);
}

void Runner::passOver(quint64 id, const QString &reason)
{
    endJob(id, JobState::Skipped, reason);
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
    slot.logging = false;
    if (m_logOwner != &slot) {
        m_logWaiting << std::exchange(slot.logLines, {});
        return;
    }
    m_logOwner = nullptr;
    for (const QString &text : std::exchange(m_logWaiting, {}))
        appendLog(text);
    // A job still running takes the log over with what it kept. One whose
    // encoder has ended (its output being checked) would hold it for good,
    // and the lines of every job after it would never be written.
    for (const auto &other : m_slots) {
        if (other->busy && other->logging && other.get() != &slot) {
            m_logOwner = other.get();
            for (const QString &text : std::exchange(other->logLines, {}))
                appendLog(text);
            break;
        }
    }
}

void Runner::onOutput(Slot &slot, const QString &text)
{
    if (!slot.busy)
        return;
    logFor(slot, text);
    // FFmpeg's own words when the input's length is only a guess (raw AAC,
    // MP3 without a header): no length to hold the output to then.
    if (text.contains(QLatin1String("Estimating duration from bitrate")))
        slot.lengthGuessed = true;
    JobProgress progress = slot.tracker->read(text);
    // Under way (FFmpeg has opened the input and told its length, or shows
    // progress): the checker loads FFmpeg's libraries beside the encoder
    // now, not while FFmpeg loads its own nor after the encode, where a
    // short job's check would wait for them.
    if (!slot.checkPrepared && (slot.tracker->inputSeconds() > 0 || slot.tracker->furthestTime() > 0)) {
        slot.checkPrepared = true;
        slot.check.setProgram(m_programDir + EncoderOptions::executableName());
        slot.check.prepare();
    }
    // Only a time value further on is progress; the encoder repeats its
    // last one while FFmpeg makes none.
    if (slot.tracker->furthestTime() > slot.furthest) {
        slot.furthest = slot.tracker->furthestTime();
        if (slot.watchdog.isActive())
            slot.watchdog.start(m_stallSeconds * 1000);
    }
    // Time spent paused is no time spent converting.
    const double elapsed = (slot.clock.elapsed() - slot.pausedMs) / 1000.0;
    progress.speed = elapsed > 0 ? progress.secondsDone / elapsed : 0;
    m_queue->setProgress(slot.jobId, progress);
    emit jobOutput(slot.jobId, text);
    emit jobProgress(slot.jobId, progress);
}

void Runner::keepOutput(Slot &slot, const QString &text, bool wholeLine)
{
    if (!slot.busy)
        return;
    QString lines;
    if (wholeLine) {
        // A line of standard output; the rest at the end may be empty.
        lines = text;
        if (lines.endsWith(QLatin1Char('\r')))
            lines.chop(1);
        if (lines.isEmpty())
            return;
        lines += QLatin1Char('\n');
    } else {
        // Standard error comes in chunks that end anywhere: only whole lines
        // are kept, so a line of standard output never lands inside one.
        slot.shownLine += text;
        const qsizetype end = slot.shownLine.lastIndexOf(QLatin1Char('\n'));
        if (end < 0 && slot.shownLine.size() < 4096)
            return;
        if (end < 0) {
            lines = std::exchange(slot.shownLine, {}) + QLatin1Char('\n');
        } else {
            lines = slot.shownLine.left(end + 1);
            slot.shownLine.remove(0, end + 1);
        }
        // A status line FFmpeg rewrites in place ends in a carriage return.
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    m_queue->appendOutput(slot.jobId, lines);
}

void Runner::flushKeptOutput(Slot &slot)
{
    if (!slot.shownLine.isEmpty())
        m_queue->appendOutput(slot.jobId, std::exchange(slot.shownLine, {}) + QLatin1Char('\n'));
}

void Runner::readErrorLines(Slot &slot, const QString &text)
{
    static const QString stream = QStringLiteral("libm9s: stream: "), note = QStringLiteral("libm9s: note: "),
                         cut = QStringLiteral("libm9s: cut: "), written = QStringLiteral("libm9s: written: ");
    slot.errorLine += text;
    for (qsizetype end; (end = slot.errorLine.indexOf(QLatin1Char('\n'))) >= 0;) {
        const QString line = slot.errorLine.left(end).trimmed();
        slot.errorLine.remove(0, end + 1);
        if (line.startsWith(stream)) {
            slot.streams << line.mid(stream.size());
            // The encoder has read its input's streams and starts FFmpeg
            // now: the time it took for that is no stall.
            if (slot.watchdog.isActive())
                slot.watchdog.start(m_stallSeconds * 1000);
        } else if (line.startsWith(note)) {
            slot.notes << line.mid(note.size());
        } else if (line.startsWith(cut)) {
            slot.cutAt = line.mid(cut.size()).toDouble();
        } else if (line.startsWith(written)) {
            // Checked while the encoder ends; it counts only once it has.
            checkEarly(slot);
        }
    }
    // Ours are short lines; a long one without an end is none of them.
    if (slot.errorLine.size() > 4096)
        slot.errorLine.clear();
}

void Runner::onFinished(Slot &slot, bool succeeded)
{
    if (!slot.busy || slot.checking)
        return;
    slot.watchdog.stop();
    flushKeptOutput(slot);
    endLogFor(slot);
    const bool early = std::exchange(slot.checkingEarly, false);
    if (early && (slot.stalled || m_stopRequested || !succeeded))
        slot.check.cancel();
    if (slot.stalled) {
        finishSlot(slot, JobState::Failed, QStringLiteral("stalled: no progress for %1 s").arg(m_stallSeconds));
        return;
    }
    if (m_stopRequested) {
        finishSlot(slot, JobState::Stopped);
        return;
    }
    if (!succeeded) {
        // The encoder's own verdict decides; a short job is no failed job.
        const bool crashed = slot.process.lastExitCrashed();
        const int status = slot.process.lastExitCode();
        QString reason = failureReason(slot.errorTail);
        if (reason.isEmpty())
            reason = crashed ? QStringLiteral("The encoder crashed.")
                             : QStringLiteral("The encoder ended with status %1.").arg(status);
        FailureKind kind = FailureKind::Other;
        if (!crashed && status == InputUnreadableStatus)
            kind = FailureKind::InputUnreadable;
        else if (!crashed && status == OutputRefusedStatus)
            kind = FailureKind::OutputRefused, reason = refusal(m_settings, reason);
        finishSlot(slot, JobState::Failed, reason, kind);
        return;
    }
    // Finished well by the encoder's word; it counts once the file shows it.
    if (!early) {
        checkOutput(slot, slot.lengthGuessed ? -1 : slot.tracker->inputSeconds());
        return;
    }
    awaitVerdict(slot);
    // A verdict already in is taken from the event loop, as one still to
    // come will be: the next job never starts from inside this one's end.
    if (const std::optional<QString> verdict = std::exchange(slot.earlyVerdict, std::nullopt))
        QTimer::singleShot(0, &slot.check, [this, s = &slot, id = slot.jobId, problem = *verdict] {
            if (s->busy && s->jobId == id)
                onChecked(*s, problem);
        });
}

void Runner::onChecked(Slot &slot, const QString &problem)
{
    if (slot.checkingEarly && !slot.checking) {
        slot.earlyVerdict = problem;
        return;
    }
    if (!slot.checking)
        return;
    slot.checking = false;
    if (m_stopRequested) {
        finishSlot(slot, JobState::Stopped);
        return;
    }
    if (!problem.isEmpty()) {
        finishSlot(slot, JobState::Failed, problem);
        return;
    }
    const quint64 id = slot.jobId;
    const QString partial = slot.partial;
    const OutputPlanner::Decision output = slot.output;
    releaseSlot(slot);
    settle(id, partial, output);
    fillSlots();
}

void Runner::finishSlot(Slot &slot, JobState state, const QString &reason, FailureKind kind)
{
    const quint64 id = slot.jobId;
    // Only what this job made is removed; never the output's name.
    if (state != JobState::Done)
        Publication::discard(slot.partial);
    record(id, state, reason, kind);
    releaseSlot(slot);
    emit jobFinished(id, state);
    fillSlots();
}

void Runner::releaseSlot(Slot &slot)
{
    if (ChunkedConversion *chunked = std::exchange(slot.chunked, nullptr)) {
        chunked->disconnect(this);
        chunked->deleteLater();
    }
    slot.busy = false;
    slot.checking = false;
    slot.tracker.reset();
    slot.errorTail.clear();
    slot.partial.clear();
    if (--m_encoding == 0)
        emit busyChanged(false);
}

void Runner::settle(quint64 id, const QString &partial, OutputPlanner::Decision decision)
{
    // Another program may take the name at any moment: the rename says
    // whether it did, and the answer in force (or the user) says what then.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (decision.action == OutputPlanner::Decision::Skip) {
            Publication::discard(partial);
            endJob(id, JobState::Skipped, decision.reason);
            return;
        }
        if (decision.action == OutputPlanner::Decision::Ask) {
            m_parked.push_back({id, decision.path, partial});
            askNext();
            return;
        }
        QString error;
        switch (Publication::publish(partial, decision.path, decision.replace, &error)) {
        case Publication::Outcome::Published:
            // The chunks have served: the output holds them all.
            if (const QString work = m_workFolders.take(id); !work.isEmpty())
                QDir(work).removeRecursively();
            m_queue->setOutputPath(id, decision.path);
            m_queue->setOutputSize(id, QFileInfo(decision.path).size(),
                                   m_settings.hasVideo ? TargetSize::fromBoxText(m_settings.videoBitrate).value_or(0) : 0);
            endJob(id, JobState::Done);
            return;
        case Publication::Outcome::Failed:
            Publication::discard(partial);
            endJob(id, JobState::Failed, error);
            return;
        case Publication::Outcome::NameTaken:
            decision = m_planner.decideTaken(decision.path);
            break;
        }
    }
    Publication::discard(partial);
    endJob(id, JobState::Failed, QStringLiteral("no free name for the output beside %1").arg(decision.path));
}

OutputCheck::Expected Runner::expectationFor(const Job &job, double inputSeconds, double cutAt) const
{
    using Expected = OutputCheck::Expected;
    Expected e;
    // What the input holds, once its probe has answered; until then any
    // stream written must hold frames.
    if (job.probed) {
        e.video = job.media.videoCodec.isEmpty() ? Expected::NotAsked : Expected::Asked;
        e.audio = job.media.audioCodec.isEmpty() ? Expected::NotAsked : Expected::Asked;
        if (job.media.durationSeconds > 0 && inputSeconds >= 0)
            inputSeconds = job.media.durationSeconds;
    }
    if (!m_settings.hasVideo)
        e.video = Expected::NotAsked;
    // The length: the trim's, up to the end of the input; none when the
    // input's own length was a guess.
    const double start = clockSeconds(job.startTime);
    const double trim = TextHelpers::trim(job.duration).isEmpty() ? -1 : clockSeconds(job.duration);
    // A copy starts on the key frame at or before the start and still ends
    // where the trim does.
    const double from = cutAt >= 0 && cutAt <= start ? cutAt : start;
    if (inputSeconds > 0)
        e.seconds = std::max(0.0, (trim >= 0 ? std::min(start + trim, inputSeconds) : inputSeconds) - from);
    if (start > 0 && (inputSeconds == 0 || start >= inputSeconds))
        e.whyEmpty = QStringLiteral("the start is past the end of the input");
    if (m_settings.hasVideo)
        e.maxBytes = TargetSize::fromBoxText(m_settings.videoBitrate).value_or(0);
    return e;
}

QString Runner::targetRefusal(const Job &job) const
{
    const std::optional<qint64> bytes = m_settings.hasVideo ? TargetSize::fromBoxText(m_settings.videoBitrate) : std::nullopt;
    if (!bytes || !job.probed || job.media.durationSeconds <= 0 || job.media.videoCodec.isEmpty())
        return {};
    // The length after the trim, the picture as it will be and the sound
    // as the encoder will make it.
    TargetSize::Facts facts;
    const double start = clockSeconds(job.startTime);
    const double trim = TextHelpers::trim(job.duration).isEmpty() ? -1 : clockSeconds(job.duration);
    facts.seconds = job.media.durationSeconds - start;
    if (trim >= 0)
        facts.seconds = std::min(facts.seconds, trim);
    facts.width = job.media.width;
    facts.height = job.media.height;
    static const QRegularExpression frameSize(QStringLiteral("\\A(\\d+)x(\\d+)\\z"));
    if (const auto m = frameSize.match(m_settings.videoSize); m.hasMatch()) {
        facts.width = m.captured(1).toInt();
        facts.height = m.captured(2).toInt();
    }
    facts.frameRate = job.media.frameRate;
    if (!SettingChoices::isAuto(m_settings.frameRate) && !m_settings.frameRate.isEmpty()) {
        const QStringList parts = m_settings.frameRate.split(QLatin1Char('/'));
        const double rate = parts.size() == 2 && parts[1].toDouble() > 0 ? parts[0].toDouble() / parts[1].toDouble()
                                                                         : parts[0].toDouble();
        if (rate > 0)
            facts.frameRate = rate;
    }
    facts.audio = !job.media.audioCodec.isEmpty();
    facts.audioBitsPerSecond = TargetSize::audioRate(m_settings.audioBitrate, m_settings.audioCodec);
    return TargetSize::refusal(*bytes, facts);
}

void Runner::finishRunWhenDone()
{
    if (!m_running || m_encoding > 0)
        return;
    // Stopped or failed: nothing more is taken up and no question waits;
    // a finished output still waiting for its name is not published.
    if (m_stopRequested || !m_summary.error.isEmpty()) {
        const std::deque<Parked> parked = std::exchange(m_parked, {});
        m_askedId = 0;
        for (const Parked &p : parked) {
            if (!p.partial.isEmpty()) {
                Publication::discard(p.partial);
                endJob(p.id, JobState::Stopped);
            }
        }
        finishRun();
        return;
    }
    if (m_parked.empty() && nextRow() < 0)
        finishRun();
}

void Runner::finishRun()
{
    // What the run was to convert and did not reach.
    for (int row = 0; row < m_queue->count(); ++row) {
        const Job &job = m_queue->at(row);
        if (job.state == JobState::Waiting && inRun(job))
            ++m_summary.notConverted;
    }
    m_running = false;
    m_planner.endRun();
    m_inhibitor->release();
    m_summary.stopped = m_stopRequested;
    m_stopRequested = false;
    QStringList formats;
    for (const JobFailure &f : std::as_const(m_summary.failures))
        if (f.kind == FailureKind::InputUnreadable)
            formats << fileExtension(f.inputPath);
    m_summary.failedFormats = formats.join(QLatin1Char(','));
    emit runFinished(m_summary);
}

void Runner::pause()
{
    if (!m_running || m_paused)
        return;
    m_paused = true;
    m_pauseClock.start();
    for (const auto &slot : m_slots) {
        if (slot->busy) {
            if (slot->chunked)
                slot->chunked->pause();
            slot->process.pause();
            // Time paused is no time without progress.
            if (slot->watchdog.isActive()) {
                slot->watchdogLeft = slot->watchdog.remainingTime();
                slot->watchdog.stop();
            }
        }
    }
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
            if (slot->chunked)
                slot->chunked->resume();
            slot->process.resume();
            if (slot->watchdogLeft > 0)
                slot->watchdog.start(std::exchange(slot->watchdogLeft, 0));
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
    for (const auto &slot : m_slots) {
        if (!slot->busy)
            continue;
        if (slot->checking) {
            slot->check.cancel();
            finishSlot(*slot, JobState::Stopped);
        } else if (slot->chunked) {
            slot->chunked->stop();
        } else {
            slot->process.stop();
        }
    }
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
        slot->check.disconnect(this);
        if (slot->busy) {
            // Its encoders end with it; finished chunks stay for a later run.
            delete std::exchange(slot->chunked, nullptr);
            slot->process.stopNow();
            slot->check.cancel();
            Publication::discard(slot->partial);
            slot->busy = false;
            endLogFor(*slot);
        }
    }
    m_slots.clear();
    m_logOwner = nullptr;
    m_logWaiting.clear();
    for (const Parked &p : m_parked)
        Publication::discard(p.partial);
    m_parked.clear();
    m_askedId = 0;
    m_encoding = 0;
    m_running = false;
    m_planner.endRun();
}
