/*
 * Builds the catalogue of profiles from the .pf files of several folders, one per file name, a
 * later folder's file winning. Files that fail to load go to the problems list; the rest get a
 * title and group and are sorted by group, then title. defaultIndex prefers the key mp4_h264_aac,
 * else the first entry, or -1 when empty.
 */
#include "engine/profiles/ProfileCatalogue.h"

#include "engine/program/Errors.h"
#include "engine/running/HardwareEncoders.h"

#include <QCollator>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

namespace {

// Containers made for one kind of player.
bool isDeviceFormat(const QString &format)
{
    static const QStringList devices{QStringLiteral("ipod"), QStringLiteral("psp"), QStringLiteral("3gp"),
                                     QStringLiteral("3g2"),  QStringLiteral("dvd"), QStringLiteral("vcd"),
                                     QStringLiteral("svcd")};
    return devices.contains(format);
}

} // namespace

QString ProfileCatalogue::title(const Profile &profile)
{
    return profile.name + QStringLiteral("(*.") + profile.extension + QLatin1Char(')');
}

ProfileCatalogue::Group ProfileCatalogue::groupOf(const Profile &profile)
{
    if (!profile.hasVideo)
        return Group::Audio;
    return isDeviceFormat(profile.formatName) ? Group::Devices : Group::Video;
}

void ProfileCatalogue::load(const QStringList &folders, const QStringList &workingHardware)
{
    m_entries.clear();
    m_problems.clear();
    // By file name, so a later folder's file replaces an earlier one's.
    QMap<QString, QString> files;
    for (const QString &folder : folders) {
        // Hidden and System keep such .pf files from being skipped; AllEntries also yields folders
        // named *.pf, dropped below. Subfolders are not searched.
        QDirIterator it(folder, {QStringLiteral("*.pf")},
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            if (!it.fileInfo().isDir())
                files.insert(it.fileName(), it.filePath());
        }
    }
    // QMap iterates by file name, so entries are loaded in that order, which stable_sort keeps
    // among entries of equal group and title.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        Entry entry;
        entry.path = it.value();
        // The key is the file name without its last extension: "mp4_h264_aac.pf" gives
        // "mp4_h264_aac".
        entry.key = QFileInfo(it.key()).completeBaseName();
        try {
            entry.profile.loadFromFile(entry.path);
        } catch (const ZError &e) {
            m_problems << QStringLiteral("%1: %2").arg(entry.path, e.message());
            continue;
        }
        const QString &encoder = entry.profile.videoCodec.defaultValue;
        // Profiles without video are kept whatever their video encoder; a hardware encoder not
        // among the working ones hides the profile, with no problem recorded.
        if (entry.profile.hasVideo && HardwareEncoders::isHardware(encoder) && !workingHardware.contains(encoder))
            continue;
        entry.title = title(entry.profile);
        entry.group = groupOf(entry.profile);
        m_entries.append(entry);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(m_entries.begin(), m_entries.end(), [&collator](const Entry &a, const Entry &b) {
        if (a.group != b.group)
            return a.group < b.group;
        // Numeric, case-insensitive comparison puts "MP4 2" before "mp4 10".
        return collator.compare(a.title, b.title) < 0;
    });
}

int ProfileCatalogue::indexOfKey(const QString &key) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).key == key)
            return i;
    return -1;
}

int ProfileCatalogue::defaultIndex() const
{
    if (m_entries.isEmpty())
        return -1;
    const int mp4 = indexOfKey(QStringLiteral("mp4_h264_aac"));
    return mp4 >= 0 ? mp4 : 0;
}
