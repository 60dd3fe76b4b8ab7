/*
 * Builds the list of formats from a profile catalogue and renders it as tab-separated text or
 * indented JSON. load() has to run first: it fills m_formats, sorted by name, and replaces
 * m_errors with the catalogue's problems. find(), text(), json() and containers() only read that
 * list. The static readHolds() parses the encoder's per-container answer into objects that json()
 * attaches to each format by its profile's format name.
 */
#include "cli/FormatList.h"

#include "engine/profiles/ProfileCatalogue.h"
#include "engine/profiles/SettingBoxes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

void FormatList::load(const QStringList &folders, const QStringList &workingHardware)
{
    // The catalogue is local, so each call starts over: the old formats are cleared and the errors
    // replaced, not added to.
    ProfileCatalogue catalogue;
    catalogue.load(folders, workingHardware);
    m_formats.clear();
    m_errors = catalogue.problems();
    for (const ProfileCatalogue::Entry &entry : catalogue.entries())
        m_formats << Format{entry.key, entry.title, entry.path, entry.profile};
    // QString's operator< compares UTF-16 code units, so the order is case-sensitive: "Zed" sorts
    // before "avi".
    std::sort(m_formats.begin(), m_formats.end(), [](const Format &a, const Format &b) { return a.name < b.name; });
}

const Format *FormatList::find(const QString &key) const
{
    // Four passes, in this order: exact name, exact title, name in any case, title in any case.
    // Within a pass the first match in name order wins. So for the key "mp4", a format named "MP4"
    // is found only when no format's name or title is spelled "mp4" exactly. The pointer points
    // into m_formats and holds only until the next load().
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
        // The defaults are worked out per format from its profile, and each box's value is read
        // from them.
        const JobSettings defaults = SettingBoxes::defaults(f.profile);
        QStringList boxes;
        for (int i = 0; i < SettingBoxes::BoxCount; ++i) {
            const auto box = SettingBoxes::Box(i);
            const QString value = SettingBoxes::value(defaults, box);
            // A box the format fixes is marked, so nobody tries --set on it.
            boxes << SettingBoxes::name(box) + QLatin1Char('=') + value +
                         (SettingBoxes::choices(f.profile, box).enabled ? QString() : QStringLiteral("(fixed)"));
        }
        // One line per format, with its fields separated by tabs and its boxes by spaces, for
        // example "name<TAB>title<TAB>ext<TAB>a=1 b=2(fixed)".
        out += QStringList{f.name, f.title, f.profile.extension, boxes.join(QLatin1Char(' '))}.join(QLatin1Char('\t'));
        out += QLatin1Char('\n');
    }
    return out;
}

QStringList FormatList::containers() const
{
    QStringList names;
    // Formats without a format name are skipped. Order is first-seen, which follows the name order
    // of m_formats.
    for (const Format &f : m_formats)
        if (!f.profile.formatName.isEmpty() && !names.contains(f.profile.formatName))
            names << f.profile.formatName;
    return names;
}

QHash<QString, QJsonObject> FormatList::readHolds(const QByteArray &answer)
{
    // Maps the encoder's words to the JSON keys. A line is kept only if all of these keys appear
    // in it.
    static const QHash<QString, QString> keys = {{QStringLiteral("audio-tracks"), QStringLiteral("audioTracks")},
                                                 {QStringLiteral("subtitles"), QStringLiteral("subtitles")},
                                                 {QStringLiteral("chapters"), QStringLiteral("chapters")},
                                                 {QStringLiteral("cover-art"), QStringLiteral("coverArt")},
                                                 {QStringLiteral("attachments"), QStringLiteral("attachments")}};
    QHash<QString, QJsonObject> holds;
    for (const QByteArray &line : answer.split('\n')) {
        // The first word names the container and the rest are key=value words. Words with unknown
        // keys are ignored.
        const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QJsonObject o;
        for (const QString &word : words.mid(1)) {
            const QString key = keys.value(word.section(QLatin1Char('='), 0, 0));
            // Everything after the first '=' is the value, so "a=b=c" gives "b=c". The values
            // "yes" and "no" become booleans and any other value stays a string.
            const QString value = word.section(QLatin1Char('='), 1);
            if (!key.isEmpty())
                o.insert(key, value == QLatin1String("yes") || value == QLatin1String("no")
                                  ? QJsonValue(value == QLatin1String("yes"))
                                  : QJsonValue(value));
        }
        // Example: "NAME audio-tracks=many subtitles=yes chapters=yes cover-art=no
        // attachments=yes" gives holds["NAME"] = {audioTracks:"many", subtitles:true,
        // chapters:true, coverArt:false, attachments:true}. A line with a key missing is dropped.
        // A later line for the same container replaces an earlier one.
        if (!words.isEmpty() && o.size() == keys.size())
            holds.insert(words.first(), o);
    }
    return holds;
}

QByteArray FormatList::json(const QHash<QString, QJsonObject> &holds) const
{
    QJsonArray list;
    for (const Format &f : m_formats) {
        const JobSettings defaults = SettingBoxes::defaults(f.profile);
        QJsonObject boxes;
        for (int i = 0; i < SettingBoxes::BoxCount; ++i) {
            const auto box = SettingBoxes::Box(i);
            const SettingChoices c = SettingBoxes::choices(f.profile, box);
            // Each box records its default value, its choices, whether it takes typed values, and
            // whether the format lets it change.
            boxes.insert(SettingBoxes::name(box),
                         QJsonObject{{QStringLiteral("default"), SettingBoxes::value(defaults, box)},
                                     {QStringLiteral("choices"), QJsonArray::fromStringList(c.items)},
                                     {QStringLiteral("typed"), SettingBoxes::isEditable(box)},
                                     {QStringLiteral("enabled"), c.enabled}});
        }
        QJsonObject format{{QStringLiteral("name"), f.name},
                           {QStringLiteral("title"), f.title},
                           {QStringLiteral("extension"), f.profile.extension},
                           {QStringLiteral("container"), f.profile.formatName},
                           {QStringLiteral("video"), f.profile.hasVideo},
                           {QStringLiteral("settings"), boxes}};
        // The kinds of stream an output of this format keeps.
        if (const auto held = holds.constFind(f.profile.formatName); held != holds.constEnd())
            format.insert(QStringLiteral("holds"), *held);
        list.append(format);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}
