/*
 * Keeps the conversion queue as a flat table model, one Job per row in m_jobs, shown by item views
 * in four columns. Paths are unique through m_idOfPath, which maps each queued path to the id
 * given when it was inserted. Id-based updates from a run find their row through m_rowOfId. That
 * cache is marked stale whenever an insertion or removal shifts rows, and rowOf rebuilds it on the
 * next look-up. m_revision counts changes to what the jobs are, and each change emits the matching
 * model signal so views redraw.
 */
#include "engine/queue/JobQueue.h"

#include "engine/media/MediaFiles.h"
#include "engine/profiles/TargetSize.h"

#include <algorithm>

JobQueue::JobQueue(QObject *parent) : QAbstractTableModel(parent)
{
    m_headers[FileColumn] = QStringLiteral("File");
    m_headers[StartTimeColumn] = QStringLiteral("Start Time");
    m_headers[DurationColumn] = QStringLiteral("Duration");
    m_headers[StatusColumn] = QStringLiteral("Status");
    // stateText indexes this list by int(JobState), so the order here must follow the enum's
    // order.
    m_stateTexts = {QStringLiteral("Waiting"), QStringLiteral("Converting %1 %"), QStringLiteral("Done"),
                    QStringLiteral("Failed"),  QStringLiteral("Stopped"),         QStringLiteral("Skipped"),
                    QStringLiteral("Unreadable")};
}

void JobQueue::setStateTexts(const QStringList &texts)
{
    // Texts past the known states are ignored, and a shorter list leaves the later defaults in
    // place.
    for (qsizetype i = 0; i < texts.size() && i < m_stateTexts.size(); ++i)
        m_stateTexts[i] = texts.at(i);
    // The guard is needed because on an empty queue index(-1, …) would be invalid; otherwise the
    // whole status column is redrawn at once.
    if (!m_jobs.isEmpty())
        emit dataChanged(index(0, StatusColumn), index(int(m_jobs.size()) - 1, StatusColumn));
}

QString JobQueue::stateText(const Job &job) const
{
    // value() gives an empty string for a state with no text.
    const QString text = m_stateTexts.value(int(job.state));
    // The reached size is added only when the job aimed at a size and the output's size is known,
    // giving for example "Done (…)".
    if (job.state == JobState::Done && job.targetBytes > 0 && job.outputBytes > 0)
        return QStringLiteral("%1 (%2)").arg(text, TargetSize::sizeText(job.outputBytes));
    // Replacing the literal "%1" lets a text without it pass unchanged; a percent of 42 turns
    // "Converting %1 %" into "Converting 42 %".
    return job.state == JobState::Running ? QString(text).replace(QLatin1String("%1"), QString::number(job.progress.percent))
                                          : text;
}

namespace {

QString clock(double seconds)
{
    // Rounds to the nearest second, and hours are not padded: 3725.6 becomes 3726, which reads
    // "1:02:06".
    const qint64 s = qint64(seconds + 0.5);
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// What the file holds, in one line.
QString mediaText(const MediaInfo &m)
{
    // An unreadable file shows the probe's error instead of its properties.
    if (!m.readable)
        return m.error;
    QStringList parts;
    if (m.durationSeconds > 0)
        parts << clock(m.durationSeconds);
    if (m.width > 0 && m.height > 0)
        parts << QStringLiteral("%1×%2").arg(m.width).arg(m.height);
    QStringList codecs;
    if (!m.videoCodec.isEmpty())
        codecs << m.videoCodec;
    if (!m.audioCodec.isEmpty())
        codecs << m.audioCodec;
    if (!codecs.isEmpty())
        parts << codecs.join(QStringLiteral(" / "));
    // Joins only the known parts, for example "0:01:30, 1920×1080, <video> / <audio>"; the result
    // is empty when nothing is known.
    return parts.join(QStringLiteral(", "));
}

} // namespace

int JobQueue::rowCount(const QModelIndex &parent) const
{
    // The table is flat: no row has children.
    return parent.isValid() ? 0 : int(m_jobs.size());
}

int JobQueue::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JobQueue::data(const QModelIndex &index, int role) const
{
    // The row check keeps an index left over from before a removal from reading past the list.
    if (!index.isValid() || index.row() >= m_jobs.size())
        return {};
    const Job &job = m_jobs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case FileColumn:
            return job.inputPath;
        case StartTimeColumn:
            return job.startTime;
        case DurationColumn:
            return job.duration;
        case StatusColumn:
            return stateText(job);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        // For the status column, a failure's reason comes first, then a finished job's notes; any
        // other cell of a probed row shows the media summary.
        if (index.column() == StatusColumn && job.state == JobState::Failed)
            return job.failureReason;
        if (index.column() == StatusColumn && job.state == JobState::Done && !job.notes.isEmpty())
            return job.notes.join(QLatin1Char('\n'));
        if (job.probed)
            return mediaText(job.media);
        return {};
    case JobIdRole:
        return job.id;
    case StateRole:
        return QVariant::fromValue(job.state);
    default:
        return {};
    }
}

QVariant JobQueue::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Other orientations and roles fall back to the base class, which numbers vertical headers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_headers[section];
}

bool JobQueue::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

int JobQueue::addFiles(const QStringList &paths)
{
    // Only the path is set here; insertJobs gives each job its id and drops duplicates and
    // unsupported paths.
    QList<Job> jobs(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        jobs[i].inputPath = paths.at(i);
    return addJobs(std::move(jobs));
}

int JobQueue::insertJobs(int row, QList<Job> jobs)
{
    // One look-up a row: the path's entry is made as it is found new, so
    // a path queued already or coming twice in the list is dropped by it.
    m_idOfPath.reserve(m_idOfPath.size() + jobs.size());
    // kept counts the jobs that stay; survivors are moved down into the front of the same list, in
    // order.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        Job &job = jobs[i];
        // Ids start at 1: a new entry reads 0.
        quint64 &id = m_idOfPath[job.inputPath];
        if (id != 0)
            continue;
        // Rare: lists come from folder walks and dialogs that filter already.
        if (!MediaFiles::isSupported(job.inputPath)) {
            // The entry that operator[] just made is taken out again, so an unsupported path is
            // not counted as queued.
            m_idOfPath.remove(job.inputPath);
            continue;
        }
        // The same id goes into the path map and into the job, tying the two together.
        id = job.id = m_nextId++;
        if (kept != i)
            jobs[kept] = std::move(job);
        ++kept;
    }
    jobs.resize(kept);
    if (jobs.isEmpty())
        return 0;
    // The row is clamped: row 99 on a five-row queue appends at row 5, and a negative row inserts
    // at the top.
    const int first = std::clamp(row, 0, count());
    beginInsertRows({}, first, first + int(jobs.size()) - 1);
    ++m_revision;
    // Appending moves no existing row, so the row index stays valid and only the new rows are
    // entered into it.
    if (first == count()) {
        // Growing to at least twice the capacity keeps repeated small appends from reallocating
        // each time.
        if (m_jobs.capacity() < first + jobs.size())
            m_jobs.reserve(std::max(first + jobs.size(), 2 * m_jobs.capacity()));
        for (Job &job : jobs) {
            if (m_rowsIndexed)
                m_rowOfId.insert(job.id, int(m_jobs.size()));
            m_jobs.append(std::move(job));
        }
    } else {
        // Default jobs make room first, then the new jobs are moved into those rows.
        m_jobs.insert(first, jobs.size(), Job());
        std::move(jobs.begin(), jobs.end(), m_jobs.begin() + first);
        // The rows below moved down.
        m_rowsIndexed = false;
    }
    endInsertRows();
    return int(jobs.size());
}

void JobQueue::reserve(int rows)
{
    // Never shrinks: asking for fewer rows than queued does nothing.
    if (rows <= count())
        return;
    m_jobs.reserve(rows);
    m_idOfPath.reserve(rows);
    if (m_rowsIndexed)
        m_rowOfId.reserve(rows);
}

int JobQueue::rowOf(quint64 id) const
{
    // The index is rebuilt lazily; it is mutable so that const look-ups can rebuild it.
    if (!m_rowsIndexed) {
        m_rowOfId.clear();
        m_rowOfId.reserve(m_jobs.size());
        for (int row = 0; row < m_jobs.size(); ++row)
            m_rowOfId.insert(m_jobs.at(row).id, row);
        m_rowsIndexed = true;
    }
    return m_rowOfId.value(id, -1);
}

int JobQueue::rowOf(const QString &path) const
{
    const auto it = m_idOfPath.constFind(path);
    // The row is found through two steps, path to id and then id to row; an unqueued path gives
    // -1.
    return it == m_idOfPath.cend() ? -1 : rowOf(*it);
}

const Job *JobQueue::find(quint64 id) const
{
    const int row = rowOf(id);
    // The pointer stays valid only until the list next changes.
    return row < 0 ? nullptr : &m_jobs.at(row);
}

Job *JobQueue::findMutable(quint64 id)
{
    const int row = rowOf(id);
    return row < 0 ? nullptr : &m_jobs[row];
}

void JobQueue::removeAt(int row)
{
    if (row < 0 || row >= m_jobs.size())
        return;
    beginRemoveRows({}, row, row);
    // The job is taken out before its keys are erased, because the keys are read from it.
    const Job job = m_jobs.takeAt(row);
    ++m_revision;
    m_idOfPath.remove(job.inputPath);
    m_rowOfId.remove(job.id);
    // The rows below moved up.
    if (row < m_jobs.size())
        m_rowsIndexed = false;
    endRemoveRows();
}

void JobQueue::clear()
{
    // An empty queue sends no reset signal.
    if (m_jobs.isEmpty())
        return;
    beginResetModel();
    m_jobs.clear();
    ++m_revision;
    m_idOfPath.clear();
    m_rowOfId.clear();
    // An empty index is trivially correct, so no rebuild is needed.
    m_rowsIndexed = true;
    endResetModel();
}

bool JobQueue::moveUp(int row)
{
    if (row <= 0 || row >= m_jobs.size())
        return false;
    // The destination row - 1 places the moved row just above its upper neighbour.
    beginMoveRows({}, row, row, {}, row - 1);
    swapRows(row, row - 1);
    endMoveRows();
    return true;
}

bool JobQueue::moveDown(int row)
{
    if (row < 0 || row + 1 >= m_jobs.size())
        return false;
    // Moving the lower neighbour up keeps the model's move rules simple.
    beginMoveRows({}, row + 1, row + 1, {}, row);
    swapRows(row, row + 1);
    endMoveRows();
    return true;
}

// Updating both entries keeps the row index valid without a rebuild.
void JobQueue::swapRows(int a, int b)
{
    ++m_revision;
    m_jobs.swapItemsAt(a, b);
    if (m_rowsIndexed) {
        m_rowOfId.insert(m_jobs.at(a).id, a);
        m_rowOfId.insert(m_jobs.at(b).id, b);
    }
}

void JobQueue::emitRowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void JobQueue::setTrim(int row, const QString &startTime, const QString &duration)
{
    if (row < 0 || row >= m_jobs.size())
        return;
    m_jobs[row].startTime = startTime;
    m_jobs[row].duration = duration;
    ++m_revision;
    emitRowChanged(row);
}

void JobQueue::setTracks(int row, const QString &audio, const QString &subtitles)
{
    if (row < 0 || row >= m_jobs.size())
        return;
    m_jobs[row].audioTracks = audio;
    m_jobs[row].subtitleTracks = subtitles;
    ++m_revision;
    emitRowChanged(row);
}

void JobQueue::setOutputFolder(int row, const QString &folder)
{
    if (row < 0 || row >= m_jobs.size())
        return;
    m_jobs[row].outputFolder = folder;
}

void JobQueue::setState(quint64 id, JobState state, const QString &reason, FailureKind kind)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    Job &job = m_jobs[row];
    job.state = state;
    job.failureReason = reason;
    // A Failed state without a kind becomes Other, and any state other than Failed clears the kind
    // to None.
    job.failureKind = state != JobState::Failed ? FailureKind::None : kind == FailureKind::None ? FailureKind::Other : kind;
    ++m_revision;
    // A job set back to Waiting loses its old progress, so its row restarts from 0 %.
    if (state == JobState::Waiting)
        job.progress = {};
    emitRowChanged(row);
}

void JobQueue::setProgress(quint64 id, const JobProgress &progress)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_jobs[row].progress = progress;
    emitRowChanged(row);
}

void JobQueue::setOutputPath(quint64 id, const QString &path)
{
    if (Job *job = findMutable(id)) {
        job->outputPath = path;
        ++m_revision;
    }
}

void JobQueue::setPartialPath(quint64 id, const QString &path)
{
    if (Job *job = findMutable(id)) {
        job->partialPath = path;
        ++m_revision;
    }
}

void JobQueue::setOutputSize(quint64 id, qint64 bytes, qint64 targetBytes)
{
    if (Job *job = findMutable(id)) {
        job->outputBytes = bytes;
        job->targetBytes = targetBytes;
    }
}

void JobQueue::setNotes(quint64 id, const QStringList &notes)
{
    if (Job *job = findMutable(id))
        job->notes = notes;
}

void JobQueue::beginOutput(quint64 id, const QString &command)
{
    // With a limit of 0 the look-up is skipped and no output is kept.
    Job *job = m_outputLimit > 0 ? findMutable(id) : nullptr;
    if (job)
        job->output = command + QLatin1Char('\n');
}

void JobQueue::appendOutput(quint64 id, const QString &text)
{
    Job *job = m_outputLimit > 0 ? findMutable(id) : nullptr;
    if (!job)
        return;
    job->output += text;
    const qsizetype excess = job->output.size() - m_outputLimit;
    if (excess <= 0)
        return;
    // The command stays first; what goes is whole lines, so the kept part
    // never starts in the middle of one.
    const qsizetype head = job->output.indexOf(QLatin1Char('\n')) + 1;
    // Searching from head + excess - 1 finds a line end such that cutting head..lineEnd drops at
    // least excess characters. For example, with a limit of 10, "cmd\nab\ncd\nef\n" (13
    // characters) has excess 3, head 4 and lineEnd 6; removing 3 characters leaves
    // "cmd\ncd\nef\n".
    const qsizetype lineEnd = head > 0 ? job->output.indexOf(QLatin1Char('\n'), head + excess - 1) : -1;
    // This branch is taken when there is no command line, no later line end, or the cut would
    // leave nothing after the command. In those cases the first excess characters are cut instead,
    // even from the command.
    if (head > 0 && lineEnd >= 0 && lineEnd + 1 < job->output.size())
        job->output.remove(head, lineEnd + 1 - head);
    else
        job->output.remove(0, excess);
}

void JobQueue::setMedia(const QString &path, const MediaInfo &info)
{
    // Probe results arrive by path; a file removed from the queue meanwhile is ignored.
    const int row = rowOf(path);
    if (row < 0)
        return;
    Job &job = m_jobs[row];
    job.media = info;
    job.probed = true;
    // Only a waiting job is marked Unreadable; a running or finished job keeps its state.
    if (!info.readable && job.state == JobState::Waiting) {
        job.state = JobState::Unreadable;
        job.failureReason = info.error;
        ++m_revision;
    }
    emitRowChanged(row);
}

void JobQueue::removeFinished()
{
    // Waiting, Running, Failed and Stopped rows stay in the queue.
    const auto finished = [this](int row) {
        const JobState s = m_jobs.at(row).state;
        return s == JobState::Done || s == JobState::Skipped || s == JobState::Unreadable;
    };
    // A run of finished rows goes in one removal: a long queue that
    // converted is emptied at once, not row by row.
    for (int last = int(m_jobs.size()) - 1; last >= 0; --last) {
        if (!finished(last))
            continue;
        int first = last;
        // Extends the run of finished rows upward to the first row that is not finished.
        while (first > 0 && finished(first - 1))
            --first;
        beginRemoveRows({}, first, last);
    ++m_revision;
        for (int row = first; row <= last; ++row) {
            m_idOfPath.remove(m_jobs.at(row).inputPath);
            m_rowOfId.remove(m_jobs.at(row).id);
        }
        m_jobs.remove(first, last - first + 1);
        // The index goes stale only when rows below the removed run moved up.
        if (first < m_jobs.size())
            m_rowsIndexed = false;
        endRemoveRows();
        // After --last, the scan goes on at first - 1, which is not finished (or is -1), so it is
        // skipped.
        last = first;
    }
}
