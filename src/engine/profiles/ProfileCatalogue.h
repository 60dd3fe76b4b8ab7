#pragma once
// The output formats on offer: the profile files of one or more folders,
// grouped (video, audio, devices) and sorted by name.

#include "engine/profiles/Profile.h"

#include <QList>
#include <QString>
#include <QStringList>

class ProfileCatalogue
{
public:
    enum class Group { Video, Audio, Devices };

    struct Entry
    {
        QString path;
        QString title; // name(*.extension)
        Profile profile;
        Group group = Group::Video;
        QString key; // the file name without ".pf", e.g. "mp4_h264_aac"
    };

    // Reads every *.pf file of the folders (hidden ones too, folders not).
    // A file of a later folder replaces one of the same name in an earlier
    // one. A file that does not read is left out and named in problems().
    // A format for a hardware encoder is left out unless that encoder is
    // among workingHardware (see HardwareEncoders).
    void load(const QStringList &folders, const QStringList &workingHardware = {});
    void load(const QString &folder) { load(QStringList{folder}); }

    const QList<Entry> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // "path: reason" for each file that did not read.
    const QStringList &problems() const { return m_problems; }

    // The entry with that key, or -1.
    int indexOfKey(const QString &key) const;
    // The format a first run starts on: MP4 H.264 + AAC when it is there.
    int defaultIndex() const;

    static QString title(const Profile &profile);
    static Group groupOf(const Profile &profile);

private:
    QList<Entry> m_entries;
    QStringList m_problems;
};
