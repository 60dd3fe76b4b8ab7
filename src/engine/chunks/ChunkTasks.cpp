/*
 * Runs the three stages of a conversion in chunks as Qt objects that work from the event loop and
 * report through signals. ProbeRequest sends one request to the encoder program's --probe mode and
 * hands back its JSON answer. ChunkPlanner reuses an earlier plan.json of the same request, or
 * probes the streams and then every frame, cuts the chunks and saves the plan. ChunkEncoder
 * encodes one piece into a partial file, counts its frames and publishes it; ChunkJoiner checks
 * every chunk, reads the sound's length, joins, checks the result and publishes it. A stop sets
 * m_stopped, which every later callback checks first.
 */
#include "engine/chunks/ChunkTasks.h"

#include "engine/profiles/EncoderOptions.h"
#include "engine/program/Errors.h"
#include "engine/running/EncoderProcess.h"
#include "engine/running/OutputPlanner.h"
#include "engine/running/Publication.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Progress lines on the encoder's standard output start with this; the seconds run up to the next
// '='.
const QString TimeMarker = QStringLiteral("ffmpeg_release_time=");

// Examples: "30000/1001" gives 29.97, "25" gives 25; a zero or negative denominator gives 0.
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
    // Example: no "duration" and a DURATION tag of "00:01:30.500000000" give 90.5; -1 when neither
    // can be read.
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
    // Example: "3" gives "chunk 3".
    return piece == QLatin1String("audio") ? QStringLiteral("the audio") : QStringLiteral("chunk ") + piece;
}

// A stream of a probe's answer: the first of the kind, a video track no
// cover picture; an empty object when there is none.
QJsonObject firstStream(const QJsonObject &answer, const QString &type)
{
    for (const QJsonValue &v : answer.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        // attached_pic marks cover art, which a probe lists as a video stream.
        if (s.value(QStringLiteral("codec_type")).toString() == type &&
            !s.value(QStringLiteral("disposition")).toObject().value(QStringLiteral("attached_pic")).toInt())
            return s;
    }
    return {};
}

// The frames a "count" or "packets" answer found in the first video track;
// -1 when it has none.
qint64 countedFrames(const QJsonObject &answer)
{
    const QJsonObject frames = answer.value(QStringLiteral("frames")).toObject();
    // No "stream" member means no video track was found.
    if (frames.value(QStringLiteral("stream")).toInt(-1) < 0)
        return -1;
    // A "count" answer carries "decoded", a "packets" answer only "packets".
    return qint64(frames.value(frames.contains(QStringLiteral("decoded")) ? QStringLiteral("decoded")
                                                                         : QStringLiteral("packets"))
                      .toDouble());
}

// Counts the frames of a file joined from, or about to be joined from,
// chunks that were decoded and counted when they were encoded: their
// packets are counted, which only reads the file, and the frames are
// decoded only when those disagree with what is expected (or the encoder
// program predates packet counts). Decoding a long film again at the join
// would take minutes that no machine shares. probe follows the request
// under way, so that a stop can end it.
void countJoinedFrames(QObject *owner, QPointer<QProcess> *probe, const QString &encoderDir, const QString &path,
                       qint64 expected, const ProbeRequest::Done &done, const ProbeRequest::Reading &reading)
{
    *probe = ProbeRequest::start(
        owner, encoderDir, QStringLiteral("packets"), path,
        [=](const QJsonObject &answer, const QString &error) {
            // An older program refuses the packets request; the frames are then decoded. Any other
            // probe error goes straight to done.
            const bool olderProgram = error.startsWith(QLatin1String("unknown request"));
            if ((error.isEmpty() && countedFrames(answer) != expected) || olderProgram)
                *probe = ProbeRequest::start(owner, encoderDir, QStringLiteral("count"), path, done, reading);
            else
                done(answer, error);
        },
        reading);
}

// Runs the encoder; its last "libm9s: error:" words are kept for the reason.
EncoderProcess *startEncoder(QObject *owner, const QStringList &words, QString *lastError,
                             const std::function<void(double)> &progress, const std::function<void(bool)> &ended)
{
    // Parented to owner, which also receives every signal connected below.
    auto *encoder = new EncoderProcess(owner);
    // lastError is written after this returns, so it must live as long as the encoder; callers
    // pass a member.
    QObject::connect(encoder, &EncoderProcess::errorOutput, owner, [lastError](const QString &chunk) {
        for (const QString &line : chunk.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("libm9s: error: ")))
                *lastError = line.mid(15).trimmed();
    });
    QObject::connect(encoder, &EncoderProcess::outputLine, owner, [progress](const QString &line) {
        if (line.startsWith(TimeMarker) && progress)
            progress(line.mid(TimeMarker.size()).section(QLatin1Char('='), 0, 0).toDouble());
    });
    // Queued, so ended runs from the event loop after the encoder's own signal handling returns.
    QObject::connect(encoder, &EncoderProcess::finished, owner, ended, Qt::QueuedConnection);
    // Callers catch ZError around this call and report its message as the failure.
    encoder->start(words);
    return encoder;
}

QString encoderFailure(const EncoderProcess *encoder, const QString &lastError)
{
    // The encoder's own last error first, then a crash, then the exit status.
    if (!lastError.isEmpty())
        return lastError;
    if (encoder->lastExitCrashed())
        return QStringLiteral("the encoder crashed");
    return QStringLiteral("the encoder ended with status %1").arg(encoder->lastExitCode());
}

} // namespace

QProcess *ProbeRequest::start(QObject *owner, const QString &encoderDir, const QString &request, const QString &path,
                              Done done, Reading reading)
{
    const QString program = encoderDir + EncoderOptions::executableName();
    auto *process = new QProcess(owner);
    // One request, then the end of its input ends the program.
    QObject::connect(process, &QProcess::started, owner, [process, request, path] {
        // The request and path are separated by a tab and ended by a NUL; closing the input then
        // lets the program end after this one request.
        process->write(request.toUtf8() + '\t' + QFile::encodeName(path) + '\0');
        process->closeWriteChannel();
    });
    // The ready line, lines that say a long reading goes on (told as they
    // come), the answer (kept).
    auto kept = std::make_shared<QByteArray>();
    // The end of a line cut off between two reads waits here for the rest.
    auto partLine = std::make_shared<QByteArray>();
    const auto readLines = [process, kept, partLine, reading] {
        // Example: "ab\ncd" keeps "cd" for the next read and handles "ab" now.
        QByteArray text = *partLine + process->readAllStandardOutput();
        const qsizetype end = text.lastIndexOf('\n') + 1;
        *partLine = text.mid(end);
        text.truncate(end);
        for (const QByteArray &line : text.split('\n')) {
            // Reading lines go to the reading callback as they come and are never kept for the
            // answer.
            if (!line.startsWith("{\"reading\"")) {
                kept->append(line).append('\n');
            } else if (reading) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                reading(o.value(QLatin1String("reading")).toObject().value(QLatin1String("seconds")).toDouble());
            }
        }
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, owner, readLines);
    QObject::connect(process, &QProcess::finished, owner,
                     [process, program, done, readLines, kept, partLine](int code, QProcess::ExitStatus) {
        // The process is deleted later because this runs inside its own signal.
        process->deleteLater();
        // Output still unread at the end is handled, and then the last, unterminated line is kept
        // too.
        readLines();
        kept->append(*partLine);
        int version = 0;
        QJsonObject answer;
        // The ready line gives the program's version; the last other non-empty object is the
        // answer.
        for (const QByteArray &line : kept->split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.contains(QLatin1String("ready")))
                version = o.value(QLatin1String("ready")).toObject().value(QLatin1String("version")).toInt();
            else if (!o.isEmpty())
                answer = o;
        }
        QString error;
        if (answer.contains(QLatin1String("error")))
            error = answer.value(QLatin1String("error")).toObject().value(QLatin1String("string")).toString();
        else if (answer.isEmpty() && version > 0 && version < 3)
            error = QStringLiteral("the encoder program %1 cannot read files for chunks; it may be from an earlier version")
                        .arg(program);
        else if (answer.isEmpty())
            error = QStringLiteral("%1 --probe gave no answer (status %2): %3")
                        .arg(program)
                        .arg(code)
                        .arg(QString::fromUtf8(process->readAllStandardError().trimmed()));
        // On any error done gets an empty object, so callers can test either argument.
        done(error.isEmpty() ? answer : QJsonObject(), error);
    });
    QObject::connect(process, &QProcess::errorOccurred, owner, [process, program, done](QProcess::ProcessError e) {
        // Other errors, a crash among them, still end in finished, which reports them; a failed
        // start does not, so it is reported here.
        if (e != QProcess::FailedToStart)
            return;
        process->deleteLater();
        done({}, QStringLiteral("cannot run %1: %2").arg(program, process->errorString()));
    });
    process->start(program, {QStringLiteral("--probe")});
    return process;
}

// ---------------------------------------------------------------- planning

ChunkPlanner::ChunkPlanner(QObject *parent) : QObject(parent) {}

void ChunkPlanner::fail(const QString &error)
{
    // After a stop, any reason is reported as "stopped".
    emit finished(m_plan, false, m_stopped ? QStringLiteral("stopped") : error);
}

void ChunkPlanner::stop()
{
    m_stopped = true;
    // Killing the probe ends it through its finished signal, whose callback then reaches endedBy
    // and fails as stopped.
    if (m_probe)
        m_probe->kill();
}

void ChunkPlanner::start(const ChunkPlan &request)
{
    m_plan = request;
    if (!m_plan.locate()) {
        // Sent from the event loop, so finished never arrives from inside start.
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
            // true marks a plan found on disk rather than made now.
            QTimer::singleShot(0, this, [this, earlier] { emit finished(earlier, true, QString()); });
            return;
        }
    }
    m_probe = ProbeRequest::start(this, m_encoderDir, QStringLiteral("probe"), m_plan.input,
                                  [this](const QJsonObject &answer, const QString &error) { readStreams(answer, error); });
}

// A stop, or an input the probe could not read, ends the planning.
bool ChunkPlanner::endedBy(const QString &error)
{
    if (!m_stopped && error.isEmpty())
        return false;
    // With a stop the text is empty, and fail reports "stopped" instead.
    fail(m_stopped ? QString() : QStringLiteral("%1 cannot be read: %2").arg(m_plan.input, error));
    return true;
}

void ChunkPlanner::readStreams(const QJsonObject &answer, const QString &error)
{
    if (endedBy(error))
        return;
    int videos = 0;
    bool sound = false;
    for (const QJsonValue &v : answer.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        const QString type = s.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("video") &&
            !s.value(QStringLiteral("disposition")).toObject().value(QStringLiteral("attached_pic")).toInt()) {
            // Only the first video track sets the frame length: 25 fps gives 40000 us, 30000/1001
            // gives 33367 us.
            if (videos++ == 0) {
                const double rate = rational(s.value(QStringLiteral("avg_frame_rate")).toString());
                m_frameUs = rate > 0 ? qint64(std::llround(1e6 / rate)) : 0;
            }
        } else if (type == QLatin1String("audio") || type == QLatin1String("subtitle")) {
            // Subtitles alone also make a sound piece, since that piece carries subtitles too.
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
    // No sound piece only when the input has none, or when both audio and subtitle tracks are set
    // to "none".
    m_plan.withSound = sound && !(m_plan.settings.audioTracks == QLatin1String("none") &&
                                  m_plan.settings.subtitleTracks == QLatin1String("none"));
    const QJsonValue length = answer.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration"));
    // The length may come as text or as a number; a negative one becomes 0.
    m_seconds = std::max(0.0, length.isString() ? length.toString().toDouble() : length.toDouble());
    // The frame listing may take long, so its reading progress is passed on with the input's
    // length as the total.
    m_probe = ProbeRequest::start(
        this, m_encoderDir, QStringLiteral("frames"), m_plan.input,
        [this](const QJsonObject &answer, const QString &error) { readFrames(answer, error); },
        [this](double seconds) { emit reading(seconds, m_seconds); });
}

void ChunkPlanner::readFrames(const QJsonObject &answer, const QString &error)
{
    if (endedBy(error))
        return;
    const QJsonObject list = answer.value(QStringLiteral("frames")).toObject();
    const double timeBase = rational(list.value(QStringLiteral("time_base")).toString());
    if (timeBase <= 0) {
        fail(QStringLiteral("%1: the video has no time base").arg(m_plan.input));
        return;
    }
    if (list.value(QStringLiteral("untimed")).toInt()) {
        fail(QStringLiteral("%1: the video's frames carry no times, so it cannot be cut into chunks").arg(m_plan.input));
        return;
    }
    // Each frame's time, in presentation order, with whether it is a key
    // frame.
    struct Frame
    {
        qint64 ticks;
        bool key;
    };
    const QJsonArray ticks = list.value(QStringLiteral("times")).toArray();
    const QJsonArray keyFlags = list.value(QStringLiteral("key")).toArray();
    QList<Frame> frames;
    frames.reserve(ticks.size());
    for (qsizetype i = 0; i < ticks.size(); ++i)
        frames.append({qint64(ticks.at(i).toDouble()), keyFlags.at(i).toInt() != 0});
    const qint64 endTicks = qint64(list.value(QStringLiteral("end")).toDouble());
    if (frames.isEmpty()) {
        fail(QStringLiteral("%1 holds no video frames").arg(m_plan.input));
        return;
    }
    // Stable, so frames with equal times keep the order the probe gave them.
    std::stable_sort(frames.begin(), frames.end(), [](const Frame &a, const Frame &b) { return a.ticks < b.ticks; });
    // Example: 1001 ticks at a 1/30000 time base are 33367 us.
    const auto us = [timeBase](qint64 ticks) { return qint64(std::llround(double(ticks) * timeBase * 1e6)); };
    QList<qint64> times;
    QList<int> keys;
    for (int i = 0; i < frames.size(); ++i) {
        times << us(frames.at(i).ticks);
        if (frames.at(i).key)
            keys << i;
    }
    // No rate from the stream: the mean spacing of the frame times, or 40000 us when there is only
    // one frame.
    if (m_frameUs <= 0)
        m_frameUs = times.size() > 1 ? (times.last() - times.first()) / (times.size() - 1) : 40000;
    // The video ends at the probe's end time, or one frame after the last frame when that is
    // later.
    const qint64 lastUs = std::max(us(endTicks), times.last() + m_frameUs);
    m_plan.chunks = ChunkPlan::cut(times, keys, lastUs, m_plan.chunkSeconds);
    // fromJson later checks this against the sum of the chunks' frames.
    m_plan.totalFrames = frames.size();
    m_plan.frameUs = m_frameUs;

    // The hidden folder is made only now, after the input proved fit for chunks.
    if (!QDir().mkpath(m_plan.workFolder)) {
        fail(QStringLiteral("cannot make the work folder %1").arg(m_plan.workFolder));
        return;
    }
    QString unsaved;
    if (!m_plan.save(&unsaved)) {
        fail(unsaved);
        return;
    }
    // false: a plan made now, not found from an earlier run.
    emit finished(m_plan, false, QString());
}

// ---------------------------------------------------------------- one piece

ChunkEncoder::ChunkEncoder(QObject *parent) : QObject(parent) {}

ChunkEncoder::~ChunkEncoder()
{
    // An encoder still running is stopped, and any partial file is removed; after publishing
    // m_partial is empty, so nothing is removed.
    if (m_encoder)
        m_encoder->stopNow();
    Publication::discard(m_partial);
}

qint64 ChunkEncoder::processId() const
{
    // 0 while no encoder has been started.
    return m_encoder ? m_encoder->processId() : 0;
}

void ChunkEncoder::start(const ChunkPlan &plan, const QString &piece, const QString &encoderDir)
{
    m_plan = plan;
    m_piece = piece;
    m_encoderDir = encoderDir;
    QString error;
    if (!plan.pieceNames().contains(piece)) {
        // Called only for its error text, which names the pieces the plan has.
        plan.encodeCommand(encoderDir, piece, QString(), &error);
        QTimer::singleShot(0, this, [this, error] { end(false, error); });
        return;
    }
    const QFileInfo input(plan.input);
    // The input must still have the size and time it had when planned, or chunk times and frame
    // counts may no longer fit it.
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
            // Succeeded and already done: a finished piece is not encoded again.
            emit finished(true, true, QString());
        });
        return;
    }
    m_final = piece == QLatin1String("audio") ? plan.soundFile() : plan.chunkFile(piece.toInt());
    // The encoder writes a partial file; only a checked piece gets the final name.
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
    // Set before stopping the processes, so their callbacks report "stopped" rather than a
    // failure.
    m_stopped = true;
    if (m_encoder && m_encoder->isRunning())
        m_encoder->stop();
    if (m_probe)
        m_probe->kill();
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
    // The sound has no frame count to check; an empty answer makes expectedFrames 0 and so skips
    // the check.
    if (m_piece == QLatin1String("audio")) {
        framesCounted(QJsonObject(), QString());
        return;
    }
    // Every frame asked for, decoded: a chunk short of one would shift
    // everything after it.
    m_probe = ProbeRequest::start(
        this, m_encoderDir, QStringLiteral("count"), m_partial,
        [this](const QJsonObject &answer, const QString &error) { framesCounted(answer, error); },
        [this](double) { emit working(); });
}

void ChunkEncoder::framesCounted(const QJsonObject &answer, const QString &error)
{
    if (m_stopped) {
        end(false, QStringLiteral("stopped"));
        return;
    }
    if (!error.isEmpty()) {
        end(false, QStringLiteral("the encoded chunk cannot be read: %1").arg(error));
        return;
    }
    const qint64 expected = m_plan.expectedFrames(m_piece);
    const qint64 got = countedFrames(answer);
    if (expected > 0 && got != expected) {
        end(false, QStringLiteral("the encoded chunk holds %1 frames instead of %2").arg(got).arg(expected));
        return;
    }
    QString unpublished;
    // The final name is replaced if it is there: it is the same piece of the same plan.
    if (Publication::publish(m_partial, m_final, true, &unpublished) != Publication::Outcome::Published) {
        end(false, unpublished);
        return;
    }
    // Emptied so that end's discard has nothing to remove.
    m_partial.clear();
    end(true, QString());
}

void ChunkEncoder::end(bool succeeded, const QString &reason)
{
    // Only the first call reports; later ones, from a stop racing an end, do nothing.
    if (m_ended)
        return;
    m_ended = true;
    Publication::discard(m_partial);
    m_partial.clear();
    // false: the piece was encoded now, not found done.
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
    // The join needs every piece; the missing ones are named.
    if (!missing.isEmpty()) {
        const QString why = QStringLiteral("missing: %1 (planning again prints the commands for them)")
                                .arg(missing.join(QStringLiteral(", ")));
        QTimer::singleShot(0, this, [this, why] { end(false, why); });
        return;
    }
    m_checking = 0;
    // Chunks are checked one at a time, each count started from the callback of the one before.
    QTimer::singleShot(0, this, &ChunkJoiner::checkNextChunk);
}

void ChunkJoiner::stop()
{
    m_stopped = true;
    if (m_encoder && m_encoder->isRunning())
        m_encoder->stop();
    if (m_probe)
        m_probe->kill();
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
    // All chunks counted: any bad one ends the join with every fault listed at once.
    if (m_checking >= m_plan.chunks.size()) {
        if (!m_bad.isEmpty()) {
            end(false, QStringLiteral("%1; removed, so planning again prints the commands for them")
                           .arg(m_bad.join(QStringLiteral("; "))));
            return;
        }
        readSound();
        return;
    }
    // m_checking counts chunks already started, so chunks are numbered from 1.
    const int n = ++m_checking;
    const QString path = m_plan.chunkFile(n);
    const qint64 expected = m_plan.chunks.at(n - 1).frames;
    countJoinedFrames(
        this, &m_probe, m_encoderDir, path, expected,
                   [this, n, path, expected](const QJsonObject &answer, const QString &error) {
                       // A stop ends the count early: that says nothing of the chunk.
                       if (m_stopped) {
                           end(false, QStringLiteral("stopped"));
                           return;
                       }
                       emit working();
                       const qint64 got = countedFrames(answer);
                       // A count of -1, from a file with no video, also counts as wrong.
                       if (!error.isEmpty() || got != expected) {
                           m_bad << (!error.isEmpty() ? QStringLiteral("chunk %1 cannot be read").arg(n)
                                               : QStringLiteral("chunk %1 holds %2 frames instead of %3")
                                                     .arg(n)
                                                     .arg(got)
                                                     .arg(expected));
                           // The bad chunk is removed, so the next run lists it as missing and
                           // encodes it again.
                           QFile::remove(path);
                       }
                       checkNextChunk();
                   },
        [this](double) { emit working(); });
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
    // A probe error is not reported: m_soundSeconds stays as it was, and the check that uses it is
    // skipped unless it is above 0.
    m_probe = ProbeRequest::start(this, m_encoderDir, QStringLiteral("probe"), m_plan.soundFile(),
                   [this](const QJsonObject &answer, const QString &) {
                       const QJsonObject sound = firstStream(answer, QStringLiteral("audio"));
                       if (!sound.isEmpty())
                           m_soundSeconds = streamSeconds(sound);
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
        // The input is never replaced, whatever ifExists says: a free name is taken instead.
        m_output = OutputPlanner::freeName(m_output);
    } else if (OutputPlanner::pathTaken(m_output)) {
        // skip ends the join without writing; overwrite goes on only when the existing path is
        // something an output may replace.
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
    // The list is written again at every join and saved in one step.
    QSaveFile list(m_plan.listFile());
    if (!list.open(QIODevice::WriteOnly) || list.write(m_plan.concatList()) < 0 || !list.commit()) {
        end(false, QStringLiteral("cannot write %1: %2").arg(m_plan.listFile(), list.errorString()));
        return;
    }
    m_output = m_plan.output;
    // Without publishing, the caller places the result, so the existing-output rules are not
    // applied.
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
        m_encoder = startEncoder(
            this, m_plan.joinCommand(m_encoderDir, m_partial), &m_lastError, [this](double) { emit working(); },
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
    // The joined file's frames must equal the input's, using the cheap packet count first.
    countJoinedFrames(
        this, &m_probe, m_encoderDir, m_partial, m_plan.totalFrames,
        [this](const QJsonObject &answer, const QString &error) { outputProbed(answer, error); },
        [this](double) { emit working(); });
}

void ChunkJoiner::outputProbed(const QJsonObject &answer, const QString &error)
{
    if (m_stopped) {
        end(false, QStringLiteral("stopped"));
        return;
    }
    if (!error.isEmpty()) {
        end(false, QStringLiteral("the joined output cannot be read: %1").arg(error));
        return;
    }
    const qint64 frames = countedFrames(answer);
    const QJsonObject video = firstStream(answer, QStringLiteral("video"));
    const QJsonObject sound = firstStream(answer, QStringLiteral("audio"));
    const double videoSeconds = video.isEmpty() ? -1 : streamSeconds(video);
    const double soundSeconds = sound.isEmpty() ? -1 : streamSeconds(sound);
    // A count of -1 (no video found) is shown as 0.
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
        // Example: a sound of 600.05 s, a picture of 600.00 s and 40000 us frames allow 0.05 +
        // 0.04 + 0.001 = 0.091 s between sound and picture.
        const double allowed = std::abs(m_soundSeconds - double(m_plan.videoUs()) / 1e6) + double(m_plan.frameUs) / 1e6 + 0.001;
        if (gap > allowed) {
            end(false, QStringLiteral("in the joined output the sound is %1 s and the picture %2 s long")
                           .arg(soundSeconds, 0, 'f', 3)
                           .arg(videoSeconds, 0, 'f', 3));
            return;
        }
    }
    if (!m_publish) {
        // m_output becomes the partial file in the work folder, handed to the caller; m_partial is
        // emptied so end does not remove it.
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
            // The work folder is removed only once the output has its name; every earlier failure
            // keeps it and its pieces for the next run.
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
            // rename: the next free name is tried on the next turn.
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
    // The output path goes out only on success, and only the first call reports.
    emit finished(succeeded, succeeded ? m_output : QString(), reason);
}
