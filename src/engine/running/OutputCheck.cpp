#include "engine/running/OutputCheck.h"

#include "engine/profiles/TargetSize.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The first seconds decoded: enough to find frames of every stream, quick
// even for a long film.
constexpr double WindowSeconds = 10;

double numberValue(const QJsonValue &value)
{
    bool ok = false;
    const double d = value.isDouble() ? value.toDouble() : value.toString().toDouble(&ok);
    return value.isDouble() || ok ? d : 0;
}

// ffprobe's last error line, without the "file:" put before the path.
QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    QString line = QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
    if (line.startsWith(QLatin1String("file:")))
        line.remove(0, 5);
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
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] {
        conclude(QStringLiteral("the output could not be checked: ffprobe gave no answer within %1 s")
                     .arg(m_timeoutMs / 1000));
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

void OutputCheck::start(const QString &path, const Expected &expected)
{
    endProcess();
    m_path = path;
    m_expected = expected;
    m_pass = 1;
    m_firstPass.clear();
    m_estimated = false;
    m_timeLimit.start(m_timeoutMs);
    runProbe({QStringLiteral("-v"), QStringLiteral("warning"), QStringLiteral("-count_frames"),
              QStringLiteral("-read_intervals"), QStringLiteral("%+") + QString::number(WindowSeconds),
              QStringLiteral("-show_entries"),
              QStringLiteral("stream=index,codec_type,nb_read_frames:stream_disposition=attached_pic:format=duration"),
              QStringLiteral("-of"), QStringLiteral("json")});
}

void OutputCheck::cancel()
{
    m_timeLimit.stop();
    endProcess();
}

void OutputCheck::runProbe(const QStringList &arguments)
{
    endProcess();
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    // "file:" keeps a name starting with "-" or holding a colon a file name.
    m_process->setArguments(arguments + QStringList{QStringLiteral("file:") + m_path});
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, &OutputCheck::onProbeEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            conclude(QStringLiteral("the output could not be checked: %1 cannot be run (%2)")
                         .arg(m_program, m_process->errorString()));
    });
    m_process->start(QIODevice::ReadOnly);
}

void OutputCheck::endProcess()
{
    if (!m_process)
        return;
    QProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        // Reaped before it goes: no ffprobe of ours outlives the check.
        process->kill();
        process->waitForFinished(2000);
    }
    process->deleteLater();
}

void OutputCheck::conclude(const QString &problem)
{
    m_timeLimit.stop();
    endProcess();
    m_pass = 0;
    emit finished(problem);
}

void OutputCheck::onProbeEnded(int exitCode, QProcess::ExitStatus status)
{
    const QByteArray out = m_process->readAllStandardOutput();
    const QByteArray err = m_process->readAllStandardError();
    if (status != QProcess::NormalExit || exitCode != 0) {
        const QString said = lastLine(err);
        conclude(QStringLiteral("the output cannot be read back: %1")
                     .arg(said.isEmpty() ? QStringLiteral("ffprobe ended with status %1").arg(exitCode) : said));
        return;
    }
    if (m_pass == 1) {
        m_firstPass = out;
        m_estimated = err.contains("Estimating duration from bitrate");
    }
    Reading reading;
    const QJsonObject root = QJsonDocument::fromJson(m_firstPass).object();
    for (const QJsonValue &value : root.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        Reading::Track track;
        track.index = stream.value(QLatin1String("index")).toInt();
        track.frames = qint64(numberValue(stream.value(QLatin1String("nb_read_frames"))));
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
    reading.seconds = numberValue(root.value(QLatin1String("format")).toObject().value(QLatin1String("duration")));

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
    const bool lengthUnsure = m_expected.seconds > 0 && (m_estimated || reading.seconds <= 0);
    if (m_pass == 1 && ((framesUnseen && (reading.seconds <= 0 || reading.seconds > WindowSeconds)) || lengthUnsure)) {
        // A stream that starts late, or a length FFmpeg guessed from the
        // bit rate (raw AAC): every packet of the file tells.
        m_pass = 2;
        runProbe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                  QStringLiteral("packet=stream_index,pts_time,duration_time"), QStringLiteral("-of"),
                  QStringLiteral("csv=p=0")});
        return;
    }
    if (m_pass == 2) {
        // Every packet is counted now, those of the first seconds again.
        for (Reading::Track &track : reading.tracks)
            track.frames = 0;
        double first = std::numeric_limits<double>::max(), last = 0;
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(',');
            if (fields.size() < 2)
                continue;
            const int index = fields[0].toInt();
            for (Reading::Track &track : reading.tracks)
                if (track.index == index)
                    ++track.frames;
            bool ok = false;
            const double pts = fields[1].toDouble(&ok);
            if (!ok)
                continue;
            first = std::min(first, pts);
            last = std::max(last, pts + (fields.size() > 2 ? fields[2].toDouble() : 0));
        }
        if (lengthUnsure && last > first)
            reading.seconds = last - first;
    }
    conclude(verdict(reading));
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
