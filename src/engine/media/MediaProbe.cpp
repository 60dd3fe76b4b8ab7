#include "engine/media/MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <sched.h>
#include <sys/resource.h>

namespace {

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

// ffprobe writes numbers as strings ("1.000000") and "N/A" when unknown.
double numberValue(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    return ok ? d : 0;
}

// The last non-empty line ffprobe wrote to stderr, without the "file:" we
// put in front of the path.
QString lastErrorLine(const QByteArray &stderrText)
{
    const QList<QByteArray> lines = stderrText.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString line = QString::fromUtf8(it->trimmed());
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("file:")))
            line.remove(0, 5);
        return line;
    }
    return {};
}

MediaInfo unreadable(const QString &error)
{
    MediaInfo info;
    info.error = error;
    return info;
}

} // namespace

MediaProbe::MediaProbe(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<MediaInfo>();
}

MediaProbe::~MediaProbe()
{
    // Deleting a running QProcess waits for it; instead the killed processes
    // are left to end on their own and delete themselves.
    for (const auto &job : m_running) {
        QProcess *process = job->process;
        job->timeLimit->stop();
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

void MediaProbe::probe(const QString &path)
{
    if (m_pendingPaths.contains(path) || liveJob(path))
        return;
    m_pending.push_back(path);
    m_pendingPaths.insert(path);
    scheduleStart();
}

void MediaProbe::cancel(const QString &path)
{
    if (m_pendingPaths.remove(path))
        m_pending.erase(std::find(m_pending.begin(), m_pending.end(), path));
    if (Job *job = liveJob(path)) {
        job->cancelled = true;
        job->process->kill();
    }
}

void MediaProbe::clear()
{
    m_pending.clear();
    m_pendingPaths.clear();
    for (const auto &job : m_running) {
        if (!job->cancelled) {
            job->cancelled = true;
            job->process->kill();
        }
    }
}

// Processes start from the event loop, never inside probe(), so a caller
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
    // Conditions are read anew each round: a failed start reports at once
    // and the receiver may queue or clear paths meanwhile.
    while (runningCount() < m_maxRunning && !m_pending.empty()) {
        const QString path = m_pending.front();
        m_pending.pop_front();
        m_pendingPaths.remove(path);
        start(path);
    }
}

void MediaProbe::start(const QString &path)
{
    auto *process = new QProcess(this);
    m_running.push_back(std::make_unique<Job>(Job{path, process}));
    Job *job = m_running.back().get();

    // "file:" keeps a leading "-" from reading as an option and a colon in
    // the name from reading as a protocol.
    process->setProgram(m_program);
    process->setArguments({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                           QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
                           QStringLiteral("file:") + path});
    process->setStandardInputFile(QProcess::nullDevice());
    if (m_idlePriority) {
        process->setChildProcessModifier([] {
            const sched_param none = {};
            ::sched_setscheduler(0, SCHED_IDLE, &none);
            ::setpriority(PRIO_PROCESS, 0, 19);
        });
    }
    connect(process, &QProcess::finished, this,
            [this, job](int exitCode, QProcess::ExitStatus status) { processEnded(job, exitCode, status); });
    connect(process, &QProcess::errorOccurred, this, [this, job](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processFailedToStart(job);
    });

    job->timeLimit = new QTimer(process);
    job->timeLimit->setSingleShot(true);
    connect(job->timeLimit, &QTimer::timeout, this, [job] {
        job->timedOut = true;
        job->process->kill();
    });
    job->timeLimit->start(m_timeoutMs);

    process->start(QIODevice::ReadOnly);
}

void MediaProbe::processEnded(Job *job, int exitCode, QProcess::ExitStatus status)
{
    QProcess *process = job->process;
    const QByteArray out = process->readAllStandardOutput();
    const QByteArray err = process->readAllStandardError();
    if (job->timedOut) {
        finish(job, unreadable(QStringLiteral("ffprobe gave no answer within %1 s.").arg(m_timeoutMs / 1000.0)));
    } else if (status == QProcess::CrashExit) {
        finish(job, unreadable(QStringLiteral("ffprobe crashed while reading the file.")));
    } else if (exitCode != 0) {
        const QString line = lastErrorLine(err);
        finish(job, unreadable(line.isEmpty() ? QStringLiteral("ffprobe ended with exit code %1.").arg(exitCode) : line));
    } else {
        finish(job, infoFromJson(out));
    }
}

void MediaProbe::processFailedToStart(Job *job)
{
    finish(job, unreadable(QStringLiteral("ffprobe could not be started (%1): %2")
                               .arg(m_program, job->process->errorString())));
}

void MediaProbe::finish(Job *job, const MediaInfo &info)
{
    const auto it = std::find_if(m_running.begin(), m_running.end(),
                                 [job](const auto &j) { return j.get() == job; });
    if (it == m_running.end())
        return;
    const std::unique_ptr<Job> ended = std::move(*it);
    m_running.erase(it);
    // Later, not now: we may be inside one of the process's own signals.
    ended->timeLimit->stop();
    ended->process->disconnect(this);
    ended->process->deleteLater();
    scheduleStart();
    if (!ended->cancelled)
        emit probed(ended->path, info);
}

MediaProbe::Job *MediaProbe::liveJob(const QString &path) const
{
    for (const auto &job : m_running)
        if (!job->cancelled && job->path == path)
            return job.get();
    return nullptr;
}

MediaInfo MediaProbe::infoFromJson(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        return unreadable(QStringLiteral("ffprobe's answer cannot be read: %1").arg(parseError.errorString()));
    const QJsonObject root = doc.object();
    const QJsonObject format = root.value(QLatin1String("format")).toObject();

    MediaInfo info;
    info.formatName = format.value(QLatin1String("format_name")).toString();
    info.durationSeconds = std::max(0.0, numberValue(format.value(QLatin1String("duration"))));

    bool hasVideo = false, hasAudio = false;
    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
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
    return info;
}
