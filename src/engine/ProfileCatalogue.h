#pragma once
// The output formats on offer: the profile files of a folder.

#include "engine/Profile.h"

#include <QList>
#include <QString>

class ProfileCatalogue
{
public:
    struct Entry
    {
        QString path;
        QString title; // name(*.extension)
        Profile profile;
    };

    // Lists the folder's *.pf files (hidden ones too, folders not) in the
    // file system's order and reads each. The first file that fails ends
    // the listing: the entries read before it stay and its error is thrown.
    void load(const QString &folder);

    const QList<Entry> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    static QString title(const Profile &profile);

private:
    QList<Entry> m_entries;
};
