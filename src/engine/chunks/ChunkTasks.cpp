#include "engine/chunks/ChunkTasks.h"

#include "engine/program/Errors.h"
#include "engine/running/EncoderProcess.h"
#include "engine/running/OutputPlanner.h"
#include "engine/running/Publication.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString TimeMarker = QStringLiteral("ffmpeg_release_time=");

double rational(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    const double num = parts.value(0).toDouble();
    const double den = parts.size() > 1 ? parts.value(1).toDouble() : 1.0;
    return den > 0 ? num / den : 0;
}

// A stream's length in seconds: its own, or Matroska's DURATION tag.
double streamSeconds(const QJsonObject &stream)
{
    bool ok = false;
    const double seconds = stream.value(QStringLiteral("duration")).toString().toDouble(&ok);
    if (ok)
        return seconds;
    const QString tag = stream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("DURATION")).toString();
    const QStringList hms = tag.split(QLatin1Char(':'));
    if (hms.size() == 3)
        return hms[0].toDouble() * 3600 + hms[1].toDouble() * 60 + hms[2].toDouble();
    return -1;
}

QString pieceTitle(const QString &piece)
{
    return piece == QLatin1String("audio") ? QStringLiteral("the audio") : QStringLiteral("chunk ") + piece;
}

QStringList frameCountArguments(const QString &path, bool decode)
{
    return {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            decode ? QStringLiteral("-count_frames") : QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
            decode ? QStringLiteral("stream=nb_read_frames") : QStringLiteral("stream=nb_read_packets"),
            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path};
}

// Runs the encoder; its last "libm9s: error:" words are kept for the reason.
EncoderProcess *startEncoder(QObject *owner, const QStringList &words, QString *lastError,
                             const std::function<void(double)> &progress, const std::function<void(bool)> &ended)
{
    auto *encoder = new EncoderProcess(owner);
    QObject::connect(encoder, &EncoderProcess::errorOutput, owner, [lastError](const QString &chunk) {
        for (const QString &line : chunk.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("libm9s: error: ")))
                *lastError = line.mid(15).trimmed();
    });
    QObject::connect(encoder, &EncoderProcess::outputLine, owner, [progress](const QString &line) {
        if (line.startsWith(TimeMarker) && progress)
            progress(line.mid(TimeMarker.size()).section(QLatin1Char('='), 0, 0).toDouble());
    });
    QObject::connect(encoder, &EncoderProcess::finished, owner, ended, Qt::QueuedConnection);
    encoder->start(words);
    return encoder;
}

QString encoderFailure(const EncoderProcess *encoder, const QString &lastError)
{
    if (!lastError.isEmpty())
        return lastError;
    if (encoder->lastExitCrashed())
        return QStringLiteral("the encoder crashed");
    return QStringLiteral("the encoder ended with status %1").arg(encoder->lastExitCode());
}

} // namespace

void ToolRun::start(QObject *owner, const QString &program, const QStringList &arguments, Done done)
{
    auto *process = new QProcess(owner);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, owner, [process, done](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        done(status == QProcess::NormalExit ? code : -1, process->readAllStandardOutput(),
             process->readAllStandardError());
    });
    QObject::connect(process, &QProcess::errorOccurred, owner, [process, program, done](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        process->deleteLater();
        done(-1, QByteArray(), QStringLiteral("cannot run %1: %2").arg(program, process->errorString()).toUtf8());
    });
    process->start(program, arguments);
}

QString ToolRun::lastLine(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    return QString::fromUtf8(trimmed.mid(trimmed.lastIndexOf('\n') + 1));
}

// ---------------------------------------------------------------- planning

ChunkPlanner::ChunkPlanner(QObject *parent) : QObject(parent) {}

void ChunkPlanner::fail(const QString &error)
{
    emit finished(m_plan, false, error);
}

void ChunkPlanner::start(const ChunkPlan &request)
{
    m_plan = request;
    if (!m_plan.locate()) {
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("%1: no such file").arg(m_plan.input)); });
        return;
    }

    // The same request planned before: its plan and finished pieces stand.
    if (QFileInfo(m_plan.planFile()).isFile()) {
        QString error;
        ChunkPlan earlier = ChunkPlan::load(m_plan.workFolder, &error);
        // What to do with an output in the way may change between runs;
        // the join goes by the latest.
        if (error.isEmpty() && earlier.ifExists != request.ifExists) {
            earlier.ifExists = request.ifExists;
            earlier.save(&error);
        }
        if (error.isEmpty()) {
            QTimer::singleShot(0, this, [this, earlier] { emit finished(earlier, true, QString()); });
            return;
        }
    }
    ToolRun::start(this, m_ffprobe,
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                    QStringLiteral("stream=index,codec_type,duration,avg_frame_rate,time_base:stream_tags=DURATION:"
                                   "stream_disposition=attached_pic"),
                    QStringLiteral("-of"), QStringLiteral("json"), m_plan.input},
                   [this](int code, const QByteArray &out, const QByteArray &err) { readStreams(code, out, err); });
}

void ChunkPlanner::readStreams(int exitCode, const QByteArray &out, const QByteArray &err)
{
    if (exitCode != 0) {
        fail(QStringLiteral("%1 cannot be read: %2").arg(m_plan.input, ToolRun::lastLine(err)));
        return;
    }
    int videos = 0;
    bool sound = false;
    for (const QJsonValue &v : QJsonDocument::fromJson(out).object().value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        const QString type = s.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("video") &&
            !s.value(QStringLiteral("disposition")).toObject().value(QStringLiteral("attached_pic")).toInt()) {
            if (videos++ == 0) {
                m_videoIndex = s.value(QStringLiteral("index")).toInt();
                m_timeBase = rational(s.value(QStringLiteral("time_base")).toString());
                const double rate = rational(s.value(QStringLiteral("avg_frame_rate")).toString());
                m_frameUs = rate > 0 ? qint64(std::llround(1e6 / rate)) : 0;
            }
        } else if (type == QLatin1String("audio") || type == QLatin1String("subtitle")) {
            sound = true;
        }
    }
    if (videos == 0) {
        fail(QStringLiteral("%1 holds no video to cut into chunks").arg(m_plan.input));
        return;
    }
    if (videos > 1) {
        fail(QStringLiteral("%1 holds %2 video tracks; chunks are cut from files with one").arg(m_plan.input).arg(videos));
        return;
    }
    if (m_timeBase <= 0) {
        fail(QStringLiteral("%1: the video has no time base").arg(m_plan.input));
        return;
    }
    m_plan.withSound = sound && !(m_plan.settings.audioTracks == QLatin1String("none") &&
                                  m_plan.settings.subtitleTracks == QLatin1String("none"));
    ToolRun::start(this, m_ffprobe,
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                    QString::number(m_videoIndex), QStringLiteral("-show_entries"),
                    QStringLiteral("packet=pts,dts,duration,size,flags"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                    m_plan.input},
                   [this](int code, const QByteArray &out, const QByteArray &err) { readPackets(code, out, err); });
}

void ChunkPlanner::readPackets(int exitCode, const QByteArray &out, const QByteArray &err)
{
    if (exitCode != 0) {
        fail(QStringLiteral("%1 cannot be read: %2").arg(m_plan.input, ToolRun::lastLine(err)));
        return;
    }
    // Each frame's time, in presentation order, with whether it is a key
    // frame; packets without data (a dropped frame) hold no picture.
    struct Frame
    {
        qint64 ticks;
        bool key;
    };
    QList<Frame> frames;
    qint64 endTicks = 0;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() < 5)
            continue;
        bool hasPts = false, hasDts = false;
        const qint64 pts = f[0].toLongLong(&hasPts), dts = f[1].toLongLong(&hasDts);
        if (f[3].toLongLong() <= 0 || f[4].contains('D'))
            continue;
        if (!hasPts && !hasDts) {
            fail(QStringLiteral("%1: the video's frames carry no times, so it cannot be cut into chunks").arg(m_plan.input));
            return;
        }
        const qint64 ticks = hasPts ? pts : dts;
        frames.append({ticks, f[4].contains('K')});
        endTicks = std::max(endTicks, ticks + std::max<qint64>(0, f[2].toLongLong()));
    }
    if (frames.isEmpty()) {
        fail(QStringLiteral("%1 holds no video frames").arg(m_plan.input));
        return;
    }
    std::stable_sort(frames.begin(), frames.end(), [](const Frame &a, const Frame &b) { return a.ticks < b.ticks; });
    const auto us = [this](qint64 ticks) { return qint64(std::llround(double(ticks) * m_timeBase * 1e6)); };
    QList<qint64> times;
    QList<int> keys;
    for (int i = 0; i < frames.size(); ++i) {
        times << us(frames.at(i).ticks);
        if (frames.at(i).key)
            keys << i;
    }
    if (m_frameUs <= 0)
        m_frameUs = times.size() > 1 ? (times.last() - times.first()) / (times.size() - 1) : 40000;
    const qint64 lastUs = std::max(us(endTicks), times.last() + m_frameUs);
    m_plan.chunks = ChunkPlan::cut(times, keys, lastUs, m_plan.chunkSeconds);
    m_plan.totalFrames = frames.size();
    m_plan.frameUs = m_frameUs;

    if (!QDir().mkpath(m_plan.workFolder)) {
        fail(QStringLiteral("cannot make the work folder %1").arg(m_plan.workFolder));
        return;
    }
    QString error;
    if (!m_plan.save(&error)) {
        fail(error);
        return;
    }
    emit finished(m_plan, false, QString());
}

// ---------------------------------------------------------------- one piece

ChunkEncoder::ChunkEncoder(QObject *parent) : QObject(parent) {}

ChunkEncoder::~ChunkEncoder()
{
    if (m_encoder)
        m_encoder->stopNow();
    Publication::discard(m_partial);
}

qint64 ChunkEncoder::processId() const
{
    return m_encoder ? m_encoder->processId() : 0;
}

void ChunkEncoder::start(const ChunkPlan &plan, const QString &piece, const QString &encoderDir)
{
    m_plan = plan;
    m_piece = piece;
    QString error;
    if (!plan.pieceNames().contains(piece)) {
        plan.encodeCommand(encoderDir, piece, QString(), &error);
        QTimer::singleShot(0, this, [this, error] { end(false, error); });
        return;
    }
    const QFileInfo input(plan.input);
    if (!input.isFile() || input.size() != plan.inputSize ||
        input.lastModified().toMSecsSinceEpoch() != plan.inputModifiedMs) {
        QTimer::singleShot(0, this, [this] {
            end(false, QStringLiteral("%1 changed or went since the plan was made; plan the conversion again")
                           .arg(m_plan.input));
        });
        return;
    }
    if (plan.pieceDone(piece)) {
        QTimer::singleShot(0, this, [this] {
            m_ended = true;
            emit finished(true, true, QString());
        });
        return;
    }
    m_final = piece == QLatin1String("audio") ? plan.soundFile() : plan.chunkFile(piece.toInt());
    const Publication::Partial partial = Publication::createPartial(m_final);
    if (partial.path.isEmpty()) {
        QTimer::singleShot(0, this, [this, partial] { end(false, partial.error); });
        return;
    }
    m_partial = partial.path;
    try {
        m_encoder = startEncoder(
            this, plan.encodeCommand(encoderDir, piece, m_partial, &error), &m_lastError,
            [this](double seconds) { emit progress(seconds); }, [this](bool ok) { encoderEnded(ok); });
    } catch (const ZError &e) {
        const QString why = e.message();
        QTimer::singleShot(0, this, [this, why] { end(false, why); });
    }
}

void ChunkEncoder::stop()
{
    m_stopped = true;
    if (m_encoder && m_encoder->isRunning())
        m_encoder->stop();
}

void ChunkEncoder::pause()
{
    if (m_encoder && m_encoder->isRunning())
        m_encoder->pause();
}

void ChunkEncoder::resume()
{
    if (m_encoder && m_encoder->isRunning())
        m_encoder->resume();
}

void ChunkEncoder::encoderEnded(bool succeeded)
{
    if (m_stopped) {
        end(false, QStringLiteral("stopped"));
        return;
    }
    if (!succeeded) {
        end(false, encoderFailure(m_encoder, m_lastError));
        return;
    }
    if (m_piece == QLatin1String("audio")) {
        framesCounted(0, QByteArray(), QByteArray());
        return;
    }
    // Every frame asked for, decoded: a chunk short of one would shift
    // everything after it.
    ToolRun::start(this, m_ffprobe, frameCountArguments(m_partial, true),
                   [this](int code, const QByteArray &out, const QByteArray &err) { framesCounted(code, out, err); });
}

void ChunkEncoder::framesCounted(int exitCode, const QByteArray &out, const QByteArray &err)
{
    if (m_stopped) {
        end(false, QStringLiteral("stopped"));
        return;
    }
    if (exitCode != 0) {
        end(false, QStringLiteral("the encoded chunk cannot be read: %1").arg(ToolRun::lastLine(err)));
        return;
    }
    const qint64 expected = m_plan.expectedFrames(m_piece);
    const qint64 got = out.trimmed().toLongLong();
    if (expected > 0 && got != expected) {
        end(false, QStringLiteral("the encoded chunk holds %1 frames instead of %2").arg(got).arg(expected));
        return;
    }
    QString error;
    if (Publication::publish(m_partial, m_final, true, &error) != Publication::Outcome::Published) {
        end(false, error);
        return;
    }
    m_partial.clear();
    end(true, QString());
}

void ChunkEncoder::end(bool succeeded, const QString &reason)
{
    if (m_ended)
        return;
    m_ended = true;
    Publication::discard(m_partial);
    m_partial.clear();
    emit finished(succeeded, false,
                  succeeded ? QString() : QStringLiteral("%1 failed: %2").arg(pieceTitle(m_piece), reason));
}

// ---------------------------------------------------------------- the join

ChunkJoiner::ChunkJoiner(QObject *parent) : QObject(parent) {}

ChunkJoiner::~ChunkJoiner()
{
    if (m_encoder)
        m_encoder->stopNow();
    Publication::discard(m_partial);
}

void ChunkJoiner::start(const ChunkPlan &plan, const QString &encoderDir, bool publish)
{
    m_plan = plan;
    m_encoderDir = encoderDir;
    m_publish = publish;
    QStringList missing;
    for (const QString &piece : plan.missingPieces())
        missing << pieceTitle(piece);
    if (!missing.isEmpty()) {
        const QString why = QStringLiteral("missing: %1 (planning again prints the commands for them)")
                                .arg(missing.join(QStringLiteral(", ")));
        QTimer::singleShot(0, this, [this, why] { end(false, why); });
        return;
    }
    m_checking = 0;
    QTimer::singleShot(0, this, &ChunkJoiner::checkNextChunk);
}

void ChunkJoiner::stop()
{
    m_stopped = true;
    if (m_encoder && m_encoder->isRunning())
        m_encoder->stop();
}

void ChunkJoiner::pause()
{
    if (m_encoder && m_encoder->isRunning())
        m_encoder->pause();
}

void ChunkJoiner::resume()
{
    if (m_encoder && m_encoder->isRunning())
        m_encoder->resume();
}

void ChunkJoiner::checkNextChunk()
{
    if (m_stopped) {
        end(false, QStringLiteral("stopped"));
        return;
    }
    if (m_checking >= m_plan.chunks.size()) {
        if (!m_bad.isEmpty()) {
            end(false, QStringLiteral("%1; removed, so planning again prints the commands for them")
                           .arg(m_bad.join(QStringLiteral("; "))));
            return;
        }
        readSound();
        return;
    }
    const int n = ++m_checking;
    const QString path = m_plan.chunkFile(n);
    ToolRun::start(this, m_ffprobe, frameCountArguments(path, false),
                   [this, n, path](int code, const QByteArray &out, const QByteArray &) {
                       const qint64 got = out.trimmed().toLongLong();
                       const qint64 expected = m_plan.chunks.at(n - 1).frames;
                       if (code != 0 || got != expected) {
                           m_bad << (code != 0 ? QStringLiteral("chunk %1 cannot be read").arg(n)
                                               : QStringLiteral("chunk %1 holds %2 frames instead of %3")
                                                     .arg(n)
                                                     .arg(got)
                                                     .arg(expected));
                           QFile::remove(path);
                       }
                       checkNextChunk();
                   });
}

// The sound's own length, against which the joined file's is checked: an
// encoder's padding (MP3's) makes it longer than the picture in a
// conversion of the whole file just the same.
void ChunkJoiner::readSound()
{
    if (!m_plan.withSound) {
        join();
        return;
    }
    ToolRun::start(this, m_ffprobe,
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                    QStringLiteral("-show_entries"), QStringLiteral("stream=duration:stream_tags=DURATION"),
                    QStringLiteral("-of"), QStringLiteral("json"), m_plan.soundFile()},
                   [this](int code, const QByteArray &out, const QByteArray &) {
                       const QJsonArray streams = QJsonDocument::fromJson(out).object().value(QStringLiteral("streams")).toArray();
                       if (code == 0 && !streams.isEmpty())
                           m_soundSeconds = streamSeconds(streams.first().toObject());
                       if (m_stopped)
                           end(false, QStringLiteral("stopped"));
                       else
                           join();
                   });
}

bool ChunkJoiner::chooseOutputName()
{
    // The input itself is never written over, whatever was chosen.
    if (OutputPlanner::sameFile(m_output, m_plan.input)) {
        m_output = OutputPlanner::freeName(m_output);
    } else if (OutputPlanner::pathTaken(m_output)) {
        if (m_plan.ifExists == QLatin1String("skip")) {
            end(false, QStringLiteral("%1 exists (--if-exists skip)").arg(m_output));
            return false;
        }
        if (m_plan.ifExists == QLatin1String("rename")) {
            m_output = OutputPlanner::freeName(m_output);
        } else if (!OutputPlanner::replaceable(m_output)) {
            end(false, QStringLiteral("%1 is no file an output may replace").arg(m_output));
            return false;
        }
    }
    return true;
}

void ChunkJoiner::join()
{
    QSaveFile list(m_plan.listFile());
    if (!list.open(QIODevice::WriteOnly) || list.write(m_plan.concatList()) < 0 || !list.commit()) {
        end(false, QStringLiteral("cannot write %1: %2").arg(m_plan.listFile(), list.errorString()));
        return;
    }
    m_output = m_plan.output;
    if (m_publish && !chooseOutputName())
        return;
    // Left to the caller, the file is written in the work folder, so that a
    // program killed meanwhile leaves nothing beside the outputs.
    const Publication::Partial partial = Publication::createPartial(
        m_publish ? m_output : m_plan.workFolder + QLatin1Char('/') + QFileInfo(m_output).fileName());
    if (partial.path.isEmpty()) {
        end(false, partial.error);
        return;
    }
    m_partial = partial.path;
    try {
        m_encoder = startEncoder(this, m_plan.joinCommand(m_encoderDir, m_partial), &m_lastError, nullptr,
                                 [this](bool ok) { joinEnded(ok); });
    } catch (const ZError &e) {
        end(false, e.message());
    }
}

void ChunkJoiner::joinEnded(bool succeeded)
{
    if (m_stopped) {
        end(false, QStringLiteral("stopped"));
        return;
    }
    if (!succeeded) {
        end(false, QStringLiteral("the join failed: %1").arg(encoderFailure(m_encoder, m_lastError)));
        return;
    }
    ToolRun::start(this, m_ffprobe,
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                    QStringLiteral("-show_entries"),
                    QStringLiteral("stream=codec_type,nb_read_packets,duration:stream_tags=DURATION:"
                                   "stream_disposition=attached_pic"),
                    QStringLiteral("-of"), QStringLiteral("json"), m_partial},
                   [this](int code, const QByteArray &out, const QByteArray &err) { outputProbed(code, out, err); });
}

void ChunkJoiner::outputProbed(int exitCode, const QByteArray &out, const QByteArray &err)
{
    if (m_stopped) {
        end(false, QStringLiteral("stopped"));
        return;
    }
    if (exitCode != 0) {
        end(false, QStringLiteral("the joined output cannot be read: %1").arg(ToolRun::lastLine(err)));
        return;
    }
    qint64 frames = -1;
    double videoSeconds = -1, soundSeconds = -1;
    for (const QJsonValue &v : QJsonDocument::fromJson(out).object().value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        const QString type = s.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("video") && frames < 0 &&
            !s.value(QStringLiteral("disposition")).toObject().value(QStringLiteral("attached_pic")).toInt()) {
            frames = s.value(QStringLiteral("nb_read_packets")).toString().toLongLong();
            videoSeconds = streamSeconds(s);
        } else if (type == QLatin1String("audio") && soundSeconds < 0) {
            soundSeconds = streamSeconds(s);
        }
    }
    if (frames != m_plan.totalFrames) {
        end(false, QStringLiteral("the joined output holds %1 frames instead of the input's %2")
                       .arg(std::max<qint64>(frames, 0))
                       .arg(m_plan.totalFrames));
        return;
    }
    // Sound and picture end together, as near as the sound's own length
    // and the input's picture allow.
    if (videoSeconds > 0 && soundSeconds > 0 && m_soundSeconds > 0) {
        const double gap = std::abs(videoSeconds - soundSeconds);
        const double allowed = std::abs(m_soundSeconds - double(m_plan.videoUs()) / 1e6) + double(m_plan.frameUs) / 1e6 + 0.001;
        if (gap > allowed) {
            end(false, QStringLiteral("in the joined output the sound is %1 s and the picture %2 s long")
                           .arg(soundSeconds, 0, 'f', 3)
                           .arg(videoSeconds, 0, 'f', 3));
            return;
        }
    }
    if (!m_publish) {
        m_output = std::exchange(m_partial, QString());
        end(true, QString());
        return;
    }
    publish();
}

void ChunkJoiner::publish()
{
    const bool replace = m_plan.ifExists == QLatin1String("overwrite");
    // Another program may take the name meanwhile: with "rename" the next
    // free one is taken, nothing is ever replaced that was not meant to be.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString error;
        switch (Publication::publish(m_partial, m_output, replace, &error)) {
        case Publication::Outcome::Published:
            m_partial.clear();
            QDir(m_plan.workFolder).removeRecursively();
            end(true, QString());
            return;
        case Publication::Outcome::Failed:
            end(false, error);
            return;
        case Publication::Outcome::NameTaken:
            if (m_plan.ifExists != QLatin1String("rename")) {
                end(false, QStringLiteral("%1 appeared during the conversion").arg(m_output));
                return;
            }
            m_output = OutputPlanner::freeName(m_output);
            break;
        }
    }
    end(false, QStringLiteral("no free name for %1").arg(m_plan.output));
}

void ChunkJoiner::end(bool succeeded, const QString &reason)
{
    if (m_ended)
        return;
    m_ended = true;
    Publication::discard(m_partial);
    m_partial.clear();
    emit finished(succeeded, succeeded ? m_output : QString(), reason);
}
