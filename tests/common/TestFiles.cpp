#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace TestUtil {

QString programDir() { return QStringLiteral(ZENDREL_PROGRAM_DIR); }
QString encoderPath() { return QStringLiteral(LIBM9S_PATH); }
QString sourceDir() { return QStringLiteral(ZENDREL_SOURCE_DIR); }

static void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(from).relativeFilePath(it.filePath());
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
    QFile::remove(dir + QStringLiteral("/config.ini"));
    QFile::remove(dir + QStringLiteral("/logFile.txt"));
    QFile::remove(dir + QStringLiteral("/zendrel"));
    QFile::remove(dir + QStringLiteral("/libm9s.exe"));
    if (withEncoder) {
        QFile::copy(encoderPath(), dir + QStringLiteral("/libm9s.exe"));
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
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeHardwareFfmpeg(const QString &path, const QString &version, const QStringList &working,
                         const QString &hanging)
{
    QString script = QStringLiteral("#!/bin/sh\n"
                                    "echo \"$*\" >> \"$0.calls\"\n"
                                    "if [ \"$1\" = -version ]; then echo \"ffmpeg version %1 Copyright (c) 2000\"; exit 0; fi\n"
                                    "case \" $* \" in\n")
                         .arg(version);
    for (const QString &encoder : working) {
        const bool vaapi = encoder.endsWith(QLatin1String("_vaapi"));
        script += QStringLiteral("  *%1\" -c:v %2 \"*) exit 0 ;;\n")
                      .arg(vaapi ? QStringLiteral("\" -vaapi_device /dev/dri/renderD128 \"*hwupload") : QString(),
                           encoder);
    }
    if (!hanging.isEmpty())
        script += QStringLiteral("  *\" -c:v %1 \"*) exec sleep 60 ;;\n").arg(hanging);
    script += QStringLiteral("esac\necho \"Cannot load the driver\" >&2\nexit 1\n");
    writeFile(path, script.toUtf8());
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

bool run(const QString &program, const QStringList &args, QByteArray *out, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void makeClip(const QString &path, const QString &video, const QString &audio)
{
    QStringList args{"-v", "error", "-y"};
    if (!video.isEmpty())
        args << QStringList{"-f", "lavfi", "-i", video};
    if (!audio.isEmpty())
        args << QStringList{"-f", "lavfi", "-i", audio, "-c:a", "mp2", "-b:a", "64k"};
    if (!video.isEmpty())
        args << QStringList{"-c:v", "mpeg4"};
    args << path;
    QByteArray log;
    if (!run(QStringLiteral("ffmpeg"), args, &log))
        qFatal("cannot make %s: %s", qPrintable(path), log.constData());
}

QByteArray probe(const QString &path)
{
    QByteArray text;
    run(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "stream=codec_type,codec_name:format=duration", "-of", "flat", path}, &text);
    return text;
}

bool processGroupAlive(qint64 pgid)
{
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool isPid = false;
        it.fileName().toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(it.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> f = s.mid(close + 2).split(' ');
        if (f.size() > 2 && f[2].toLongLong() == pgid && f[0] != "Z" && f[0] != "X")
            return true;
    }
    return false;
}

bool processGroupGone(qint64 pgid, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (processGroupAlive(pgid)) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace TestUtil
