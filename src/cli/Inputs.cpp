/*
 * Turns the inputs given on the command line into the list of files to convert, a list of per-file
 * failures, and at most one fatal error. Each input is made absolute and cleaned, then treated as
 * missing, as a folder or as a file. The take and fail helpers share one seen set, so a path ends
 * up once across both lists, and the first call for it decides which list. A fatal error returns
 * at once, and the result still holds whatever was gathered before it.
 */
#include "cli/Inputs.h"

#include "engine/media/FolderScanner.h"
#include "engine/media/MediaFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace Inputs {

Collected collect(const QStringList &inputs, bool recursive, const QStringList &extensions,
                  const std::function<bool(const QString &)> &leaveOut)
{
    Collected result;
    QSet<QString> seen;
    auto take = [&](const QString &path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            result.files << path;
        }
    };
    auto fail = [&](const QString &path, const QString &reason) {
        if (!seen.contains(path)) {
            seen.insert(path);
            result.failures.append({path, reason});
        }
    };
    for (const QString &input : inputs) {
        const QFileInfo info(input);
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        // A dangling symlink has exists() false but isSymLink() true, so it is not treated as
        // missing. It goes on to the extension check and is taken like any named file.
        if (!info.exists() && !info.isSymLink()) {
            // A media file named but missing fails as a job of its own, the
            // others are converted all the same; so does a name that was not
            // UTF-8.
            if (MediaFiles::isUndecodableName(input)) {
                fail(path, MediaFiles::undecodableNameReason());
                continue;
            }
            if (MediaFiles::isSupported(input)) {
                fail(path, QStringLiteral("no such file or folder"));
                continue;
            }
            // Any other missing name ends the whole collection. Files found earlier stay in result
            // beside the error.
            result.error = QStringLiteral("no such file or folder: %1").arg(input);
            return result;
        }
        if (info.isDir()) {
            QStringList found, undecodable;
            // The scan takes every entry ("*"). Media type, extension and leaveOut are applied
            // below.
            const QStringList entries = FolderScanner::scan(path, recursive, QStringLiteral("*"), &undecodable);
            // Never left out unsaid: a media file Qt cannot name fails with
            // the reason.
            for (const QString &entry : std::as_const(undecodable)) {
                if (MediaFiles::isSupported(entry))
                    fail(QDir::cleanPath(entry), MediaFiles::undecodableNameReason());
            }
            for (const QString &entry : entries) {
                const QFileInfo e(entry);
                if (!e.isFile() || !MediaFiles::isSupported(entry))
                    continue;
                // The suffix is lower-cased before the lookup, so extensions must be given in
                // lower case: "X.MKV" then matches "mkv".
                if (!extensions.isEmpty() && !extensions.contains(e.suffix().toLower()))
                    continue;
                const QString file = QDir::cleanPath(e.absoluteFilePath());
                if (leaveOut && leaveOut(file)) {
                    ++result.leftOut;
                    continue;
                }
                found << file;
            }
            // Each folder's files are sorted on their own, so results do not depend on scan order.
            // Folders still come in the order they were given.
            std::sort(found.begin(), found.end());
            for (const QString &f : std::as_const(found))
                take(f);
            continue;
        }
        // A named file is judged by its extension only, and a wrong one is fatal, unlike folder
        // entries, which are silently passed over.
        if (!MediaFiles::isSupported(path)) {
            result.error = QStringLiteral("%1 is not a media file Zendrel converts (by its extension)").arg(input);
            return result;
        }
        take(path);
    }
    // Example: one folder whose three media files were all left out gives leftOut = 3 and the
    // first message.
    if (result.files.isEmpty() && result.failures.isEmpty())
        result.error = result.leftOut ? QStringLiteral("no input to convert: the folders named hold only files that "
                                                       "would be their own outputs")
                                      : QStringLiteral("no input to convert: the folders named hold no media files");
    return result;
}

} // namespace Inputs
