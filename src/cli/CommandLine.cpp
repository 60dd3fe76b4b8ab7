/*
 * Reads zendrel-cli's argument words into a CliRequest, checking each option's value as it is
 * read, and turns a convert request into a ConvertPlan against the list of formats. parse takes
 * the first word as the command, hands the chunks steps to parseChunkAction, then walks the
 * remaining words with a Words cursor, splitting attached values off options and stopping at the
 * first problem, which it leaves as text in Parsed::error. resolve is to be called on a request
 * parse accepted, since it counts on every --set name having been checked there. normalisedTime is
 * shared by the time options, and the help functions return fixed texts.
 */
#include "cli/CommandLine.h"

#include "cli/FormatList.h"
#include "engine/media/MediaFiles.h"
#include "engine/profiles/SettingBoxes.h"
#include "engine/profiles/TargetSize.h"

#include <QRegularExpression>

namespace CommandLine {

namespace {

// Puts the word between double quotes in messages, so an empty or space-bearing word stays
// visible: ab shows as "ab".
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Reads the words one at a time; an option's value is the next word or,
// for a long option, what follows "=" (for a short one, what follows the
// letter: -j2, -o/out).
class Words
{
public:
    // Holds a reference, not a copy, so the list must outlive the Words; in parse it is the args
    // parameter.
    explicit Words(const QStringList &args) : m_args(args) {}
    bool atEnd() const { return m_at >= m_args.size(); }
    // Does no end check of its own beyond QStringList::at; every caller tests atEnd first.
    QString next() { return m_args.at(m_at++); }

    // The value of the option just read; false (and error set) when missing.
    bool value(const QString &option, const QString &attached, bool hasAttached, QString *out, QString *error)
    {
        // An attached value wins even when empty: "--output=" yields an empty value, which -o then
        // refuses as needing a folder.
        if (hasAttached) {
            *out = attached;
            return true;
        }
        // The option was the last word, so there is nothing to take as its value.
        if (atEnd()) {
            *error = QStringLiteral("%1 needs a value").arg(option);
            return false;
        }
        *out = next();
        return true;
    }

private:
    const QStringList &m_args;
    // Index of the next word to hand out; it only grows.
    qsizetype m_at = 0;
};

// A choice of tracks: "all", "first" (audio) or "none" (subtitles), or
// languages and track numbers separated by commas, one subtitle of them
// perhaps "burn:ITEM". In lower case; empty, with error set, when it does
// not read.
QString readTracks(const QString &option, const QString &text, bool subtitles, QString *error)
{
    // An item is a language of 2 to 8 letters or a track number from 1 to 9999 with no leading
    // zero.
    static const QString item = QStringLiteral("(?:[a-z]{2,8}|[1-9]\\d{0,3})");
    // Anchored with \A and \z so the whole text must match: "en,2" reads, "en," and "0" do not.
    static const QRegularExpression audio(QStringLiteral("\\A(?:all|first|%1(?:,%1)*)\\z").arg(item));
    static const QRegularExpression subtitle(QStringLiteral("\\A(?:all|none|(?:burn:)?%1(?:,(?:burn:)?%1)*)\\z").arg(item));
    // Lowered before matching, so "EN,Fr" reads as "en,fr" and the patterns need only lower case.
    const QString choice = text.toLower();
    // The pattern lets burn: stand before every item; the count keeps it to one, so
    // "burn:en,burn:fr" is refused.
    if ((subtitles ? subtitle : audio).match(choice).hasMatch() && choice.count(QLatin1String("burn:")) <= 1)
        return choice;
    *error = subtitles ? QStringLiteral("%1 takes all, none, or languages and track numbers separated by commas "
                                        "(one of them may be burn:LANGUAGE), not %2")
                             .arg(option, quoted(text))
                       : QStringLiteral("%1 takes all, first, or languages and track numbers separated by commas, not %2")
                             .arg(option, quoted(text));
    // Empty with error set; callers test the error, since the track text itself is never empty on
    // success.
    return {};
}

QString readTime(const QString &option, const QString &text, QString *error)
{
    // Only an empty result means a bad time; "1:02:03" comes back as "01:02:03" with no error.
    const QString time = normalisedTime(text);
    if (time.isEmpty())
        *error = QStringLiteral("%1: %2 is not a time HH:MM:SS (minutes and seconds 00 to 59)")
                     .arg(option, quoted(text));
    return time;
}

// "chunks plan|encode|join": encode and join take their words in order.
bool parseChunkAction(Words &words, CliRequest &r, QString &error)
{
    // A missing step becomes an empty string, reported below as needing plan, encode or join.
    const QString action = words.atEnd() ? QString() : words.next();
    if (action == QLatin1String("--help") || action == QLatin1String("-h")) {
        r.command = CliRequest::Help;
        r.helpTopic = QStringLiteral("chunks");
        // False with no error set: parse returns the Help request as it stands, and the help for
        // chunks is what gets shown.
        return false;
    }
    if (action != QLatin1String("plan") && action != QLatin1String("encode") && action != QLatin1String("join")) {
        error = action.isEmpty() ? QStringLiteral("chunks needs plan, encode or join (zendrel-cli chunks --help)")
                                 : QStringLiteral("chunks: unknown step %1 (expected plan, encode or join)").arg(quoted(action));
        return false;
    }
    r.chunkAction = action;
    // True only for plan, so parse goes on to read convert's options; encode and join end here.
    if (action == QLatin1String("plan"))
        return true;
    QStringList rest;
    // Every remaining word is taken as it is, even one starting with "-", since encode and join
    // take no options.
    while (!words.atEnd())
        rest << words.next();
    const bool encode = action == QLatin1String("encode");
    // encode takes two words and join one: "chunks encode /w 3" gives work folder "/w" and piece
    // "3"; for join, value(1) leaves piece empty.
    if (rest.size() != (encode ? 2 : 1)) {
        error = encode ? QStringLiteral("chunks encode takes the work folder and a piece (a chunk's number or audio)")
                       : QStringLiteral("chunks join takes the work folder");
        return false;
    }
    r.workFolder = rest.value(0);
    r.piece = rest.value(1);
    return true;
}

} // namespace

QString normalisedTime(const QString &text)
{
    // The hour is one or two digits (0 to 99); minutes and seconds must be 00 to 59, so "1:60:00"
    // is refused.
    static const QRegularExpression form(QStringLiteral("\\A(\\d{1,2}):([0-5]\\d):([0-5]\\d)\\z"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    // Pads the hour to two digits: "5:07:09" becomes "05:07:09".
    return m.captured(1).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') + m.captured(2) + QLatin1Char(':') +
           m.captured(3);
}

Parsed parse(const QStringList &args)
{
    Parsed result;
    CliRequest &r = result.request;
    QString &error = result.error;
    Words words(args);

    // No words at all is a usage error, not a request for help.
    if (words.atEnd()) {
        error = QStringLiteral("no command given: use formats or convert (zendrel-cli --help tells more)");
        return result;
    }
    const QString command = words.next();
    // "help convert" and "--help convert" both carry the next word as the help topic.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        r.command = CliRequest::Help;
        if (!words.atEnd())
            r.helpTopic = words.next();
        return result;
    }
    if (command == QLatin1String("--version")) {
        r.command = CliRequest::Version;
        return result;
    }
    if (command == QLatin1String("formats"))
        r.command = CliRequest::Formats;
    else if (command == QLatin1String("convert"))
        r.command = CliRequest::Convert;
    else if (command == QLatin1String("chunks")) {
        r.command = CliRequest::Chunks;
        // Stops on either outcome of false, an error or a Help request; both are returned
        // unchanged.
        if (!parseChunkAction(words, r, error))
            return result;
        // encode and join have used up their words and take no options.
        if (r.chunkAction != QLatin1String("plan"))
            return result;
        // chunks plan is always a chunked conversion, so the final checks refuse --start and
        // --duration for it as they do for --chunks.
        r.chunks = true;
    } else {
        error = QStringLiteral("unknown command %1 (expected formats, convert or chunks)").arg(quoted(command));
        return result;
    }
    // chunks plan takes what convert takes.
    const bool convert = r.command != CliRequest::Formats;

    bool optionsEnded = false;
    bool formatGiven = false;
    while (!words.atEnd()) {
        const QString word = words.next();
        // A word is an input after "--", when it does not start with "-", or when it is a lone
        // "-".
        if (optionsEnded || !word.startsWith(QLatin1Char('-')) || word == QLatin1String("-")) {
            if (!convert) {
                error = QStringLiteral("formats takes no arguments, not %1").arg(quoted(word));
                return result;
            }
            r.inputs << word;
            continue;
        }
        // Ends option reading, so an input named like "-x.avi" can still be given.
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Split "--name=value" and "-xVALUE".
        QString option = word, attached;
        bool hasAttached = false;
        // Splits at the first "=": "--output=a=b" gives option --output and value "a=b".
        if (word.startsWith(QLatin1String("--"))) {
            const qsizetype eq = word.indexOf(QLatin1Char('='));
            if (eq > 0) {
                option = word.left(eq);
                attached = word.mid(eq + 1);
                hasAttached = true;
            }
        } else if (word.size() > 2) {
            option = word.left(2);
            attached = word.mid(2);
            hasAttached = true;
        }
        // Flags take no value, so "--json=1" and "--chunks=yes" are errors rather than being
        // ignored.
        auto flagOption = [&](bool *flag) {
            if (hasAttached) {
                error = QStringLiteral("%1 takes no value").arg(option);
                return false;
            }
            *flag = true;
            return true;
        };
        // Help anywhere among the options shows the help of the command being read, "chunks" for
        // chunks plan.
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            r.helpTopic = command;
            r.command = CliRequest::Help;
            return result;
        }
        // --json is read before the convert check because formats takes it too.
        if (option == QLatin1String("--json")) {
            if (!flagOption(&r.json))
                return result;
            continue;
        }
        // formats accepts only --help and --json; anything else ends here.
        if (!convert) {
            error = QStringLiteral("unknown option %1 for formats").arg(option);
            return result;
        }

        QString value;
        if (option == QLatin1String("--chunks")) {
            if (!flagOption(&r.chunks))
                return result;
        } else if (option == QLatin1String("--chunk-length")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            // At most five digits keeps toInt in range; the separate test refuses 0.
            static const QRegularExpression seconds(QStringLiteral("\\A\\d{1,5}\\z"));
            if (!seconds.match(value).hasMatch() || value.toInt() < 1) {
                error = QStringLiteral("%1 takes the seconds of video in a chunk (1 or more), not %2")
                            .arg(option, quoted(value));
                return result;
            }
            r.chunkSeconds = value.toInt();
        } else if (option == QLatin1String("--recursive") || option == QLatin1String("-r")) {
            if (!flagOption(&r.recursive))
                return result;
        } else if (option == QLatin1String("-f") || option == QLatin1String("--format")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            // The name is not checked here; resolve looks it up, and the final check catches an
            // empty "-f ''".
            r.format = value;
            formatGiven = true;
        } else if (option == QLatin1String("-o") || option == QLatin1String("--output")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            if (value.isEmpty()) {
                error = QStringLiteral("%1 needs a folder").arg(option);
                return result;
            }
            r.outputFolder = value;
        } else if (option == QLatin1String("--start")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            // readTime returns empty on a bad time, so the error is what is tested.
            r.startTime = readTime(option, value, &error);
            if (!error.isEmpty())
                return result;
        } else if (option == QLatin1String("--duration")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            r.duration = readTime(option, value, &error);
            if (!error.isEmpty())
                return result;
            // Only a zero duration is refused; a start of 00:00:00 is allowed.
            if (r.duration == QLatin1String("00:00:00")) {
                error = QStringLiteral("--duration: 00:00:00 leaves nothing to convert");
                return result;
            }
        } else if (option == QLatin1String("--set")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            // eq <= 0 refuses both a missing "=" and an empty name such as "=x"; an empty value,
            // as in "vcodec=", passes to resolve.
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                error = QStringLiteral("--set takes NAME=VALUE, not %1").arg(quoted(value));
                return result;
            }
            const QString name = value.left(eq);
            // Checked here so that resolve can dereference fromName without a test.
            if (!SettingBoxes::fromName(name)) {
                error = QStringLiteral("--set: unknown setting %1 (the settings are %2)")
                            .arg(quoted(name), SettingBoxes::names().join(QStringLiteral(", ")));
                return result;
            }
            // Kept in typed order; resolve applies them in that order.
            r.sets.append({name, value.mid(eq + 1)});
        } else if (option == QLatin1String("--target-size")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            const std::optional<qint64> bytes = TargetSize::fromOption(value);
            if (!bytes) {
                error = QStringLiteral("%1 takes a size in bytes, or with k, M or G (thousands, millions, billions), "
                                       "such as 25M or 700k, not %2")
                            .arg(option, quoted(value));
                return result;
            }
            // The same as typing the size into the video bit-rate box.
            r.sets.append({SettingBoxes::name(SettingBoxes::VideoBitrate), TargetSize::boxText(*bytes)});
        } else if (option == QLatin1String("--if-exists")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            // Only these three exact lower-case words are taken; "Skip" is refused.
            if (value == QLatin1String("rename"))
                r.ifExists = IfExists::Rename;
            else if (value == QLatin1String("skip"))
                r.ifExists = IfExists::Skip;
            else if (value == QLatin1String("overwrite"))
                r.ifExists = IfExists::Overwrite;
            else {
                error = QStringLiteral("--if-exists takes overwrite, skip or rename, not %1").arg(quoted(value));
                return result;
            }
        } else if (option == QLatin1String("-j") || option == QLatin1String("--jobs")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            // One to three digits, so 0 to 999; 0 asks for one job per core.
            static const QRegularExpression count(QStringLiteral("\\A\\d{1,3}\\z"));
            if (!count.match(value).hasMatch()) {
                error = QStringLiteral("%1 takes the number of simultaneous conversions (0: one per core), not %2")
                            .arg(option, quoted(value));
                return result;
            }
            r.parallel = value.toInt();
        } else if (option == QLatin1String("--stall-timeout")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            // Up to six digits, so 0 to 999999; 0 means no limit, and the request's default of -1
            // means it was not given.
            static const QRegularExpression seconds(QStringLiteral("\\A\\d{1,6}\\z"));
            if (!seconds.match(value).hasMatch()) {
                error = QStringLiteral("%1 takes the seconds an encoder may go without progress (0: no limit), not %2")
                            .arg(option, quoted(value));
                return result;
            }
            r.stallTimeout = value.toInt();
        } else if (option == QLatin1String("--audio") || option == QLatin1String("--subtitles")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            const bool subtitles = option == QLatin1String("--subtitles");
            (subtitles ? r.subtitleTracks : r.audioTracks) = readTracks(option, value, subtitles, &error);
            if (!error.isEmpty())
                return result;
        } else if (option == QLatin1String("--ext")) {
            if (!words.value(option, attached, hasAttached, &value, &error))
                return result;
            // A later --ext replaces the list of an earlier one instead of adding to it.
            r.extensions.clear();
            // Empty pieces are dropped and each is trimmed and lowered: "*.AVI, .mkv" gives avi
            // and mkv.
            for (QString ext : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                ext = ext.trimmed().toLower();
                if (ext.startsWith(QLatin1String("*.")))
                    ext.remove(0, 2);
                else if (ext.startsWith(QLatin1Char('.')))
                    ext.remove(0, 1);
                // The type is tried on a made-up name "x.EXT"; a dot or slash is refused first, so
                // "tar.gz" cannot pass as one type.
                if (ext.isEmpty() || ext.contains(QLatin1Char('.')) || ext.contains(QLatin1Char('/')) ||
                    !MediaFiles::isSupported(QStringLiteral("x.") + ext)) {
                    error = QStringLiteral("--ext: %1 is not a file type Zendrel converts").arg(quoted(ext));
                    return result;
                }
                // Duplicates are dropped and first-seen order is kept.
                if (!r.extensions.contains(ext))
                    r.extensions << ext;
            }
            // Text with only commas, such as ",", leaves no types.
            if (r.extensions.isEmpty()) {
                error = QStringLiteral("--ext needs file types, such as avi,mkv");
                return result;
            }
        } else {
            error = QStringLiteral("unknown option %1").arg(option);
            return result;
        }
    }

    // Checked in this order and only the first problem is reported; formats needs none of these.
    if (convert) {
        if (!formatGiven || r.format.isEmpty())
            error = QStringLiteral("no format given: use -f FORMAT (zendrel-cli formats lists them)");
        else if (r.inputs.isEmpty())
            error = QStringLiteral("no input given: name the files or folders to convert");
        else if (r.command == CliRequest::Chunks && r.inputs.size() != 1)
            error = QStringLiteral("chunks plan takes one input file, not %1").arg(r.inputs.size());
        else if (r.chunks && (!r.startTime.isEmpty() || !r.duration.isEmpty()))
            error = QStringLiteral("chunks are cut from the whole file; --start and --duration do not go with them");
    }
    return result;
}

Resolved resolve(const CliRequest &request, const FormatList &formats)
{
    Resolved result;
    // Looks up the format as typed, by -f name or by title.
    const Format *format = formats.find(request.format);
    if (!format) {
        result.error = QStringLiteral("unknown format %1 (zendrel-cli formats lists them)").arg(quoted(request.format));
        return result;
    }
    result.plan.formatName = format->name;
    result.plan.profile = format->profile;
    // Starts from the profile's defaults; the track choices and then each --set are laid over them
    // in turn.
    result.plan.settings = SettingBoxes::defaults(format->profile);
    result.plan.settings.audioTracks = request.audioTracks;
    result.plan.settings.subtitleTracks = request.subtitleTracks;
    for (const auto &[name, value] : request.sets) {
        // Dereferenced without a test, relying on parse having refused unknown names.
        const SettingBoxes::Box box = *SettingBoxes::fromName(name);
        const QString refusal = SettingBoxes::refusal(format->profile, box, value);
        if (!refusal.isEmpty()) {
            // The first refused --set ends resolution, and later ones are not tried.
            result.error = QStringLiteral("--set %1=%2: %3").arg(name, value, refusal);
            return result;
        }
        SettingBoxes::setValue(result.plan.settings, box, value);
    }
    // A quality level, a target size or a speed needs an encoder that has
    // it: known only with every box set.
    if (const QString mismatch = SettingBoxes::mismatch(result.plan.settings); !mismatch.isEmpty())
        result.error = QStringLiteral("--set ") + mismatch;
    return result;
}

// Fixed text naming the three commands parse accepts, plus --version.
QString usage()
{
    return QStringLiteral(
        "Usage: zendrel-cli formats [--json]\n"
        "       zendrel-cli convert -f FORMAT [options] INPUT...\n"
        "       zendrel-cli chunks plan|encode|join ...\n"
        "\n"
        "Converts files with Zendrel's formats, encoder and settings.\n"
        "  formats    lists the formats -f takes, with their settings\n"
        "  convert    converts files and folders (zendrel-cli convert --help)\n"
        "  chunks     converts one long file in chunks spread over machines\n"
        "             (zendrel-cli chunks --help)\n"
        "  --version  prints the version\n");
}

// Fixed text; its option list follows the branches of parse, so an option added there needs a line
// here.
QString convertHelp()
{
    return QStringLiteral(
        "Usage: zendrel-cli convert -f FORMAT [options] INPUT...\n"
        "\n"
        "INPUT is a media file or a folder; a folder adds its media files.\n"
        "  -f, --format FORMAT   a name or title from zendrel-cli formats\n"
        "  -o, --output DIR      write into DIR (default: beside each input)\n"
        "  -r, --recursive       take the media files of sub-folders too\n"
        "      --ext LIST        take only these types from folders (avi,mkv)\n"
        "      --start HH:MM:SS  start each conversion there\n"
        "      --duration HH:MM:SS  convert this long\n"
        "      --set NAME=VALUE  a setting: vcodec, vbitrate, framerate, size,\n"
        "                        aspect, acodec, abitrate, samplerate, channels,\n"
        "                        speed; vbitrate also takes a quality level for\n"
        "                        H.264, H.265, VP9 and AV1, such as \"Quality: high\",\n"
        "                        or a file size, such as \"Size: 25 MB\"; speed is\n"
        "                        faster, balanced (default) or smaller, for H.264,\n"
        "                        H.265, VP9 and AV1\n"
        "      --target-size SIZE  make each file at most SIZE bytes (25M, 700k):\n"
        "                        the same as --set \"vbitrate=Size: 25 MB\"; H.264,\n"
        "                        H.265 (libx265), VP9 and AV1 (libaom-av1,\n"
        "                        libsvtav1) only\n"
        "      --audio all|first|LANG[,LANG...]   the audio tracks to keep (default\n"
        "                        all); a number is the track of that number\n"
        "      --subtitles all|none|LANG[,LANG...]|burn:LANG   the subtitles to keep\n"
        "                        (default all); burn:LANG draws that one into\n"
        "                        the picture\n"
        "      --if-exists overwrite|skip|rename   when the output exists\n"
        "                        (default rename: NAME(1).EXT)\n"
        "  -j, --jobs N          simultaneous conversions (default 1; 0 one per core)\n"
        "      --stall-timeout SECONDS   a job whose encoder makes no progress this\n"
        "                        long fails as stalled (default: config.ini's\n"
        "                        stallTimeout, 120; 0: no limit)\n"
        "      --chunks          cut each file's video into chunks, encode -j of them\n"
        "                        at a time, the sound once, and join them; run again,\n"
        "                        the same command reuses every finished chunk\n"
        "      --chunk-length SECONDS   about this much video in a chunk (default 60)\n"
        "      --json            one JSON event per line instead of progress text\n"
        "\n"
        "Exit status: 0 all converted or skipped, 1 a conversion failed,\n"
        "2 a usage error, 130/143 stopped by SIGINT/SIGTERM.\n");
}

// Fixed text describing the tab-separated lines that the formats command prints.
QString formatsHelp()
{
    return QStringLiteral(
        "Usage: zendrel-cli formats [--json]\n"
        "\n"
        "One line per format, tab-separated: the name -f takes, the title, the\n"
        "output extension and the settings with their defaults; (fixed) marks\n"
        "a setting the format does not let --set change.\n");
}

// Fixed text; the word counts it gives for encode and join match the checks in parseChunkAction.
QString chunksHelp()
{
    return QStringLiteral(
        "Usage: zendrel-cli chunks plan -f FORMAT [options] INPUT\n"
        "       zendrel-cli chunks encode WORKFOLDER PIECE\n"
        "       zendrel-cli chunks join WORKFOLDER\n"
        "\n"
        "One long file converted in pieces that run anywhere the work folder is\n"
        "seen (GNU parallel --sshlogin, a Slurm array):\n"
        "  plan     takes convert's options (-o, --set, --audio, --subtitles,\n"
        "           --if-exists, --chunk-length SECONDS, default 60); cuts the video\n"
        "           into chunks at key frames, writes the plan into a hidden work\n"
        "           folder beside the output and prints one command per piece still\n"
        "           to do (each chunk, and the sound, encoded once). The work folder\n"
        "           is named on standard error: \"work folder: PATH\". The same\n"
        "           command finds the same folder and prints only what is missing.\n"
        "  encode   encodes one piece (a chunk's number, or audio) and checks it;\n"
        "           a finished piece is not encoded again\n"
        "  join     checks every chunk, joins them with the sound into the output,\n"
        "           checks it and removes the work folder\n"
        "\n"
        "Exit status: 0 done, 1 failed (the reason on standard error), 2 a usage\n"
        "error.\n");
}

} // namespace CommandLine
