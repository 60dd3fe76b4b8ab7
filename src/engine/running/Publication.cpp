/*
 * Creates the partial file a job's encoder writes into, moves it onto the output's name when the
 * job succeeds, and removes it otherwise. createPartial() makes the file exclusively under a
 * hidden name with a random tag, its stem cut so that the whole name stays within 255 bytes.
 * publish() renames it over the old file when replacing, else with a rename that refuses a taken
 * name, and with a hard link where that rename is unsupported. discard() removes only names
 * isPartialName() recognises.
 */
#include "engine/running/Publication.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Publication {

namespace {

// Shared by createPartial() and isPartialName(), so they agree on which files are a job's own.
const QString Marker = QStringLiteral(".zendrel-part");
// File names longer than this many bytes are refused by the usual Linux
// file systems.
constexpr qsizetype LongestName = 255;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString randomTag()
{
    // sizeof includes the terminating NUL, hence the 36 letters draw from bounded(36).
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 8; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return tag;
}

// The stem cut (where a character starts) so that the whole name fits.
QString fitted(const QString &stem, qsizetype room)
{
    QString cut = stem;
    // Measured in encoded bytes, since a character may take several. A surrogate pair is chopped
    // whole, so no half character is left.
    while (!cut.isEmpty() && QFile::encodeName(cut).size() > room)
        cut.chop(cut.back().isLowSurrogate() && cut.size() > 1 ? 2 : 1);
    return cut;
}

} // namespace

Partial createPartial(const QString &outputPath)
{
    const qsizetype slash = outputPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = outputPath.left(slash + 1);
    const QString name = outputPath.mid(slash + 1);
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot, as in ".mkv", or no dot at all gives no extension; the whole name is then the
    // stem.
    if (dot <= 0)
        dot = name.size();
    const QString extension = name.mid(dot);
    const QString tag = randomTag();
    // ".STEM.TAG.zendrel-part.EXT"
    const qsizetype fixed = QFile::encodeName(QStringLiteral("..") + tag + Marker + extension).size();
    const QString stem = fitted(name.left(dot), LongestName - fixed);

    Partial partial;
    // Later attempts draw tags of the same length, so the room measured above still holds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + QLatin1Char('.') + stem + QLatin1Char('.') +
                                  (attempt ? randomTag() : tag) + Marker + extension;
        // Made here and now for this job alone: nobody else's file is ever
        // written into.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            partial.path = candidate;
            return partial;
        }
        // Any other error, such as no permission or a missing folder, ends the attempts and
        // becomes the error.
        if (errno != EEXIST)
            break;
    }
    // The folder is shown without its trailing slash, but "/" alone stays.
    const QString shown = folder.size() > 1 ? folder.chopped(1) : folder;
    partial.error = QStringLiteral("cannot write into the folder %1: %2").arg(shown, errnoText(errno));
    return partial;
}

bool isPartialName(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Both conditions are required: a hidden name with the marker anywhere in it.
    return name.startsWith(QLatin1Char('.')) && name.contains(Marker);
}

Outcome publish(const QString &partialPath, const QString &outputPath, bool replace, QString *error)
{
    const QByteArray from = QFile::encodeName(partialPath);
    const QByteArray to = QFile::encodeName(outputPath);
    if (replace) {
        // rename() replaces the old file in one step.
        if (::rename(from.constData(), to.constData()) == 0)
            return Outcome::Published;
        *error = QStringLiteral("cannot put the output in place of %1: %2").arg(outputPath, errnoText(errno));
        return Outcome::Failed;
    }
    // A rename that fails when the name is taken; where the file system
    // has none, a hard link, which fails the same way, and the partial's
    // name unlinked after it.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return Outcome::Published;
    if (errno == EEXIST)
        return Outcome::NameTaken;
    // These errors mean the kernel or file system has no such rename; any other error is a real
    // failure.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        *error = QStringLiteral("cannot name the output %1: %2").arg(outputPath, errnoText(errno));
        return Outcome::Failed;
    }
    // link() refuses an existing name just as the rename does, so nothing there is overwritten.
    if (::link(from.constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            return Outcome::NameTaken;
        *error = QStringLiteral("cannot name the output %1 without replacing what may be there: %2")
                     .arg(outputPath, errnoText(errno));
        return Outcome::Failed;
    }
    ::unlink(from.constData());
    return Outcome::Published;
}

void discard(const QString &partialPath)
{
    // An empty path, or any name createPartial() could not have made, is left untouched.
    if (!partialPath.isEmpty() && isPartialName(partialPath))
        ::unlink(QFile::encodeName(partialPath).constData());
}

} // namespace Publication
