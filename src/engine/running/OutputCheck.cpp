#include "engine/running/OutputCheck.h"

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
    bool hasVideo = false, hasAudio = false;
    qint64 videoFrames = 0, audioFrames = 0;
    double seconds = 0;
    QHash<int, QString> types; // stream index -> "video" or "audio"
};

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
        const qint64 frames = qint64(numberValue(stream.value(QLatin1String("nb_read_frames"))));
        // Cover art is a picture, not a video.
        if (type == QLatin1String("video") &&
            stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() != 1) {
            reading.hasVideo = true;
            reading.videoFrames += frames;
            reading.types.insert(stream.value(QLatin1String("index")).toInt(), type);
        } else if (type == QLatin1String("audio")) {
            reading.hasAudio = true;
            reading.audioFrames += frames;
            reading.types.insert(stream.value(QLatin1String("index")).toInt(), type);
        }
    }
    reading.seconds = numberValue(root.value(QLatin1String("format")).toObject().value(QLatin1String("duration")));

    const auto empty = [&](Expected::Stream want, bool has, qint64 frames) {
        return (want == Expected::Asked || (want == Expected::IfWritten && has)) && frames == 0;
    };
    const bool framesUnseen = empty(m_expected.video, reading.hasVideo, reading.videoFrames) ||
                              empty(m_expected.audio, reading.hasAudio, reading.audioFrames);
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
        double first = std::numeric_limits<double>::max(), last = 0;
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(',');
            if (fields.size() < 2)
                continue;
            const QString type = reading.types.value(fields[0].toInt());
            if (type == QLatin1String("video"))
                ++reading.videoFrames;
            else if (type == QLatin1String("audio"))
                ++reading.audioFrames;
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
    QString missing;
    const bool noVideo = (m_expected.video == Expected::Asked && (!r.hasVideo || r.videoFrames == 0)) ||
                         (m_expected.video == Expected::IfWritten && r.hasVideo && r.videoFrames == 0);
    const bool noAudio = (m_expected.audio == Expected::Asked && (!r.hasAudio || r.audioFrames == 0)) ||
                         (m_expected.audio == Expected::IfWritten && r.hasAudio && r.audioFrames == 0);
    // A container with no frame at all holds no stream either.
    const bool nothing = r.videoFrames == 0 && r.audioFrames == 0;
    if ((noVideo && noAudio) || (nothing && !noVideo && !noAudio))
        missing = QStringLiteral("no video or audio frames were written");
    else if (noVideo)
        missing = QStringLiteral("no video frames were written");
    else if (noAudio)
        missing = QStringLiteral("no audio frames were written");
    if (!missing.isEmpty())
        return m_expected.whyEmpty.isEmpty() ? missing : missing + QStringLiteral(": ") + m_expected.whyEmpty;

    const double expected = m_expected.seconds;
    if (expected > 0 && r.seconds > 0 && std::abs(r.seconds - expected) > std::max(1.0, 0.02 * expected))
        return QStringLiteral("output is %1 s, expected %2 s").arg(secondsText(r.seconds), secondsText(expected));
    return {};
}
