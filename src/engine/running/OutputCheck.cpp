#include "engine/running/OutputCheck.h"

#include "engine/profiles/TargetSize.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The first seconds the reader decodes: enough to find frames of every
// stream, quick even for a long film. Past them it reads the whole file
// only when they could not tell.
constexpr double WindowSeconds = 10;

double numberValue(const QJsonValue &value)
{
    bool ok = false;
    const double d = value.isDouble() ? value.toDouble() : value.toString().toDouble(&ok);
    return value.isDouble() || ok ? d : 0;
}

// The reader's last error line, without the "libm9s: error: " before it.
QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    QString line = QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
    if (line.startsWith(QLatin1String("libm9s: error: ")))
        line.remove(0, 15);
    return line;
}

} // namespace

struct OutputCheck::Reading
{
    struct Track
    {
        int index = 0;
        QString kind; // as the encoder names streams: "video track", "audio track", "cover picture", ...
        qint64 frames = 0;
        qint64 packets = 0; // of the whole file, when it was read whole
    };
    std::vector<Track> tracks; // in the file's order
    double seconds = 0;

    qint64 frames(const QString &kind, bool *has = nullptr) const
    {
        qint64 n = 0;
        for (const Track &t : tracks) {
            if (t.kind != kind)
                continue;
            n += t.frames;
            if (has)
                *has = true;
        }
        return n;
    }
};

namespace {

const QString VideoTrack = QStringLiteral("video track"), AudioTrack = QStringLiteral("audio track");

// The kind of stream a name such as "audio track 2 (fra)" or "cover picture" is.
QString kindOf(const QString &name)
{
    for (const char *kind : {"video track", "audio track", "subtitle track", "cover picture", "attachment"})
        if (name.startsWith(QLatin1String(kind)))
            return QLatin1String(kind);
    return {};
}

} // namespace

OutputCheck::OutputCheck(QObject *parent) : QObject(parent)
{
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        // Killed: a reader stuck on the file would hold up the next check.
        endProcess();
        conclude(QStringLiteral("the output could not be checked: reading it showed no progress for %1 s")
                     .arg(secondsText(m_timeoutMs / 1000.0)));
    });
    m_idleEnd.setSingleShot(true);
    connect(&m_idleEnd, &QTimer::timeout, this, [this] {
        if (!m_process || m_checking)
            return;
        // The end of its input ends the program; it is let go at once, so a
        // check starting meanwhile starts a process of its own.
        QProcess *process = std::exchange(m_process, nullptr);
        m_ready = false;
        process->disconnect(this);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->closeWriteChannel();
    });
}

OutputCheck::~OutputCheck()
{
    endProcess();
}

QString OutputCheck::secondsText(double seconds)
{
    QString text = QString::number(seconds, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

qint64 OutputCheck::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void OutputCheck::start(const QString &path, const Expected &expected)
{
    if (m_checking && m_sent)
        endProcess(); // busy with the file before: its answer would be taken for this one's
    m_path = path;
    m_expected = expected;
    m_checking = true;
    m_sent = false;
    m_idleEnd.stop();
    m_stall.start(m_timeoutMs);
    if (useProcess() && m_ready)
        sendRequest();
}

void OutputCheck::prepare()
{
    if (m_checking)
        return;
    useProcess();
    m_idleEnd.start(m_idleLifetimeMs);
}

bool OutputCheck::useProcess()
{
    if (m_process && m_processProgram != m_program)
        endProcess();
    if (m_process)
        return true;
    startProcess();
    return false;
}

void OutputCheck::cancel()
{
    if (!m_checking)
        return;
    m_checking = false;
    m_stall.stop();
    if (m_sent)
        endProcess();
    else
        m_idleEnd.start(m_idleLifetimeMs);
}

void OutputCheck::startProcess()
{
    m_process = new QProcess(this);
    m_processProgram = m_program;
    m_ready = false;
    m_line.clear();
    m_errorTail.clear();
    m_process->setProgram(m_program);
    m_process->setArguments({QStringLiteral("--probe")});
    connect(m_process, &QProcess::readyReadStandardOutput, this, &OutputCheck::readLines);
    connect(m_process, &QProcess::readyReadStandardError, this, [this] {
        m_errorTail = (m_errorTail + m_process->readAllStandardError()).right(4096);
    });
    connect(m_process, &QProcess::finished, this, &OutputCheck::onProcessEnded);
    // Queued: a failed start is told from inside start(), where no verdict
    // may come yet.
    connect(
        m_process, &QProcess::errorOccurred, this,
        [this, process = m_process](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart || process != m_process)
                return;
            const QString why = m_process->errorString();
            endProcess();
            if (m_checking)
                conclude(QStringLiteral("the output could not be checked: %1 cannot be run (%2)").arg(m_program, why));
        },
        Qt::QueuedConnection);
    m_process->start();
}

void OutputCheck::sendRequest()
{
    m_sent = true;
    // Absolute: the process keeps the folder it started in. A path holds
    // no NUL, so it ends the request whatever the name holds.
    m_process->write("check\t" + QFile::encodeName(QFileInfo(m_path).absoluteFilePath()) + '\0');
}

void OutputCheck::readLines()
{
    m_line += m_process->readAllStandardOutput();
    qsizetype from = 0;
    for (qsizetype end; m_process && (end = m_line.indexOf('\n', from)) >= 0; from = end + 1) {
        const QByteArray line = m_line.mid(from, end - from);
        if (!m_ready) {
            const QJsonObject ready = QJsonDocument::fromJson(line).object().value(QLatin1String("ready")).toObject();
            // Version 1 could only tell what a file holds, not check it.
            if (ready.value(QLatin1String("version")).toInt() < 2) {
                endProcess();
                if (m_checking)
                    conclude(QStringLiteral("the output could not be checked: %1 cannot check files (it answered "
                                            "\"%2\"); it may be from an earlier version")
                                 .arg(m_program, QString::fromUtf8(line.left(200))));
                return;
            }
            m_ready = true;
            if (m_checking)
                sendRequest();
            continue;
        }
        if (!m_checking || !m_sent) {
            // An answer nobody asked for: the process is not to be trusted.
            endProcess();
            return;
        }
        if (line.startsWith("{\"reading\":")) {
            m_stall.start(m_timeoutMs);
            continue;
        }
        m_line.remove(0, end + 1);
        m_sent = false;
        conclude(judge(line));
        return;
    }
    if (m_process)
        m_line.remove(0, from);
}

void OutputCheck::onProcessEnded(int exitCode, QProcess::ExitStatus status)
{
    readLines();
    if (!m_process)
        return;
    const bool wasReady = m_ready;
    const QString said = lastLine(m_errorTail);
    endProcess();
    if (!m_checking)
        return;
    if (!wasReady) {
        conclude(QStringLiteral("the output could not be checked: %1 cannot read media files: %2")
                     .arg(m_program, said.isEmpty() ? QStringLiteral("it ended with status %1").arg(exitCode) : said));
        return;
    }
    conclude(QStringLiteral("the output cannot be read back: %1")
                 .arg(status == QProcess::CrashExit
                          ? QStringLiteral("reading it crashed the reader (%1)")
                                .arg(QString::fromLocal8Bit(::strsignal(exitCode)))
                          : QStringLiteral("the reader ended with status %1 while reading it").arg(exitCode)));
}

void OutputCheck::endProcess()
{
    m_sent = false;
    m_ready = false;
    if (!m_process)
        return;
    QProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        // Reaped before it goes: no reader of ours outlives the check.
        process->kill();
        process->waitForFinished(2000);
    }
    process->deleteLater();
}

void OutputCheck::conclude(const QString &problem)
{
    m_stall.stop();
    m_checking = false;
    if (m_process)
        m_idleEnd.start(m_idleLifetimeMs);
    emit finished(problem);
}

QString OutputCheck::judge(const QByteArray &answer) const
{
    const QJsonObject root = QJsonDocument::fromJson(answer).object();
    if (const QJsonValue error = root.value(QLatin1String("error")); error.isObject())
        return QStringLiteral("the output cannot be read back: %1: %2")
            .arg(m_path, error.toObject().value(QLatin1String("string")).toString());
    if (!root.contains(QLatin1String("streams")))
        return QStringLiteral("the output cannot be read back: the reader answered \"%1\"")
            .arg(QString::fromUtf8(answer.left(200)));

    Reading reading;
    for (const QJsonValue &value : root.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        Reading::Track track;
        track.index = stream.value(QLatin1String("index")).toInt();
        track.frames = qint64(numberValue(stream.value(QLatin1String("nb_read_frames"))));
        track.packets = qint64(numberValue(stream.value(QLatin1String("nb_read_packets"))));
        // Cover art is a picture, not a video.
        if (type == QLatin1String("video"))
            track.kind = stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() == 1
                             ? QStringLiteral("cover picture")
                             : VideoTrack;
        else if (type == QLatin1String("audio") || type == QLatin1String("subtitle"))
            track.kind = type + QLatin1String(" track");
        else if (type == QLatin1String("attachment"))
            track.kind = type;
        if (!track.kind.isEmpty())
            reading.tracks.push_back(track);
    }
    const QJsonObject format = root.value(QLatin1String("format")).toObject();
    reading.seconds = numberValue(format.value(QLatin1String("duration")));
    const bool guessed = format.value(QLatin1String("duration_from_bit_rate")).toInt() == 1;
    const QJsonObject packets = root.value(QLatin1String("packets")).toObject();
    const bool readWhole = packets.value(QLatin1String("whole_file")).toInt() == 1;

    const auto empty = [&](Expected::Stream want, bool has, qint64 frames) {
        return (want == Expected::Asked || (want == Expected::IfWritten && has)) && frames == 0;
    };
    bool hasVideo = false, hasAudio = false;
    const qint64 videoFrames = reading.frames(VideoTrack, &hasVideo), audioFrames = reading.frames(AudioTrack, &hasAudio);
    const bool framesUnseen =
        empty(m_expected.video, hasVideo, videoFrames) || empty(m_expected.audio, hasAudio, audioFrames) ||
        std::any_of(reading.tracks.begin(), reading.tracks.end(), [](const Reading::Track &t) {
            return (t.kind == VideoTrack || t.kind == AudioTrack) && t.frames == 0;
        });
    const bool lengthUnsure = m_expected.seconds > 0 && (guessed || reading.seconds <= 0);
    if (readWhole && ((framesUnseen && (reading.seconds <= 0 || reading.seconds > WindowSeconds)) || lengthUnsure)) {
        // A stream that starts late, or a length FFmpeg guessed from the
        // bit rate (raw AAC): every packet of the file tells.
        for (Reading::Track &track : reading.tracks)
            track.frames = track.packets;
        const double packetSeconds = numberValue(packets.value(QLatin1String("duration")));
        if (lengthUnsure && packetSeconds > 0)
            reading.seconds = packetSeconds;
    }
    return verdict(reading);
}

QString OutputCheck::verdict(const Reading &r) const
{
    // A file over the size asked for is no file the user can send, whatever
    // the encoder said.
    if (const qint64 bytes = QFileInfo(m_path).size(); m_expected.maxBytes > 0 && bytes > m_expected.maxBytes)
        return QStringLiteral("the output is %1 (%2 bytes), over the target size of %3")
            .arg(TargetSize::sizeText(bytes))
            .arg(bytes)
            .arg(TargetSize::sizeText(m_expected.maxBytes));

    QString missing;
    bool hasVideo = false, hasAudio = false;
    const qint64 videoFrames = r.frames(VideoTrack, &hasVideo), audioFrames = r.frames(AudioTrack, &hasAudio);
    const bool noVideo = (m_expected.video == Expected::Asked && (!hasVideo || videoFrames == 0)) ||
                         (m_expected.video == Expected::IfWritten && hasVideo && videoFrames == 0);
    const bool noAudio = (m_expected.audio == Expected::Asked && (!hasAudio || audioFrames == 0)) ||
                         (m_expected.audio == Expected::IfWritten && hasAudio && audioFrames == 0);
    // A container with no frame at all holds no stream either.
    const bool nothing = videoFrames == 0 && audioFrames == 0;
    if ((noVideo && noAudio) || (nothing && !noVideo && !noAudio))
        missing = QStringLiteral("no video or audio frames were written");
    else if (noVideo)
        missing = QStringLiteral("no video frames were written");
    else if (noAudio)
        missing = QStringLiteral("no audio frames were written");
    if (!missing.isEmpty())
        return m_expected.whyEmpty.isEmpty() ? missing : missing + QStringLiteral(": ") + m_expected.whyEmpty;

    // Each stream asked for, by its place among those of its kind.
    QHash<QString, int> found;
    for (const QString &name : m_expected.streams) {
        const QString kind = kindOf(name);
        int place = found[kind]++;
        const auto track = std::find_if(r.tracks.begin(), r.tracks.end(),
                                        [&](const Reading::Track &t) { return t.kind == kind && place-- == 0; });
        if (track == r.tracks.end())
            return name + QStringLiteral(" missing");
        if ((kind == VideoTrack || kind == AudioTrack) && track->frames == 0)
            return name + QStringLiteral(" holds no frames");
    }

    const double expected = m_expected.seconds;
    if (expected > 0 && r.seconds > 0 && std::abs(r.seconds - expected) > std::max(1.0, 0.02 * expected))
        return QStringLiteral("output is %1 s, expected %2 s").arg(secondsText(r.seconds), secondsText(expected));
    return {};
}
