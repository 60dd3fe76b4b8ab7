#pragma once
// zendrel-cli's command line: the words as typed, read into a request, and
// the request checked against the formats on offer. Every refusal is a text
// naming the problem; nothing here touches the queue or runs anything.

#include "engine/queue/Job.h"
#include "engine/profiles/Profile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class FormatList;

enum class IfExists { Rename, Skip, Overwrite };

struct CliRequest
{
    enum Command { Help, Version, Formats, Convert, Chunks };
    Command command = Help;
    QString helpTopic; // "convert" or "formats" for their own help
    bool json = false;

    // convert
    QString format;       // as typed: a file name without ".pf" or a title
    QStringList inputs;   // files and folders as typed
    QString outputFolder; // empty: beside each input
    QString startTime;    // "hh:mm:ss"; empty when not given
    QString duration;     // "hh:mm:ss"; empty: to the end
    QList<QPair<QString, QString>> sets; // --set NAME=VALUE in order
    IfExists ifExists = IfExists::Rename;
    bool recursive = false;
    QStringList extensions; // lower case, no dot; empty: every media type
    int parallel = 1;       // 0: one per core
    int stallTimeout = -1;  // seconds without progress before a job fails; -1: config.ini's, 0: never
    QString audioTracks;    // --audio, lower case; empty: all
    QString subtitleTracks; // --subtitles, lower case; empty: all

    // convert --chunks, and chunks plan
    bool chunks = false;
    int chunkSeconds = 60;
    // chunks: "plan", "encode" or "join"; encode and join name the work
    // folder, encode the piece ("3", "audio").
    QString chunkAction;
    QString workFolder;
    QString piece;
};

// A convert request made concrete against a format.
struct ConvertPlan
{
    QString formatName; // the -f name of the chosen format
    Profile profile;
    JobSettings settings;
};

namespace CommandLine {

struct Parsed
{
    CliRequest request;
    QString error; // empty when the words read
};

// args without the program name.
Parsed parse(const QStringList &args);

// The format and the setting boxes of a convert request; error names the
// problem when the format is unknown or a --set is refused.
struct Resolved
{
    ConvertPlan plan;
    QString error;
};
Resolved resolve(const CliRequest &request, const FormatList &formats);

// "h:mm:ss" or "hh:mm:ss" with minutes and seconds below 60, as "hh:mm:ss";
// empty when the text is no such time.
QString normalisedTime(const QString &text);

QString usage();
QString convertHelp();
QString formatsHelp();
QString chunksHelp();

} // namespace CommandLine
