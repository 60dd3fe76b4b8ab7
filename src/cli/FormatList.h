#pragma once
// The formats zendrel-cli offers: the shipped profile files and the user's
// own, ordered by their -f name (the file name without ".pf"). A profile
// that cannot be read is left out and named in errors(), so one damaged
// file does not hide the others.

#include "engine/profiles/Profile.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct Format
{
    QString name;  // what -f takes
    QString title; // name(*.extension), as the window lists it
    QString path;
    Profile profile;
};

class FormatList
{
public:
    // The folders as the window reads them: a later folder's file replaces
    // an earlier one's of the same name; hardware formats only for the
    // encoders that work.
    void load(const QStringList &folders, const QStringList &workingHardware = {});
    void load(const QString &folder) { load(QStringList{folder}); }

    const QList<Format> &formats() const { return m_formats; }
    const QStringList &errors() const { return m_errors; }

    // By -f name, else by title; exact spelling first, then in any letter
    // case. Null when nothing matches.
    const Format *find(const QString &nameOrTitle) const;

    // One line per format: name, title, extension and the boxes with their
    // default values, separated by tabs.
    QString text() const;
    // holds: what each container (a profile's format name) holds, as
    // readHolds() reads it; a format whose container is not in it is
    // listed without.
    QByteArray json(const QHash<QString, QJsonObject> &holds = {}) const;

    // The containers of the formats, each once.
    QStringList containers() const;
    // The encoder's answer to `libm9s.exe --holds NAME...`, by container:
    // {"audioTracks": "one"|"many", "subtitles", "chapters", "coverArt",
    // "attachments": true|false}.
    static QHash<QString, QJsonObject> readHolds(const QByteArray &answer);

private:
    QList<Format> m_formats;
    QStringList m_errors;
};
