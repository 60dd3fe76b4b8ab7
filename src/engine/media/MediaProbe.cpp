#include "engine/media/MediaProbe.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <sched.h>
#include <sys/resource.h>

namespace {

// Paths handed to one process ahead of its answers, so that it never waits
// for a busy event loop between two files. A file that hangs it holds up
// the others only until the time limit, when they go to a new process.
constexpr std::size_t RequestsAhead = 4;
// Loading FFmpeg's libraries on a loaded machine takes its time; a
// process that has not loaded them after this long cannot probe.
constexpr int StartLimitMs = 30000;
constexpr qsizetype ErrorTailLimit = 4096;

// "30000/1001" -> 29.97; "0/0" and anything unreadable -> 0.
double rationalValue(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return text.toDouble();
    bool numOk = false, denOk = false;
    const double num = text.left(slash).toDouble(&numOk);
    const double den = text.mid(slash + 1).toDouble(&denOk);
    return numOk && denOk && den != 0 ? num / den : 0;
}

// Numbers come as strings ("1.000000"), as ffprobe writes them, and "N/A"
// when unknown.
double numberValue(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    return ok ? d : 0;
}

QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (const QByteArray line = it->trimmed(); !line.isEmpty())
            return QString::fromUtf8(line);
    return {};
}

MediaInfo unreadable(const QString &error)
{
    MediaInfo info;
    info.error = error;
    return info;
}

} // namespace

MediaProbe::MediaProbe(const QString &program, QObject *parent) : QObject(parent), m_program(program)
{
    qRegisterMetaType<MediaInfo>();
}

MediaProbe::~MediaProbe()
{
    // Deleting a running QProcess waits for it; instead the processes are
    // killed and left to end on their own and delete themselves.
    for (const auto &worker : m_workers) {
        QProcess *process = worker->process;
        process->disconnect(this);
        process->setParent(nullptr);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
        } else {
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->kill();
        }
    }
}

void MediaProbe::setMaxRunning(int count)
{
    m_maxRunning = std::max(1, count);
    scheduleStart();
}

QList<qint64> MediaProbe::processIds() const
{
    QList<qint64> ids;
    for (const auto &worker : m_workers)
        if (worker->process->processId() > 0)
            ids << worker->process->processId();
    return ids;
}

void MediaProbe::probe(const QString &path)
{
    // One look-up in the long list: a restored queue asks for every row.
    if (m_inFlight.contains(path))
        return;
    const qsizetype waiting = m_pendingPaths.size();
    m_pendingPaths.insert(path);
    if (m_pendingPaths.size() == waiting)
        return;
    m_pending.push_back(path);
    scheduleStart();
}

void MediaProbe::cancel(const QString &path)
{
    if (m_pendingPaths.remove(path))
        m_pending.erase(std::find(m_pending.begin(), m_pending.end(), path));
    Worker *worker = m_inFlight.take(path);
    if (!worker)
        return;
    for (Request &request : worker->inFlight) {
        if (request.path == path && !request.cancelled) {
            request.cancelled = true;
            // The file being read now may be the one that hangs.
            if (&request == &worker->inFlight.front())
                end(worker);
            return;
        }
    }
}

void MediaProbe::clear()
{
    m_pending.clear();
    m_pendingPaths.clear();
    m_inFlight.clear();
    for (const auto &worker : m_workers) {
        if (worker->inFlight.empty())
            continue;
        for (Request &request : worker->inFlight)
            request.cancelled = true;
        end(worker.get());
    }
}

void MediaProbe::endAll()
{
    clear();
    for (const auto &worker : m_workers)
        end(worker.get());
}

// Work starts from the event loop, never inside probe(), so a caller
// queueing many paths in a loop is not slowed by process starts and never
// sees a result from inside its own call.
void MediaProbe::scheduleStart()
{
    if (m_startScheduled)
        return;
    m_startScheduled = true;
    QMetaObject::invokeMethod(this, &MediaProbe::startWaiting, Qt::QueuedConnection);
}

void MediaProbe::startWaiting()
{
    m_startScheduled = false;
    while (!m_pending.empty()) {
        // The least busy process, or a new one while every process has work.
        Worker *target = nullptr;
        for (const auto &worker : m_workers) {
            if (worker->ending || worker->inFlight.size() >= RequestsAhead)
                continue;
            if (!target || worker->inFlight.size() < target->inFlight.size())
                target = worker.get();
        }
        if ((!target || !target->inFlight.empty()) && runningCount() < m_maxRunning)
            target = startWorker();
        if (!target)
            return;
        const QString path = m_pending.front();
        m_pending.pop_front();
        m_pendingPaths.remove(path);
        send(target, path);
    }
}

MediaProbe::Worker *MediaProbe::startWorker()
{
    m_workers.push_back(std::make_unique<Worker>());
    Worker *worker = m_workers.back().get();
    auto *process = new QProcess(this);
    worker->process = process;
    process->setProgram(m_program);
    process->setArguments({QStringLiteral("--probe")});
    if (m_idlePriority) {
        process->setChildProcessModifier([] {
            const sched_param none = {};
            ::sched_setscheduler(0, SCHED_IDLE, &none);
            ::setpriority(PRIO_PROCESS, 0, 19);
        });
    }
    connect(process, &QProcess::readyReadStandardOutput, this, [this, worker] { readAnswers(worker); });
    connect(process, &QProcess::readyReadStandardError, this, [worker] {
        worker->errorTail += worker->process->readAllStandardError();
        if (worker->errorTail.size() > ErrorTailLimit)
            worker->errorTail.remove(0, worker->errorTail.size() - ErrorTailLimit);
    });
    connect(process, &QProcess::finished, this,
            [this, worker](int exitCode, QProcess::ExitStatus status) { workerEnded(worker, exitCode, status); });
    // Queued: a failed start is told from inside start(), where nothing may
    // be reported yet.
    connect(
        process, &QProcess::errorOccurred, this,
        [this, worker](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            const auto it = std::find_if(m_workers.begin(), m_workers.end(),
                                         [worker](const auto &w) { return w.get() == worker; });
            if (it == m_workers.end())
                return;
            const std::unique_ptr<Worker> failed = std::move(*it);
            m_workers.erase(it);
            failed->process->disconnect(this);
            failed->process->deleteLater();
            if (!failed->ending)
                giveUp(failed.get(), QStringLiteral("The media probe %1 could not be started: %2")
                                         .arg(m_program, failed->process->errorString()));
        },
        Qt::QueuedConnection);

    worker->timeLimit = new QTimer(process);
    worker->timeLimit->setSingleShot(true);
    connect(worker->timeLimit, &QTimer::timeout, this, [this, worker] { timedOut(worker); });
    worker->idleEnd = new QTimer(process);
    worker->idleEnd->setSingleShot(true);
    connect(worker->idleEnd, &QTimer::timeout, this, [worker] {
        if (!worker->inFlight.empty())
            return;
        // The end of its input ends the program.
        worker->ending = true;
        worker->process->closeWriteChannel();
    });

    process->start();
    // A failed start is reported from the event loop; meanwhile the worker
    // takes paths as if it had started, and gives them up with its report.
    return worker;
}

void MediaProbe::send(Worker *worker, const QString &path)
{
    worker->inFlight.push_back({path});
    m_inFlight.insert(path, worker);
    // Absolute: the process keeps the folder it started in. Paths hold no
    // NUL, so it ends a request whatever the name holds.
    if (worker->process->state() != QProcess::NotRunning)
        worker->process->write("probe\t" + QFile::encodeName(QFileInfo(path).absoluteFilePath()) + '\0');
    if (worker->inFlight.size() == 1)
        restartTimers(worker);
}

void MediaProbe::restartTimers(Worker *worker)
{
    if (worker->inFlight.empty()) {
        worker->timeLimit->stop();
        worker->idleEnd->start(m_idleLifetimeMs);
    } else {
        worker->idleEnd->stop();
        worker->timeLimit->start(worker->ready ? m_timeoutMs : std::max(m_timeoutMs, StartLimitMs));
    }
}

void MediaProbe::readAnswers(Worker *worker)
{
    const QByteArray received = worker->process->readAllStandardOutput();
    if (worker->ending)
        return;
    worker->output += received;
    qsizetype from = 0;
    // A receiver of probed() may clear or cancel: each line looks again.
    while (!worker->ending) {
        const qsizetype end = worker->output.indexOf('\n', from);
        if (end < 0)
            break;
        const QByteArray line = worker->output.mid(from, end - from);
        from = end + 1;
        if (!worker->ready) {
            if (!line.startsWith("{\"ready\":")) {
                giveUp(worker, QStringLiteral("%1 cannot read media files: it answered \"%2\"")
                                           .arg(m_program, QString::fromUtf8(line.left(200))));
                this->end(worker);
                break;
            }
            worker->ready = true;
            restartTimers(worker);
            continue;
        }
        if (worker->inFlight.empty()) {
            // An answer nobody asked for: the process is not to be trusted.
            this->end(worker);
            break;
        }
        const Request request = worker->inFlight.front();
        worker->inFlight.pop_front();
        restartTimers(worker);
        if (request.cancelled)
            continue;
        m_inFlight.remove(request.path);
        emit probed(request.path, infoFromJson(line, request.path));
    }
    worker->output.remove(0, from);
    scheduleStart();
}

void MediaProbe::timedOut(Worker *worker)
{
    if (worker->inFlight.empty())
        return;
    if (!worker->ready) {
        giveUp(worker, QStringLiteral("The media probe %1 did not start within %2 s.")
                                   .arg(m_program)
                                   .arg(std::max(m_timeoutMs, StartLimitMs) / 1000.0));
        end(worker);
        return;
    }
    const Request request = worker->inFlight.front();
    worker->inFlight.pop_front();
    end(worker);
    if (request.cancelled)
        return;
    m_inFlight.remove(request.path);
    emit probed(request.path,
           unreadable(QStringLiteral("No answer within %1 s while reading the file.").arg(m_timeoutMs / 1000.0)));
}

void MediaProbe::end(Worker *worker)
{
    worker->ending = true;
    worker->timeLimit->stop();
    worker->idleEnd->stop();
    if (worker->process->state() != QProcess::NotRunning)
        worker->process->kill();
}

void MediaProbe::workerEnded(Worker *worker, int exitCode, QProcess::ExitStatus status)
{
    readAnswers(worker);
    const auto it = std::find_if(m_workers.begin(), m_workers.end(),
                                 [worker](const auto &w) { return w.get() == worker; });
    if (it == m_workers.end())
        return;
    const std::unique_ptr<Worker> ended = std::move(*it);
    m_workers.erase(it);
    ended->timeLimit->stop();
    ended->idleEnd->stop();
    ended->process->disconnect(this);
    ended->process->deleteLater();

    if (!ended->ending && !ended->ready) {
        QString why = lastLine(ended->errorTail);
        if (why.isEmpty())
            why = status == QProcess::CrashExit
                      ? QStringLiteral("it crashed (%1)").arg(QString::fromLocal8Bit(::strsignal(exitCode)))
                      : QStringLiteral("it ended with exit code %1").arg(exitCode);
        giveUp(ended.get(), QStringLiteral("%1 cannot read media files: %2").arg(m_program, why));
        return;
    }
    // A process that ends by itself in the middle of a file was ended by it;
    // the files sent after it were never begun.
    Request blamed;
    if (!ended->ending && !ended->inFlight.empty()) {
        blamed = ended->inFlight.front();
        ended->inFlight.pop_front();
    }
    for (auto r = ended->inFlight.rbegin(); r != ended->inFlight.rend(); ++r) {
        if (r->cancelled)
            continue;
        m_inFlight.remove(r->path);
        m_pending.push_front(r->path);
        m_pendingPaths.insert(r->path);
    }
    if (!blamed.path.isEmpty() && !blamed.cancelled) {
        m_inFlight.remove(blamed.path);
        emit probed(blamed.path, unreadable(status == QProcess::CrashExit
                                           ? QStringLiteral("Reading the file crashed the media probe (%1).")
                                                 .arg(QString::fromLocal8Bit(::strsignal(exitCode)))
                                           : QStringLiteral("The media probe ended (exit code %1) while reading "
                                                            "the file.")
                                                 .arg(exitCode)));
    }
    scheduleStart();
}

void MediaProbe::giveUp(Worker *worker, const QString &reason)
{
    const auto drop = [this](Worker *w) {
        for (const Request &request : w->inFlight)
            if (!request.cancelled)
                m_inFlight.remove(request.path);
        w->inFlight.clear();
    };
    drop(worker);
    // Processes of the same program that have not loaded the libraries yet
    // would only fail the same way.
    for (const auto &other : m_workers) {
        if (!other->ready && other.get() != worker) {
            drop(other.get());
            end(other.get());
        }
    }
    m_pending.clear();
    m_pendingPaths.clear();
    emit unavailable(reason);
}

namespace {

// The streams of a file that holds one video and one audio track at most
// and nothing else, as the encoder program takes them; empty for any other
// file, or when the probe did not say enough to tell. The file's size and
// time of last change tell the encoder program whether it is still the
// file that was read.
QString knownStreams(const QJsonArray &streams, const QJsonObject &format, const QString &path)
{
    const QJsonValue chapters = format.value(QLatin1String("nb_chapters"));
    bool sized = false;
    const qint64 bytes = format.value(QLatin1String("size")).toString().toLongLong(&sized);
    const QFileInfo file(path);
    if (!chapters.isDouble() || chapters.toInt() != 0 || !sized || file.size() != bytes)
        return {};
    static const QRegularExpression plainLanguage(QStringLiteral("^[A-Za-z0-9-]{1,16}$"));
    QString words = QString::number(bytes) + QLatin1Char('@') +
                    QString::number(file.lastModified().toMSecsSinceEpoch());
    bool video = false, audio = false;
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        const bool picture = stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() == 1;
        if (type == QLatin1String("video") && !video && !picture) {
            // HDR video is tone-mapped or kept from what only the file tells.
            const QString transfer = stream.value(QLatin1String("color_transfer")).toString();
            if (transfer.isEmpty() || transfer == QLatin1String("smpte2084") || transfer == QLatin1String("arib-std-b67"))
                return {};
            video = true;
        } else if (type == QLatin1String("audio") && !audio) {
            audio = true;
        } else {
            return {};
        }
        words += QLatin1Char(',') + type;
        QString language = stream.value(QLatin1String("tags")).toObject().value(QLatin1String("language")).toString();
        if (language == QLatin1String("und"))
            language.clear();
        if (!language.isEmpty() && !plainLanguage.match(language).hasMatch())
            return {};
        if (!language.isEmpty())
            words += QLatin1Char(':') + language;
    }
    return words;
}

} // namespace

MediaInfo MediaProbe::infoFromJson(const QByteArray &json, const QString &path)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        return unreadable(QStringLiteral("The media probe's answer cannot be read: %1").arg(parseError.errorString()));
    const QJsonObject root = doc.object();
    if (const QJsonValue error = root.value(QLatin1String("error")); error.isObject()) {
        // Said as FFmpeg's tools say it: the file, then what is wrong.
        const QString text = error.toObject().value(QLatin1String("string")).toString();
        return unreadable(path.isEmpty() ? text : path + QStringLiteral(": ") + text);
    }
    const QJsonObject format = root.value(QLatin1String("format")).toObject();

    MediaInfo info;
    info.formatName = format.value(QLatin1String("format_name")).toString();
    info.durationSeconds = std::max(0.0, numberValue(format.value(QLatin1String("duration"))));

    bool hasVideo = false, hasAudio = false;
    int numbers[2] = {};
    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        if (type == QLatin1String("audio") || type == QLatin1String("subtitle")) {
            const QJsonObject tags = stream.value(QLatin1String("tags")).toObject();
            MediaTrack track;
            track.kind = type == QLatin1String("audio") ? MediaTrack::Audio : MediaTrack::Subtitle;
            track.number = ++numbers[track.kind];
            track.language = tags.value(QLatin1String("language")).toString();
            if (track.language == QLatin1String("und"))
                track.language.clear();
            track.title = tags.value(QLatin1String("title")).toString();
            track.codec = stream.value(QLatin1String("codec_name")).toString();
            track.channels = stream.value(QLatin1String("channels")).toInt();
            info.tracks.append(track);
        }
        if (type == QLatin1String("video") && !hasVideo) {
            // Cover art in a music file is a still picture, not a video.
            const QJsonObject disposition = stream.value(QLatin1String("disposition")).toObject();
            if (disposition.value(QLatin1String("attached_pic")).toInt() == 1)
                continue;
            hasVideo = true;
            info.videoCodec = stream.value(QLatin1String("codec_name")).toString();
            info.width = stream.value(QLatin1String("width")).toInt();
            info.height = stream.value(QLatin1String("height")).toInt();
            info.frameRate = rationalValue(stream.value(QLatin1String("avg_frame_rate")).toString());
            if (info.frameRate <= 0)
                info.frameRate = rationalValue(stream.value(QLatin1String("r_frame_rate")).toString());
        } else if (type == QLatin1String("audio") && !hasAudio) {
            hasAudio = true;
            info.audioCodec = stream.value(QLatin1String("codec_name")).toString();
        }
    }
    info.audioOnly = hasAudio && !hasVideo;
    info.readable = hasAudio || hasVideo;
    if (!info.readable)
        info.error = QStringLiteral("No audio or video stream found.");
    info.knownStreams = knownStreams(streams, format, path);
    return info;
}
