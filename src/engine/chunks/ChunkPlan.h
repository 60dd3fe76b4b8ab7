#pragma once
// A long file converted in pieces: its video cut into chunks of an exact
// number of frames, each encoded on its own (anywhere that sees the work
// folder), the sound encoded once, and everything joined as it is. The plan
// lives in a hidden work folder beside the output, named after what was
// asked (input, format, settings, chunk length), so that the same request
// finds the same folder again and reuses every finished piece.

#include "engine/queue/Job.h"

#include <QList>
#include <QString>
#include <QStringList>

// Whether a run converts long files in chunks, and how.
struct ChunkSplitting
{
    bool enabled = false;  // off: every file is converted whole
    int minSeconds = 600;  // files at least this long; 0: every file, probed or not
    int chunkSeconds = 60; // about this much video in a chunk
    int parallel = 0;      // pieces encoded at once; 0: the run's number of encoders
    QString formatKey;     // names the work folder with the settings; empty: the format's name
};

// How far an interrupted conversion in chunks had come.
struct ChunksDone
{
    int done = 0;  // finished pieces (chunks and the sound)
    int total = 0; // every piece of the plan
};

struct ChunkPiece
{
    qint64 startUs = 0;    // the first frame's time in the input
    qint64 durationUs = 0; // up to the next chunk's first frame (the last: its frames' length)
    qint64 frames = 0;
};

struct ChunkPlan
{
    // What was asked; the work folder's name comes from these.
    QString input; // absolute
    qint64 inputSize = 0;
    qint64 inputModifiedMs = 0;
    QString formatKey; // the format's name as zendrel-cli lists it
    JobSettings settings;
    QString output; // the output's name as wished; the join may pick a free one
    QString ifExists = QStringLiteral("rename"); // rename, skip or overwrite
    int chunkSeconds = 60;

    // What the input holds.
    QList<ChunkPiece> chunks;
    qint64 totalFrames = 0;
    qint64 frameUs = 0;       // one frame's length at the input's rate, for the sound's check
    qint64 videoUs() const;   // the chunks' lengths together
    bool withSound = false;   // sound or subtitles to encode once beside the chunks

    QString workFolder; // absolute, no trailing slash

    // Why settings cannot be converted in chunks (empty when they can): the
    // format must encode video at the input's frame rate.
    static QString refusal(const JobSettings &settings, const QString &formatKey);

    // The folder for a request (input, format, settings, chunk length and
    // output set): ".NAME.EXT.HASH.zendrel-chunks" beside the output.
    static QString workFolderFor(const ChunkPlan &request);
    // Fills in what the input is now (its absolute path, size and time) and
    // the work folder; false when the input is no file.
    bool locate();
    // An earlier run's plan of the same request and how many of its pieces
    // are finished; total is 0 when there is none.
    static ChunksDone earlierRun(ChunkPlan request);

    static constexpr const char *PlanFileName = "plan.json";
    QString planFile() const { return workFolder + QLatin1Char('/') + QLatin1String(PlanFileName); }
    // Chunk number n counts from 1.
    QString chunkFile(int n) const;
    // The sound, subtitles and tags, in the output's own format.
    QString soundFile() const;
    QString listFile() const { return workFolder + QStringLiteral("/chunks.ffconcat"); }

    // "1", "2", ... and "audio": every piece the plan needs.
    QStringList pieceNames() const;
    // The pieces not yet under their final name in the work folder.
    QStringList missingPieces() const;
    bool pieceDone(const QString &piece) const;

    // The encoder's words for a piece (the program first), writing into
    // partialPath; empty, with error set, for a name the plan has not.
    QStringList encodeCommand(const QString &encoderDir, const QString &piece, const QString &partialPath,
                              QString *error) const;
    // The ffconcat list of every chunk with its exact length.
    QByteArray concatList() const;
    // The join's words, writing into partialPath.
    QStringList joinCommand(const QString &encoderDir, const QString &partialPath) const;
    // The frames a piece must hold (0 for the sound).
    qint64 expectedFrames(const QString &piece) const;

    QByteArray toJson() const;
    // A plan file as written by toJson(); error says what is wrong with it.
    static ChunkPlan fromJson(const QByteArray &json, QString *error);
    // Reads the plan of a work folder; error names the folder and the fault.
    static ChunkPlan load(const QString &workFolder, QString *error);
    // Writes the plan file in one step (nothing half-written is ever read).
    bool save(QString *error) const;

    // Where chunks start: the key frame nearest each multiple of the chunk
    // length from the first frame (at most half a chunk away, else the
    // first frame at or after it).
    // framesUs: every frame's time, in order; keyFrames: their indexes.
    static QList<ChunkPiece> cut(const QList<qint64> &framesUs, const QList<int> &keyFrames, qint64 lastFrameUs,
                                 int chunkSeconds);
};
