/*
 * Turns an input path into an output path and decides what happens when that path is already
 * taken. resolve checks pathTaken first, then sameFile against the input, then the remembered
 * answer. It calls the ask callback only while that answer is Skip. A single answer falls back to
 * Skip after one use, while the All answers stay. autoName puts (1) before the extension until the
 * name is free.
 */
#include "engine/OutputPlanner.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Where the folder part of a path ends (the index after its last separator).
qsizetype fileNameStart(const QString &path)
{
#ifdef Q_OS_WIN
    // On Windows a backslash, a slash or a drive colon ends the folder part, whichever comes last.
    const qsizetype sep = qMax(path.lastIndexOf(QLatin1Char('\\')),
                               qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char(':'))));
#else
    const qsizetype sep = path.lastIndexOf(QLatin1Char('/'));
#endif
    return sep + 1;
}

} // namespace

QString OutputPlanner::outputPath(const QString &folder, const QString &inputPath, const QString &extension)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Only '/' splits here. With folder /out, input /in/clip.v1.avi and extension mp4 the result
    // is /out/clip.v1.mp4; a name without a dot keeps all of it.
    QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return dir + name + QLatin1Char('.') + extension;
}

bool OutputPlanner::pathTaken(const QString &path)
{
    const QFileInfo info(path);
    // A dangling link has exists() false, so isSymLink is what makes it count as taken.
    return info.exists() || info.isSymLink();
}

bool OutputPlanner::sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Device and inode match for two spellings or two hard links of one file; a missing file fails
    // stat and gives false.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    const QString ca = QFileInfo(a).canonicalFilePath();
    // A missing file has an empty canonical path, so it never matches.
    return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

QString OutputPlanner::resolve(const QString &path, const QString &inputPath)
{
    if (!pathTaken(path))
        return path;

    // Writing there would destroy the input before the encoder reads it,
    // whatever the user answered.
    if (sameFile(path, inputPath))
        return autoName(path);

    if (m_remembered == Skip)
        m_remembered = m_ask ? m_ask(path) : Skip;

    switch (m_remembered) {
    case Overwrite:
        m_remembered = Skip;
        return path;
    case OverwriteAll:
        return path;
    case AutoName:
        m_remembered = Skip;
        return autoName(path);
    case AutoNameAll:
        return autoName(path);
    case Skip:
    case SkipAll:
    default:
        // A plain Skip leaves the remembered answer at Skip, so the next collision asks again;
        // SkipAll stays and skips every later one.
        return QString();
    }
}

QString OutputPlanner::autoName(const QString &path)
{
    QString candidate = path;
    while (pathTaken(candidate)) {
        const qsizetype nameStart = fileNameStart(candidate);
        qsizetype dot = candidate.lastIndexOf(QLatin1Char('.'));
        if (dot < nameStart)
            dot = candidate.size(); // a dot in a folder name is no extension
        // /o/a.mp4 becomes /o/a(1).mp4, then /o/a(1)(1).mp4. In /o/x.d/name the (1) goes at the
        // end.
        candidate = candidate.left(dot) + QLatin1String("(1)") + candidate.mid(dot);
    }
    return candidate;
}
