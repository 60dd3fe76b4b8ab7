#pragma once
// What a profile's triple puts into a setting box: its items ("-1" shown as
// "auto"), the item it selects and whether the user may change it.

#include "engine/profiles/Profile.h"

#include <QStringList>

struct SettingChoices
{
    QStringList items;
    int selected = -1;     // the last item equal to the default, or -1
    QString defaultValue;  // shown as typed text by a box that takes text
    bool enabled = false;

    static SettingChoices fromTriple(const SettingTriple &triple);

    // The text a box shows after filling: the selected item, else the
    // default as typed text in a box that takes text; a pick-only box can
    // only show an item of its list, so it shows nothing then.
    QString initialText(bool editable) const;

    // "auto" in any letter case (A to Z only) leaves an option to the
    // encoder; " auto" with a blank is a value like any other.
    static bool isAuto(const QString &text);
};
