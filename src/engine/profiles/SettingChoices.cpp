/*
 * Turns a profile triple into a box's items, selection, default and enabled flag, and decides what
 * a box shows first and which texts count as auto.
 */
#include "engine/profiles/SettingChoices.h"

#include "engine/program/TextHelpers.h"

SettingChoices SettingChoices::fromTriple(const SettingTriple &triple)
{
    SettingChoices c;
    // A default of "-1" therefore selects the item shown as auto.
    const QStringList values = TextHelpers::splitToList(triple.values, QStringLiteral(";"));
    for (int i = 0; i < values.size(); ++i) {
        // Compared before "-1" becomes "auto"; the last match wins.
        if (values.at(i) == triple.defaultValue)
            c.selected = i;
        c.items << (values.at(i) == QLatin1String("-1") ? QStringLiteral("auto") : values.at(i));
    }
    c.defaultValue = triple.defaultValue;
    c.enabled = triple.enabled;
    return c;
}

QString SettingChoices::initialText(bool editable) const
{
    if (selected >= 0)
        return items.at(selected);
    // An editable box shows its default even when no item matches it; a pick-only box does so only
    // when the default is itself an item.
    if (editable || items.contains(defaultValue))
        return defaultValue;
    return QString();
}

bool SettingChoices::isAuto(const QString &text)
{
    static const char word[] = "auto";
    // Anything but exactly four characters is not auto. Only A to Z are folded, so other letters
    // never match.
    if (text.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(word[i]))
            return false;
    }
    return true;
}
