/*
 * Builds the files, folders and fake programs the tests use, and inspects the processes those
 * tests leave behind. Most helpers go through run(), which starts a program, waits with a timeout
 * and reports success; makeClip, makeFilm and probe use it to call ffmpeg and ffprobe. writeFile
 * backs the fixture builders. processGroupStates scans /proc directly, and processGroupAlive and
 * processGroupGone poll it. The three path functions return values fixed at build time by
 * preprocessor definitions.
 */
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestUtil {

QString programDir() { return QStringLiteral(ZENDREL_PROGRAM_DIR); }
QString encoderPath() { return QStringLiteral(LIBM9S_PATH); }
QString sourceDir() { return QStringLiteral(ZENDREL_SOURCE_DIR); }

static void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    // Hidden entries are included so dot-files are copied too, and directories are visited so that
    // empty ones are recreated.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(from).relativeFilePath(it.filePath());
        // QFile::copy does not overwrite, so a target that already exists keeps its content.
        if (it.fileInfo().isDir())
            QDir().mkpath(to + QLatin1Char('/') + rel);
        else
            QFile::copy(it.filePath(), to + QLatin1Char('/') + rel);
    }
}

QString makeProgramDir(const QTemporaryDir &tmp, bool withEncoder)
{
    const QString dir = tmp.path() + QStringLiteral("/Zendrel");
    copyTree(programDir(), dir);
    // These four are removed from the copy so that settings or a log left in the build folder stay
    // out of the test, and libm9s.exe is present only when withEncoder asks for it.
    QFile::remove(dir + QStringLiteral("/config.ini"));
    QFile::remove(dir + QStringLiteral("/logFile.txt"));
    QFile::remove(dir + QStringLiteral("/zendrel"));
    QFile::remove(dir + QStringLiteral("/libm9s.exe"));
    if (withEncoder) {
        QFile::copy(encoderPath(), dir + QStringLiteral("/libm9s.exe"));
        // Sets rwxr-xr-x on the copied encoder so the tests can execute it.
        QFile::setPermissions(dir + QStringLiteral("/libm9s.exe"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    return dir + QLatin1Char('/');
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as failure just as a failed open does, and qFatal ends the whole test
    // program.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeHardwareFfmpeg(const QString &path, const QString &version, const QStringList &working,
                         const QString &hanging)
{
    // The script logs each call's arguments to a file named after itself and answers -version
    // first. Otherwise it matches the padded string " $* ", so " -c:v name " matches only a whole
    // encoder name.
    QString script = QStringLiteral("#!/bin/sh\n"
                                    "echo \"$*\" >> \"$0.calls\"\n"
                                    "if [ \"$1\" = -version ]; then echo \"ffmpeg version %1 Copyright (c) 2000\"; exit 0; fi\n"
                                    "case \" $* \" in\n")
                         .arg(version);
    for (const QString &encoder : working) {
        const bool vaapi = encoder.endsWith(QLatin1String("_vaapi"));
        // A VAAPI pattern also needs the render device option and then some hwupload text before "
        // -c:v h264_vaapi "; without both, the call fails.
        script += QStringLiteral("  *%1\" -c:v %2 \"*) exit 0 ;;\n")
                      .arg(vaapi ? QStringLiteral("\" -vaapi_device /dev/dri/renderD128 \"*hwupload") : QString(),
                           encoder);
    }
    // This case comes after the working encoders, so an encoder named in both lists exits 0
    // instead of hanging.
    if (!hanging.isEmpty())
        script += QStringLiteral("  *\" -c:v %1 \"*) exec sleep 60 ;;\n").arg(hanging);
    // Any call that no case caught prints a driver error and exits 1.
    script += QStringLiteral("esac\necho \"Cannot load the driver\" >&2\nexit 1\n");
    writeFile(path, script.toUtf8());
    // Adds execute rights so the script can run in place of ffmpeg.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

int makeWalkTree(const QString &root)
{
    const auto at = [&root](const char *rel) { return root + QLatin1Char('/') + QString::fromUtf8(rel); };
    for (const char *file : {"a.avi", "UP.AVI", "b.txt", "noext", "h.mp3", "sub/d.mp4", "sub/deeper/e.avi",
                             "sub/deeper/notes.txt", "sub/f.mkv",
                             "clips.avi/g.avi", // a folder whose name passes as a file
                             ".hidden/hid.avi", "with blanks/vid\u00e9o \u00f1and\u00fa.avi", "plainfile"})
        writeFile(at(file), "x");
    // QFile::link fails when the link already exists, so building twice in one root returns -1.
    // gone.avi is never created, so dangling.avi dangles, and loop/again points back at its own
    // parent.
    const bool made = QDir().mkpath(at("empty")) && QDir().mkpath(at("loop")) &&
                      QFile::link(at("sub"), at("alias.avi")) && // a link to a folder, named like a file
                      QFile::link(at("sub"), at("sublink")) && QFile::link(at("loop"), at("loop/again")) &&
                      QFile::link(at("gone.avi"), at("dangling.avi"));
    const QByteArray pipe = QFile::encodeName(at("sub/pipe"));
    if (!made || ::mkfifo(pipe.constData(), 0600) != 0)
        return -1;
    // O_NONBLOCK keeps the open from waiting for a peer. The returned descriptor is the pipe's
    // writer and stays open until the caller closes it.
    return ::open(pipe.constData(), O_RDWR | O_NONBLOCK);
}

const QList<QByteArray> &defaultProfileTriples()
{
    static const QList<QByteArray> triples = {"mpeg4|mpeg4;msmpeg4|0", "-1|-1;400;800|1", "25|15;25;30|1",
                                              "-1|-1;320x240|1",       "libmp3lame|libmp3lame;ac3|1",
                                              "128|96;128|1",          "44100|-1;44100|1", "2|1;2|1"};
    return triples;
}

QByteArray profileLine(const QByteArray &name, const QByteArray &ext, const QByteArray &format,
                       const QList<QByteArray> &triples, const QByteArray &hasVideo)
{
    QList<QByteArray> t = triples;
    // Fills positions t.size() to 7 from the defaults: with two triples given, defaults 2 to 7
    // follow. Triples past the eighth are dropped by the mid calls below.
    for (qsizetype i = t.size(); i < 8; ++i)
        t.append(defaultProfileTriples()[i]);
    QList<QByteArray> f = {name, "remark", ext, format};
    f += t.mid(0, 4);
    f.append(hasVideo);
    f += t.mid(4, 4);
    f.append("0");
    // The fields are name, "remark", ext, format, triples 0 to 3, hasVideo, triples 4 to 7 and
    // "0", fourteen in all.
    return f.join("[KESTRUN]");
}

QStringList profileListingOrder(const QString &folder)
{
    QStringList paths;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return paths;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // readdir also yields "." and ".."; the .pf test drops them.
    while (dirent *e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        const QString path = prefix + name;
        // The suffix match ignores case, and a directory named like x.pf is left out.
        if (name.endsWith(QLatin1String(".pf"), Qt::CaseInsensitive) && !QFileInfo(path).isDir())
            paths.append(path);
    }
    ::closedir(dir);
    return paths;
}

bool run(const QString &program, const QStringList &args, QByteArray *out, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // On timeout the process is killed and reaped before returning false, and *out is left
    // unchanged.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = p.readAll();
    // A crash counts as failure even when its exit code reads 0.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void makeClip(const QString &path, const QString &video, const QString &audio)
{
    QStringList args{"-v", "error", "-y"};
    if (!video.isEmpty())
        args << QStringList{"-f", "lavfi", "-i", video};
    // The -c:a and -b:a options come after the inputs, so they apply to the output file.
    if (!audio.isEmpty())
        args << QStringList{"-f", "lavfi", "-i", audio, "-c:a", "mp2", "-b:a", "64k"};
    if (!video.isEmpty())
        args << QStringList{"-c:v", "mpeg4"};
    args << path;
    QByteArray log;
    if (!run(QStringLiteral("ffmpeg"), args, &log))
        qFatal("cannot make %s: %s", qPrintable(path), log.constData());
}

void makeFilm(const QString &path, int seconds)
{
    const QString srt = path + QStringLiteral(".srt"), d = QString::number(seconds);
    writeFile(srt, "1\n00:00:00,200 --> 00:00:01,000\nHello\n");
    QByteArray log;
    // Maps every stream of all four inputs: the video, two audio streams encoded as AAC and Opus,
    // and the subtitle file with its single cue from 0.2 s to 1 s.
    if (!run(QStringLiteral("ffmpeg"),
             {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=" + d, "-f", "lavfi", "-i",
              "sine=frequency=440:duration=" + d, "-f", "lavfi", "-i", "sine=frequency=660:duration=" + d, "-i", srt,
              "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "libx264", "-preset", "ultrafast", "-c:a:0", "aac",
              "-c:a:1", "libopus", "-c:s", "srt", "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fra",
              "-metadata:s:a:1", "title=Français", "-metadata:s:s", "language=eng", path},
             &log))
        qFatal("cannot make %s: %s", qPrintable(path), log.constData());
    QFile::remove(srt);
}

QByteArray probe(const QString &path)
{
    QByteArray text;
    // The result is ignored: a failed run still returns whatever it printed, and a timeout returns
    // an empty array.
    run(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "stream=codec_type,codec_name:format=duration", "-of", "flat", path}, &text);
    return text;
}

QString processGroupStates(qint64 pgid)
{
    QString found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool isPid = false;
        // Only numeric /proc entries are processes.
        it.fileName().toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(it.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid pgrp ...: the name may hold spaces.
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        if (close < 0)
            continue;
        // Splits after the last ')', since the name may contain one. For "42 (a b) S 1 42 ...", f
        // begins S, 1, 42, so f[2] is the group.
        const QList<QByteArray> f = s.mid(close + 2).split(' ');
        // Zombie (Z) and dead (X) processes are skipped; each other member of the group adds one
        // state letter.
        if (f.size() > 2 && f[2].toLongLong() == pgid && f[0] != "Z" && f[0] != "X")
            found += QString::fromLatin1(f[0]);
    }
    return found;
}

bool processGroupAlive(qint64 pgid)
{
    return !processGroupStates(pgid).isEmpty();
}

bool processGroupGone(qint64 pgid, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms, so the default 3000 ms allows about 150 checks before returning false.
    while (processGroupAlive(pgid)) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace TestUtil
