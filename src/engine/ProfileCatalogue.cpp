/*
 * Reads each *.pf file of a folder into an entry holding its path, its profile and a title; each
 * call replaces what the last one found.
 */
#include "engine/ProfileCatalogue.h"

#include <QDirIterator>
#include <QFileInfo>

QString ProfileCatalogue::title(const Profile &profile)
{
    // A profile named MP4 with extension mp4 gets the title MP4(*.mp4).
    return profile.name + QStringLiteral("(*.") + profile.extension + QLatin1Char(')');
}

void ProfileCatalogue::load(const QString &folder)
{
    m_entries.clear();
    QStringList paths;
    QDirIterator it(folder, {QStringLiteral("*.pf")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isDir())
            paths.append(it.filePath());
    }
    for (const QString &path : std::as_const(paths)) {
        Entry entry;
        entry.path = path;
        entry.profile.loadFromFile(path);
        entry.title = title(entry.profile);
        m_entries.append(entry);
    }
}
