/*
 * Turns a conversion request into a plan of chunks and back. The request's fields, written as
 * compact JSON and hashed, name the work folder; the whole plan (the request plus the chunks found
 * in the input) is saved there as plan.json and read back with checks on every field. Pieces are
 * the chunk numbers "1" to n and, with sound, "audio". A piece counts as finished only by a
 * non-empty file under its final name, so missingPieces and earlierRun are worked out from the
 * folder alone. cut picks the chunk starts from a probe's frame times, and encodeCommand,
 * concatList and joinCommand turn the plan into the encoder's words and the join's list.
 */
#include "engine/chunks/ChunkPlan.h"

#include "engine/profiles/JobCommand.h"
#include "engine/profiles/SettingBoxes.h"
#include "engine/profiles/SettingChoices.h"
#include "engine/profiles/TargetSize.h"

#include <QCryptographicHash>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

// The sound's piece name; chunk pieces are numbers from 1, so "audio" can never clash with one.
const QString SoundPiece = QStringLiteral("audio");
// Chunks go into Matroska whatever the output's format: it holds every
// codec, and its time stamps carry the chunk through the join unchanged.
const QString ChunkFormat = QStringLiteral("matroska");
// Used both for the chunk file names and as the chunks' extension in encodeCommand, so name and
// container agree.
const QString ChunkExtension = QStringLiteral("mkv");

// Every setting box is stored under its own name, so a box added to SettingBoxes goes into the
// folder's hash and the plan file with no change here.
QJsonObject settingsJson(const JobSettings &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), s.formatName);
    o.insert(QStringLiteral("extension"), s.extension);
    o.insert(QStringLiteral("video"), s.hasVideo);
    for (int b = 0; b < SettingBoxes::BoxCount; ++b) {
        const auto box = SettingBoxes::Box(b);
        o.insert(SettingBoxes::name(box), SettingBoxes::value(s, box));
    }
    o.insert(QStringLiteral("audioTracks"), s.audioTracks);
    o.insert(QStringLiteral("subtitleTracks"), s.subtitleTracks);
    return o;
}

// A plan without "video" reads as having video; a missing box is handed to setValue as an empty
// string.
JobSettings settingsFrom(const QJsonObject &o)
{
    JobSettings s;
    s.formatName = o.value(QStringLiteral("format")).toString();
    s.extension = o.value(QStringLiteral("extension")).toString();
    s.hasVideo = o.value(QStringLiteral("video")).toBool(true);
    for (int b = 0; b < SettingBoxes::BoxCount; ++b) {
        const auto box = SettingBoxes::Box(b);
        SettingBoxes::setValue(s, box, o.value(SettingBoxes::name(box)).toString());
    }
    s.audioTracks = o.value(QStringLiteral("audioTracks")).toString();
    s.subtitleTracks = o.value(QStringLiteral("subtitleTracks")).toString();
    return s;
}

// The request alone: what names the work folder.
QJsonObject requestJson(const ChunkPlan &p)
{
    // Size and time go as text, like every large number here. ifExists, the chunks and the work
    // folder stay out, so changing what to do with an existing output keeps the same folder.
    QJsonObject o;
    o.insert(QStringLiteral("input"), p.input);
    o.insert(QStringLiteral("inputSize"), QString::number(p.inputSize));
    o.insert(QStringLiteral("inputModifiedMs"), QString::number(p.inputModifiedMs));
    o.insert(QStringLiteral("formatKey"), p.formatKey);
    o.insert(QStringLiteral("settings"), settingsJson(p.settings));
    o.insert(QStringLiteral("output"), p.output);
    o.insert(QStringLiteral("chunkSeconds"), p.chunkSeconds);
    return o;
}

// Exact to the microsecond: 1500000 gives "1.500000". Used for chunk starts and for the ffconcat
// durations.
QString secondsText(qint64 us)
{
    return QString::number(double(us) / 1e6, 'f', 6);
}

// Large numbers travel as text: JSON's numbers are doubles.
qint64 number(const QJsonValue &v, bool *ok)
{
    // ok is only ever cleared, never set, so one flag collects the failures of many fields. A
    // value stored as a JSON number rather than text has no string form, so it reads as a failure.
    bool good = false;
    const qint64 n = v.toString().toLongLong(&good);
    if (!good)
        *ok = false;
    return n;
}

} // namespace

// The checks run in this order and the first that fails gives the reason; an empty frame rate
// counts as the input's own.
QString ChunkPlan::refusal(const JobSettings &s, const QString &formatKey)
{
    if (!s.hasVideo)
        return QStringLiteral("the format %1 holds no video to cut into chunks").arg(formatKey);
    if (s.videoCodec == QLatin1String("copy"))
        return QStringLiteral("the format %1 copies the video; only encoded video is cut into chunks").arg(formatKey);
    if (!SettingChoices::isAuto(s.frameRate) && !s.frameRate.isEmpty())
        return QStringLiteral("chunks keep the input's frame rate; the frame rate %1 does not go with them (--set "
                              "framerate=auto)")
            .arg(s.frameRate);
    if (s.subtitleTracks.contains(QLatin1String("burn:")))
        return QStringLiteral("subtitles drawn into the picture do not go with chunks");
    if (TargetSize::looksLikeSize(s.videoBitrate))
        return QStringLiteral("a target size is worked out for the whole file; it does not go with chunks");
    return {};
}

// Any change in input path, size, modification time, format key, settings, output or chunk length
// gives another hash and so another folder; 12 hex digits of the SHA-1 are kept.
QString ChunkPlan::workFolderFor(const ChunkPlan &request)
{
    const QByteArray key = QJsonDocument(requestJson(request)).toJson(QJsonDocument::Compact);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12));
    const QFileInfo out(request.output);
    // Long names are cut to leave room within the 255 bytes a name may have.
    QString name = out.fileName();
    // At most 200 bytes, plus the leading dot, the dot before the hash, 12 hash digits and
    // ".zendrel-chunks" (15), makes at most 229 bytes. One UTF-16 unit goes per turn.
    while (QFile::encodeName(name).size() > 200)
        name.chop(1);
    // The leading dot hides the folder on Unix-like systems.
    return out.absolutePath() + QStringLiteral("/.") + name + QLatin1Char('.') + hash + QStringLiteral(".zendrel-chunks");
}

bool ChunkPlan::locate()
{
    const QFileInfo info(input);
    // The path is made absolute before the check, so input is absolute even when false is
    // returned.
    input = info.absoluteFilePath();
    if (!info.isFile())
        return false;
    inputSize = info.size();
    inputModifiedMs = info.lastModified().toMSecsSinceEpoch();
    // Must follow the size and time: both are part of the hash.
    workFolder = workFolderFor(*this);
    return true;
}

ChunksDone ChunkPlan::earlierRun(ChunkPlan request)
{
    // request is a copy, so locate's changes stay here. No plan, or one that fails to load, gives
    // {0, 0}.
    if (!request.locate() || !QFileInfo(request.planFile()).isFile())
        return {};
    QString error;
    const ChunkPlan plan = load(request.workFolder, &error);
    if (!error.isEmpty())
        return {};
    // Example: 10 chunks and the sound give 11 pieces; 3 missing gives {8, 11}.
    const int total = int(plan.pieceNames().size());
    return {total - int(plan.missingPieces().size()), total};
}

QString ChunkPlan::chunkFile(int n) const
{
    // Four digits at least: chunk 7 is "chunk-0007.mkv"; beyond 9999 the number simply grows
    // longer.
    return workFolder + QStringLiteral("/chunk-%1.%2").arg(n, 4, 10, QLatin1Char('0')).arg(ChunkExtension);
}

QString ChunkPlan::soundFile() const
{
    // The sound is encoded with the output's own settings, so it takes the output's extension, not
    // Matroska.
    return workFolder + QStringLiteral("/sound.") + settings.extension;
}

qint64 ChunkPlan::videoUs() const
{
    qint64 total = 0;
    for (const ChunkPiece &c : chunks)
        total += c.durationUs;
    return total;
}

QStringList ChunkPlan::pieceNames() const
{
    QStringList names;
    // Chunks count from 1 to match chunkFile; "audio" comes last and only with sound.
    for (int n = 1; n <= chunks.size(); ++n)
        names << QString::number(n);
    if (withSound)
        names << SoundPiece;
    return names;
}

bool ChunkPlan::pieceDone(const QString &piece) const
{
    const QString path = piece == SoundPiece ? soundFile() : chunkFile(piece.toInt());
    const QFileInfo info(path);
    // An empty file, as a killed encoder may leave, counts as not done.
    return info.isFile() && info.size() > 0;
}

QStringList ChunkPlan::missingPieces() const
{
    QStringList missing;
    for (const QString &piece : pieceNames())
        if (!pieceDone(piece))
            missing << piece;
    return missing;
}

qint64 ChunkPlan::expectedFrames(const QString &piece) const
{
    bool ok = false;
    const int n = piece.toInt(&ok);
    // "audio" and any name outside 1..chunks give 0, which callers take as no frame check.
    return ok && n >= 1 && n <= chunks.size() ? chunks.at(n - 1).frames : 0;
}

QStringList ChunkPlan::encodeCommand(const QString &encoderDir, const QString &piece, const QString &partialPath,
                                     QString *error) const
{
    JobSettings s = settings;
    QString start;
    QStringList extra;
    // "audio" in a plan without sound falls through to the chunk branch and is refused there,
    // since it is no number.
    if (piece == SoundPiece && withSound) {
        s.hasVideo = false;
    } else {
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (!ok || n < 1 || n > chunks.size()) {
            *error = QStringLiteral("no piece %1 in the plan (the pieces are 1 to %2%3)")
                         .arg(piece)
                         .arg(chunks.size())
                         .arg(withSound ? QStringLiteral(" and audio") : QString());
            return {};
        }
        const ChunkPiece &c = chunks.at(n - 1);
        // A chunk keeps the output's codec settings but goes into Matroska, with no audio or
        // subtitles, which the sound piece carries.
        s.formatName = ChunkFormat;
        s.extension = ChunkExtension;
        s.audioTracks.clear();
        s.subtitleTracks.clear();
        // A microsecond before the chunk's first frame: that frame, and none
        // before it, starts the chunk.
        start = secondsText(std::max<qint64>(0, c.startUs - 1));
        extra << QStringLiteral("-an") << QStringLiteral("-subtitles") << QStringLiteral("none")
              << QStringLiteral("-frames") << QString::number(c.frames);
    }
    // The piece's own words (no audio, the frame limit) follow those of the whole conversion, and
    // -inplace comes last.
    QStringList words = JobCommand::build(encoderDir, input, partialPath, start, QString(), s).arguments;
    return words << extra << QStringLiteral("-inplace");
}

QByteArray ChunkPlan::concatList() const
{
    // Quotes in a path become '\'' inside the quoted name, as ffconcat reads them; "file:" keeps a
    // path with a colon from being taken for a protocol.
    QByteArray list = "ffconcat version 1.0\n";
    for (int n = 1; n <= chunks.size(); ++n) {
        QByteArray path = QFile::encodeName(chunkFile(n));
        path.replace('\'', "'\\''");
        // Each chunk's duration is the plan's, so the join places every chunk by the plan's times,
        // not by the chunk's own end.
        list += "file 'file:" + path + "'\nduration " + secondsText(chunks.at(n - 1).durationUs).toLatin1() + '\n';
    }
    return list;
}

QStringList ChunkPlan::joinCommand(const QString &encoderDir, const QString &partialPath) const
{
    // The tag a whole-file conversion would give the video.
    const QStringList whole = JobCommand::build(encoderDir, input, partialPath, QString(), QString(), settings).arguments;
    // Only the program, the first word of the whole conversion's command, is taken; the rest is
    // the join's own.
    QStringList words{whole.first(), QStringLiteral("-i"), listFile(), QStringLiteral("-join")};
    if (withSound)
        words << QStringLiteral("-with") << soundFile();
    // The output takes the settings' format, not Matroska.
    words << QStringLiteral("-y") << QStringLiteral("-f") << settings.formatName << partialPath;
    // The video tag is copied only when the whole conversion would set one and a value follows it.
    const qsizetype tag = whole.indexOf(QStringLiteral("-vtag"));
    if (tag >= 0 && tag + 1 < whole.size())
        words << QStringLiteral("-vtag") << whole.at(tag + 1);
    return words << QStringLiteral("-inplace");
}

QByteArray ChunkPlan::toJson() const
{
    // The request fields, then what the probe found; chunks are [start, duration, frames] triples
    // of text.
    QJsonObject o = requestJson(*this);
    o.insert(QStringLiteral("ifExists"), ifExists);
    o.insert(QStringLiteral("totalFrames"), QString::number(totalFrames));
    o.insert(QStringLiteral("frameUs"), QString::number(frameUs));
    o.insert(QStringLiteral("withSound"), withSound);
    QJsonArray list;
    for (const ChunkPiece &c : chunks)
        list.append(QJsonArray{QString::number(c.startUs), QString::number(c.durationUs), QString::number(c.frames)});
    o.insert(QStringLiteral("chunks"), list);
    return QJsonDocument(o).toJson();
}

ChunkPlan ChunkPlan::fromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // p is returned in every case, filled as far as it could be read; only error says whether it
    // may be used.
    ChunkPlan p;
    if (!doc.isObject()) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                               : QStringLiteral("it holds no plan");
        return p;
    }
    const QJsonObject o = doc.object();
    bool ok = true;
    p.input = o.value(QStringLiteral("input")).toString();
    p.inputSize = number(o.value(QStringLiteral("inputSize")), &ok);
    p.inputModifiedMs = number(o.value(QStringLiteral("inputModifiedMs")), &ok);
    p.formatKey = o.value(QStringLiteral("formatKey")).toString();
    p.settings = settingsFrom(o.value(QStringLiteral("settings")).toObject());
    p.output = o.value(QStringLiteral("output")).toString();
    p.ifExists = o.value(QStringLiteral("ifExists")).toString();
    p.chunkSeconds = o.value(QStringLiteral("chunkSeconds")).toInt();
    p.totalFrames = number(o.value(QStringLiteral("totalFrames")), &ok);
    p.frameUs = number(o.value(QStringLiteral("frameUs")), &ok);
    p.withSound = o.value(QStringLiteral("withSound")).toBool();
    qint64 frames = 0;
    for (const QJsonValue &v : o.value(QStringLiteral("chunks")).toArray()) {
        const QJsonArray a = v.toArray();
        // A short triple reads its missing entries as undefined, which fail as numbers and clear
        // ok.
        const ChunkPiece c{number(a.at(0), &ok), number(a.at(1), &ok), number(a.at(2), &ok)};
        if (c.frames <= 0 || c.durationUs <= 0 || c.startUs < 0)
            ok = false;
        frames += c.frames;
        p.chunks << c;
    }
    // Besides every number, the chunks' frames must add up to totalFrames, the chunk length must
    // be above 0 and ifExists must be one of the three known values.
    if (!ok || p.input.isEmpty() || p.output.isEmpty() || p.settings.formatName.isEmpty() || p.chunks.isEmpty() ||
        frames != p.totalFrames || p.chunkSeconds <= 0 ||
        !QStringList{QStringLiteral("rename"), QStringLiteral("skip"), QStringLiteral("overwrite")}.contains(p.ifExists))
        *error = QStringLiteral("it is incomplete or damaged");
    return p;
}

ChunkPlan ChunkPlan::load(const QString &workFolder, QString *error)
{
    const QString folder = QFileInfo(workFolder).absoluteFilePath();
    QFile file(folder + QLatin1Char('/') + QLatin1String(PlanFileName));
    // A missing folder is told apart from an unreadable plan file in the message.
    if (!QFileInfo(folder).isDir()) {
        *error = QStringLiteral("%1 is no work folder of a conversion in chunks (no such folder)").arg(workFolder);
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 is no work folder of a conversion in chunks: %2 cannot be read (%3)")
                     .arg(workFolder, QLatin1String(PlanFileName), file.errorString());
        return {};
    }
    QString why;
    // At most 16 MiB (16 << 20 bytes) is read.
    ChunkPlan plan = fromJson(file.read(16 << 20), &why);
    if (!why.isEmpty()) {
        *error = QStringLiteral("the plan %1 cannot be used: %2; plan the conversion again").arg(file.fileName(), why);
        return {};
    }
    // The folder is not stored in the plan; it is where the plan was read from.
    plan.workFolder = folder;
    return plan;
}

bool ChunkPlan::save(QString *error) const
{
    // QSaveFile writes a temporary file and renames it on commit, so a failed save leaves any
    // earlier plan as it was.
    QSaveFile file(planFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(toJson()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write the plan %1: %2").arg(planFile(), file.errorString());
        return false;
    }
    return true;
}

QList<ChunkPiece> ChunkPlan::cut(const QList<qint64> &framesUs, const QList<int> &keyFrames, qint64 lastFrameUs,
                                 int chunkSeconds)
{
    // No frames give no chunks.
    QList<ChunkPiece> pieces;
    if (framesUs.isEmpty())
        return pieces;
    // Example: 60 s gives 60000000 us.
    const qint64 length = qint64(chunkSeconds) * 1000000;
    const qint64 first = framesUs.first();
    // The first chunk always starts at frame 0.
    QList<int> starts{0};
    // Each cut aims at a multiple of the length from the first frame, never
    // at the last cut plus a length: a key frame late by a few frames at
    // one cut would push every later one.
    for (qint64 k = 1;; ++k) {
        const qint64 target = first + k * length;
        // No last chunk shorter than half a chunk: the one before takes it.
        if (lastFrameUs - target < length / 2)
            break;
        int best = -1;
        // Starting just above half a chunk, only key frames within half a chunk of the target can
        // win.
        qint64 bestDistance = length / 2 + 1;
        // Only key frames after the last start are looked at, so the starts strictly increase.
        // keyFrames must be in ascending order.
        const auto after = std::lower_bound(keyFrames.begin(), keyFrames.end(), starts.last() + 1);
        for (auto key = after; key != keyFrames.end(); ++key) {
            const qint64 distance = std::abs(framesUs.at(*key) - target);
            // Frames are in time order, so once one key frame lies past the window every later one
            // does too.
            if (framesUs.at(*key) > target + length / 2)
                break;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = *key;
            }
        }
        // No key frame near enough: the first frame at or after the target, after the last start;
        // with none left, no more cuts.
        if (best < 0) {
            const auto at = std::lower_bound(framesUs.begin() + starts.last() + 1, framesUs.end(), target);
            best = int(at - framesUs.begin());
            if (best >= framesUs.size())
                break;
        }
        starts << best;
    }
    // An end index past the last frame closes the last chunk.
    starts << int(framesUs.size());
    for (int i = 0; i + 1 < starts.size(); ++i) {
        const int from = starts.at(i), to = starts.at(i + 1);
        // Every chunk lasts until the next chunk's first frame; the last one lasts until
        // lastFrameUs.
        const qint64 end = to < framesUs.size() ? framesUs.at(to) : lastFrameUs;
        // Starts are counted from the first frame's time, not from the input's zero.
        pieces << ChunkPiece{framesUs.at(from) - first, end - framesUs.at(from), qint64(to - from)};
    }
    return pieces;
}
