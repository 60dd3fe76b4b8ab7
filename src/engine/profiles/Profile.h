#pragma once
// One output format: a line of fields separated by "[KESTRUN]", stored
// plain or DES-enciphered in a ".pf" file.

#include <QByteArray>
#include <QString>
#include <QStringList>

// One setting box of a profile: its default, its value list (items
// separated by ";", "-1" meaning "auto") and whether the user may change it.
struct SettingTriple
{
    QString defaultValue;
    QString values;
    bool enabled = false;

    bool operator==(const SettingTriple &) const = default;
};

class Profile
{
public:
    // Reads the file's first line into the fields, in field order. Throws a
    // ZError on failure; fields set before the failure keep their new values.
    void loadFromFile(const QString &path);
    // Same, from the first line's bytes.
    void loadFromLine(const QByteArray &line);
    // The first line of a file's bytes: up to the first LF or Ctrl-Z, every
    // CR left out.
    static QByteArray firstLine(const QByteArray &fileBytes);

    // Splits at every separator, empty items kept (always at least one item).
    static QStringList splitBy(const QString &text, const QString &separator);

    QString name;
    QString remark;
    QString extension;
    QString formatName;
    SettingTriple videoCodec;
    SettingTriple videoBitrate;
    SettingTriple frameRate;
    SettingTriple videoSize;
    bool hasVideo = false;
    SettingTriple audioCodec;
    SettingTriple audioBitrate;
    SettingTriple sampleRate;
    SettingTriple channels;
    bool reservedFlag = false;
};
