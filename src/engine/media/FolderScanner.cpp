#include "engine/media/FolderScanner.h"

#include "engine/media/MediaFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <optional>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

// A folder being walked, or a list of given paths being gone through.
struct FolderScanner::Frame
{
    QString folder;
    std::optional<QDirIterator> it;
    std::shared_ptr<const QRegularExpression> pattern;
    bool recursive = false;
    bool undecodableListed = false;
    QStringList given;
    qsizetype next = 0;
    QStringList givenFolders; // walked once the given files are through
    Frame(const QString &path, std::shared_ptr<const QRegularExpression> rx, bool walkSubfolders)
        : folder(path), it(std::in_place, path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
          pattern(std::move(rx)), recursive(walkSubfolders)
    {
    }
    explicit Frame(const QStringList &paths) : given(paths) {}
};

namespace {

#ifdef Q_OS_UNIX
// Adds to found the files of a folder (opened by name from parentFd) that
// Qt's own listing leaves out, read with the system's listing: those whose
// names are not valid UTF-8, or all of them in a folder whose own name is
// not (undecodable), when they match pattern; shown with replacement
// characters. Such folders are walked here, when recursive, as the walk
// would (those that match, no links, no hidden folders).
void addUndecodable(int parentFd, const QByteArray &name, const QString &shown, bool undecodable,
                    const QRegularExpression &pattern, bool recursive, QStringList &found)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString decoded = QFile::decodeName(raw);
        const bool bad = undecodable || QFile::encodeName(decoded) != raw;
        struct stat st {};
        const bool isFolder = entry->d_type == DT_DIR ||
                              (entry->d_type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISDIR(st.st_mode));
        if (!bad || !pattern.match(decoded).hasMatch())
            continue;
        const QString path = shown + QLatin1Char('/') + decoded;
        if (!isFolder)
            found << path;
        else if (recursive && !raw.startsWith('.'))
            addUndecodable(fd, raw, path, true, pattern, recursive, found);
    }
    ::closedir(dir);
}
#endif

// The files of folder and of its folders the walk cannot enter whose names
// Qt cannot read.
QStringList undecodableFiles(const QString &folder, const QRegularExpression &pattern, bool recursive)
{
    QStringList found;
#ifdef Q_OS_UNIX
    addUndecodable(AT_FDCWD, QFile::encodeName(folder), folder, false, pattern, recursive, found);
#else
    Q_UNUSED(folder);
    Q_UNUSED(pattern);
    Q_UNUSED(recursive);
#endif
    return found;
}

// A folder entered by the walk: a real folder (no link to one) that is not
// hidden. Links are not followed, so a tree with a link loop ends.
bool isPlainFolder(const QFileInfo &entry)
{
    return !entry.isSymLink() && entry.isDir() && !entry.isHidden();
}

// A place outside the file system has no path to list. (Qt reads a
// leading ":" as its own resources, which are no place of the user's.)
bool listable(const QString &folder)
{
    return !folder.startsWith(QLatin1Char(':')) && QDir::isAbsolutePath(folder);
}

} // namespace

FolderScanner::FolderScanner(QObject *parent) : QObject(parent) {}

FolderScanner::~FolderScanner() = default;

QRegularExpression FolderScanner::wildcard(const QString &pattern)
{
    QString body = pattern;
    bool optionalDotTail = false;
    if (body.endsWith(QLatin1String(".*"))) {
        body.chop(2);
        optionalDotTail = true;
    }
    qsizetype trailingMarks = 0;
    while (trailingMarks < body.size() && body.at(body.size() - 1 - trailingMarks) == QLatin1Char('?'))
        ++trailingMarks;
    body.chop(trailingMarks);
    QString rx = QStringLiteral("\\A");
    for (const QChar c : std::as_const(body)) {
        if (c == QLatin1Char('*'))
            rx += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    if (trailingMarks > 0)
        rx += QStringLiteral(".{0,%1}").arg(trailingMarks);
    if (optionalDotTail)
        rx += QLatin1String("(\\..*)?");
    rx += QLatin1String("\\z");
    return QRegularExpression(rx, QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::DotMatchesEverythingOption);
}

void FolderScanner::start(const QString &folder, bool recursive, const QString &pattern)
{
    cancel();
    add(folder, recursive, pattern);
}

void FolderScanner::add(const QString &folder, bool recursive, const QString &pattern)
{
    if (listable(folder))
        m_frames.insert(m_frames.begin(),
                        std::make_unique<Frame>(folder, std::make_shared<QRegularExpression>(wildcard(pattern)), recursive));
    schedule();
}

void FolderScanner::addPaths(const QStringList &paths)
{
    m_frames.insert(m_frames.begin(), std::make_unique<Frame>(paths));
    schedule();
}

void FolderScanner::schedule()
{
    if (!m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &FolderScanner::step);
    }
}

void FolderScanner::cancel()
{
    m_frames.clear();
}

QStringList FolderScanner::take(int budget, QStringList &undecodable)
{
    QStringList paths;
    while (budget-- > 0 && !m_frames.empty()) {
        Frame &frame = *m_frames.back();
        if (!frame.it) {
            if (frame.next < frame.given.size()) {
                const QString &path = frame.given.at(frame.next++);
                // A dropped folder adds its media files, as Add Folder does.
                (MediaFiles::isUndecodableName(path) ? undecodable
                 : QFileInfo(path).isDir()           ? frame.givenFolders
                                                     : paths) << path;
                continue;
            }
            const QStringList folders = std::move(frame.givenFolders);
            m_frames.pop_back();
            // The first folder on top: walked first.
            const auto all = std::make_shared<QRegularExpression>(wildcard(QStringLiteral("*.*")));
            for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder)
                if (listable(*folder))
                    m_frames.push_back(std::make_unique<Frame>(*folder, all, true));
            continue;
        }
        if (!frame.undecodableListed) {
            frame.undecodableListed = true;
            undecodable += undecodableFiles(frame.folder, *frame.pattern, frame.recursive);
        }
        if (!frame.it->hasNext()) {
            m_frames.pop_back();
            continue;
        }
        frame.it->next();
        const QString name = frame.it->fileName();
        if (!frame.pattern->match(name).hasMatch())
            continue;
        const QString path = frame.folder + QDir::separator() + name;
        if (frame.recursive && isPlainFolder(frame.it->fileInfo()))
            m_frames.push_back(std::make_unique<Frame>(path, frame.pattern, true));
        else
            paths << path;
    }
    return paths;
}

void FolderScanner::step()
{
    m_scheduled = false;
    // About a frame's worth of work per turn of the event loop, and never
    // more entries than a window can take in at once (EntriesPerSlice): on
    // a fast disk a frame's worth is thousands.
    QElapsedTimer clock;
    clock.start();
    QStringList paths, undecodable;
    for (int taken = 0; !m_frames.empty() && clock.elapsed() < 12 && taken < EntriesPerSlice; taken += 64)
        paths += take(64, undecodable);
    if (!paths.isEmpty())
        emit found(paths);
    if (!undecodable.isEmpty())
        emit undecodableFound(undecodable);
    if (m_frames.empty()) {
        emit finished();
        return;
    }
    schedule();
}

QStringList FolderScanner::scan(const QString &folder, bool recursive, const QString &pattern, QStringList *undecodable)
{
    FolderScanner scanner;
    if (listable(folder))
        scanner.m_frames.push_back(
            std::make_unique<Frame>(folder, std::make_shared<QRegularExpression>(wildcard(pattern)), recursive));
    QStringList paths, unnamed;
    while (!scanner.m_frames.empty())
        paths += scanner.take(1024, unnamed);
    if (undecodable)
        *undecodable = unnamed;
    return paths;
}
