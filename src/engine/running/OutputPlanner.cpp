/*
 * Decides where each job's output goes and what happens when that name is already taken.
 * beginRun() comes first: it clears the run's reserved names and records the disk identity of
 * every queued input. decide() handles a job as it is taken up. A name reserved by an earlier job,
 * the job's own input, or any protected input gets an automatic name. A free name is written as
 * is; any other taken name goes to the remembered answer, which yields Ask while Skip is in force.
 * answer() turns a reply into a Decision and keeps "All" replies in m_remembered. Every Write
 * passes through write(), so each chosen name is reserved for the rest of the run.
 */
#include "engine/running/OutputPlanner.h"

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
    // A backslash, a slash or a drive colon may end the folder part: for "C:clip.mkv" sep is 1 and
    // the name starts at 2.
    const qsizetype sep = qMax(path.lastIndexOf(QLatin1Char('\\')),
                               qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char(':'))));
#else
    const qsizetype sep = path.lastIndexOf(QLatin1Char('/'));
#endif
    // With no separator sep is -1, so the whole path is the file name.
    return sep + 1;
}

// The file's identity on disk, however its path is spelt.
bool fileId(const QString &path, QPair<quint64, quint64> &id)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // stat follows links, so a link to a queued input has that input's identity.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    id = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
#else
    const QString canonical = QFileInfo(path).canonicalFilePath().toLower();
    // The lowercased canonical path stands in for an inode; a path that does not exist has an
    // empty canonical path and gets no identity.
    id = {qHash(canonical), 0};
    return !canonical.isEmpty();
#endif
}

} // namespace

void OutputPlanner::beginRun(const QStringList &protectedPaths)
{
    m_protected.clear();
    m_reserved.clear();
    for (const QString &path : protectedPaths)
        protect(path);
}

void OutputPlanner::protect(const QString &inputPath)
{
    QPair<quint64, quint64> id;
    if (fileId(inputPath, id))
        m_protected.insert(id);
}

bool OutputPlanner::isProtected(const QString &path) const
{
    QPair<quint64, quint64> id;
    // An empty set answers at once, without a call to the file system.
    return !m_protected.isEmpty() && fileId(path, id) && m_protected.contains(id);
}

QString OutputPlanner::outputPath(const QString &folder, const QString &inputPath, const QString &extension)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Only the last dot goes: "/in/clip.v2.mov" into "/out" with "mkv" gives "/out/clip.v2.mkv".
    QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return dir + name + QLatin1Char('.') + extension;
}

QString OutputPlanner::unfinishedPath(const QString &path)
{
    const qsizetype nameStart = fileNameStart(path);
    // "/out/clip.mkv" becomes "/out/.clip.mkv.zendrel-part".
    return path.left(nameStart) + QLatin1Char('.') + path.mid(nameStart) + QStringLiteral(".zendrel-part");
}

bool OutputPlanner::pathTaken(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link, so a link pointing nowhere reports false; isSymLink() still counts
    // it.
    return info.exists() || info.isSymLink();
}

bool OutputPlanner::replaceable(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // lstat looks at the link itself, so any link counts as replaceable wherever it points, and a
    // missing path does not.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
#else
    return QFileInfo(path).isFile();
#endif
}

bool OutputPlanner::sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

OutputPlanner::Decision OutputPlanner::write(const QString &path, bool replace)
{
    // Reserved at once, before the file exists, so the next decide() or autoName() of the run
    // treats the name as taken.
    m_reserved.insert(path);
    Decision d;
    d.path = path;
    d.replace = replace;
    return d;
}

OutputPlanner::Decision OutputPlanner::decide(const QString &path, const QString &inputPath)
{
    // Another job of this run writes there.
    if (m_reserved.contains(path))
        return writeAutoName(path);
    if (!pathTaken(path))
        return write(path);
    // Writing there would destroy an input before the encoder reads it,
    // whatever the user answered.
    const bool ownInput = sameFile(path, inputPath);
    // The only case where an own input is skipped rather than renamed.
    if (ownInput && m_skipOwnInput && m_remembered == SkipAll)
        return {Decision::Skip, path, false, QStringLiteral("%1 exists (it is the input itself)").arg(path)};
    if (ownInput || isProtected(path))
        return writeAutoName(path);
    // A taken name that is no input of the queue.
    return applyRemembered(path);
}

OutputPlanner::Decision OutputPlanner::decideTaken(const QString &path)
{
    // Freed meanwhile: nothing stands in the way any more.
    if (!pathTaken(path))
        return write(path);
    return applyRemembered(path);
}

OutputPlanner::Decision OutputPlanner::applyRemembered(const QString &path)
{
    if (m_remembered == Skip)
        return {Decision::Ask, path, false, {}};
    return answer(path, m_remembered);
}

OutputPlanner::Decision OutputPlanner::answer(const QString &path, Answer answer)
{
    // A single reply settles this file only and leaves the remembered answer as it was.
    if (answer == SkipAll || answer == OverwriteAll || answer == AutoNameAll)
        m_remembered = answer;
    switch (answer) {
    case Overwrite:
    case OverwriteAll:
        // Only a file is replaced; anything else keeps its place.
        return replaceable(path) || !pathTaken(path) ? write(path, true) : writeAutoName(path);
    case AutoName:
    case AutoNameAll:
        return writeAutoName(path);
    case Skip:
    case SkipAll:
    // Any value outside the enum is treated as a skip.
    default:
        return {Decision::Skip, path, false, QStringLiteral("%1 exists").arg(path)};
    }
}

QString OutputPlanner::autoName(const QString &path) const
{
    if (!pathTaken(path) && !m_reserved.contains(path))
        return path;
    const qsizetype nameStart = fileNameStart(path);
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1, so both this case and a dot in a folder name leave the extension empty:
    // "/a.b/clip" becomes "/a.b/clip(1)", while "/out/clip.mkv" becomes "/out/clip(1).mkv".
    if (dot < nameStart)
        dot = path.size(); // a dot in a folder name is no extension
    const QString stem = path.left(dot);
    const QString extension = path.mid(dot);
    // No upper bound: the loop ends at the first candidate that is neither on disk nor reserved.
    for (int n = 1;; ++n) {
        const QString candidate = stem + QStringLiteral("(%1)").arg(n) + extension;
        if (!pathTaken(candidate) && !m_reserved.contains(candidate))
            return candidate;
    }
}

QString OutputPlanner::freeName(const QString &path)
{
    // A fresh planner has no reservations, so only the file system decides.
    return OutputPlanner().autoName(path);
}
