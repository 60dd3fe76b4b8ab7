#include "cli/FormatList.h"

#include "engine/profiles/ProfileCatalogue.h"
#include "engine/profiles/SettingBoxes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

void FormatList::load(const QStringList &folders, const QStringList &workingHardware)
{
    ProfileCatalogue catalogue;
    catalogue.load(folders, workingHardware);
    m_formats.clear();
    m_errors = catalogue.problems();
    for (const ProfileCatalogue::Entry &entry : catalogue.entries())
        m_formats << Format{entry.key, entry.title, entry.path, entry.profile};
    std::sort(m_formats.begin(), m_formats.end(), [](const Format &a, const Format &b) { return a.name < b.name; });
}

const Format *FormatList::find(const QString &key) const
{
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const Format &f : m_formats)
            if (f.name.compare(key, cs) == 0)
                return &f;
        for (const Format &f : m_formats)
            if (f.title.compare(key, cs) == 0)
                return &f;
    }
    return nullptr;
}

QString FormatList::text() const
{
    QString out;
    for (const Format &f : m_formats) {
        const JobSettings defaults = SettingBoxes::defaults(f.profile);
        QStringList boxes;
        for (int i = 0; i < SettingBoxes::BoxCount; ++i) {
            const auto box = SettingBoxes::Box(i);
            const QString value = SettingBoxes::value(defaults, box);
            // A box the format fixes is marked, so nobody tries --set on it.
            boxes << SettingBoxes::name(box) + QLatin1Char('=') + value +
                         (SettingBoxes::choices(f.profile, box).enabled ? QString() : QStringLiteral("(fixed)"));
        }
        out += QStringList{f.name, f.title, f.profile.extension, boxes.join(QLatin1Char(' '))}.join(QLatin1Char('\t'));
        out += QLatin1Char('\n');
    }
    return out;
}

QByteArray FormatList::json() const
{
    QJsonArray list;
    for (const Format &f : m_formats) {
        const JobSettings defaults = SettingBoxes::defaults(f.profile);
        QJsonObject boxes;
        for (int i = 0; i < SettingBoxes::BoxCount; ++i) {
            const auto box = SettingBoxes::Box(i);
            const SettingChoices c = SettingBoxes::choices(f.profile, box);
            boxes.insert(SettingBoxes::name(box),
                         QJsonObject{{QStringLiteral("default"), SettingBoxes::value(defaults, box)},
                                     {QStringLiteral("choices"), QJsonArray::fromStringList(c.items)},
                                     {QStringLiteral("typed"), SettingBoxes::isEditable(box)},
                                     {QStringLiteral("enabled"), c.enabled}});
        }
        list.append(QJsonObject{{QStringLiteral("name"), f.name},
                                {QStringLiteral("title"), f.title},
                                {QStringLiteral("extension"), f.profile.extension},
                                {QStringLiteral("container"), f.profile.formatName},
                                {QStringLiteral("video"), f.profile.hasVideo},
                                {QStringLiteral("settings"), boxes}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}
