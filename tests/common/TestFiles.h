#pragma once
// Helpers for every test program, the engine's included: no Qt Gui here.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestUtil {

// The assembled program folder of the build, and the built encoder program.
QString programDir();
QString encoderPath();
QString sourceDir();

// A fresh copy of the program folder (language, profile, skins, bitmaps,
// plug.exe; libm9s.exe too when withEncoder) in a temporary folder.
// Returns its path with a trailing "/".
QString makeProgramDir(const QTemporaryDir &tmp, bool withEncoder = true);

// Writes bytes to a file, creating folders; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// The folder tree a walk through folders must survive: media files of any
// letter case among other files, sub-folders, a hidden folder, a folder
// named like a file, links to folders, a link loop, a dangling link, and a
// named pipe (sub/pipe) with a writer and no data, on which a read would
// block. Returns the pipe's writer, which the caller closes at the end,
// or -1 when the tree could not be made.
int makeWalkTree(const QString &root);

// The setting triples a test profile gets where a test names none, in box
// order (video codec, bit rate, frame rate, size, audio codec, bit rate,
// sample rate, channels).
const QList<QByteArray> &defaultProfileTriples();

// A plain profile line: name, extension, format and the eight triples in
// box order, the defaults after those given.
QByteArray profileLine(const QByteArray &name, const QByteArray &ext, const QByteArray &format,
                       const QList<QByteArray> &triples = {}, const QByteArray &hasVideo = "1");

// The .pf files of a folder in the order the folder lists its entries
// (POSIX readdir), not sorted.
QStringList profileListingOrder(const QString &folder);

// Runs a program to its end (killed after timeoutMs); true for exit code 0.
// Standard output and error, merged, go to *out when given.
bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr, int timeoutMs = 60000);

// Makes a short clip with ffmpeg from lavfi sources (video and/or audio;
// an empty source is left out), MPEG-4 video and MP2 audio unless the
// extension asks for something else. Fails the test program on error.
void makeClip(const QString &path, const QString &video, const QString &audio = QString());

// A short film in MKV: 160x120 H.264 video, English AAC, French Opus titled
// "Français" and an English SRT subtitle. Fails the test program on error.
void makeFilm(const QString &path, int seconds = 2);

// What ffprobe says about a file: stream codec types and names and the
// format's duration, in ffprobe's "flat" form.
QByteArray probe(const QString &path);

// A stand-in for FFmpeg on a machine with graphics hardware, which this
// one lacks: "-version" names the version; a one-frame test encode succeeds
// for the encoders in `working` (VAAPI ones only with the render device and
// the frame upload asked for), hangs for `hanging` and fails for the rest.
// Each call's arguments go to a line of path + ".calls".
void writeHardwareFfmpeg(const QString &path, const QString &version, const QStringList &working,
                         const QString &hanging = QString());

// The state letters (/proc/<pid>/stat) of every live process of a group,
// zombies left out: "T" for each one held.
QString processGroupStates(qint64 pgid);

// True while some process of the group (the encoder and what it started)
// is alive; zombies do not count.
bool processGroupAlive(qint64 pgid);
// Waits up to timeoutMs for the group to end.
bool processGroupGone(qint64 pgid, int timeoutMs = 3000);

} // namespace TestUtil
