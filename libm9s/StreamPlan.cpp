/*
 * Parses the -audio and -subtitles track choices and turns an input's stream list into ffmpeg -map
 * and codec words for one container, with a note for each stream it leaves out. planStreams parses
 * both choices first. It then checks the audio tracks once to learn whether any of them matches.
 * Finally it walks every stream in input order, numbers it within its kind, and keeps or leaves it
 * by kind, mode and container. abilitiesOf reads the same container lists. checkTrackChoice runs
 * only the parsing, so a bad choice throws UsageError without needing any streams.
 */
#include "StreamPlan.h"

#include "LegacyOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace libm9s {

namespace {

// Always returns at least one item: "" gives one empty string, and "fra,,2" gives "fra", "" and
// "2"; an empty item then fails itemReads in parse and throws.
std::vector<std::string> split(const std::string &list)
{
    std::vector<std::string> items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        items.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            return items;
        from = comma + 1;
    }
}

// Track numbers run from 1 to 9999 with no leading zero, so "0" and "02" are not numbers; they are
// not languages either, so such an item throws.
bool isNumber(std::string_view s)
{
    return !s.empty() && s.size() <= 4 && s.front() != '0' &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Two to eight letters only; case is not checked here because parse lowers the whole text before
// calling it.
bool isLanguage(std::string_view s)
{
    return s.size() >= 2 && s.size() <= 8 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c); });
}

// One item of a list: a language or a track number.
bool itemReads(std::string_view item) { return isNumber(item) || isLanguage(item); }

// The tracks a choice names, parsed.
struct Selection
{
    // Each of these is set alone when its word is the whole choice; a subtitle list may also set
    // all beside its items.
    bool all = false, first = false, none = false;
    std::vector<std::string> items; // languages (lower case) and track numbers
    std::string burn;               // the item burned into the picture; empty when none
};

// Matching is case-blind because the text is lowered before any test, and empty text means all.
// For example, subtitles "eng,burn:2" gives items {"eng"} and burn "2". The burn item is not added
// to items, so the burned track is also kept as an output only if some other item, or all, chooses
// it. A second burn: item throws.
Selection parse(std::string_view option, const std::string &text, bool subtitles)
{
    Selection s;
    const std::string bad = "invalid value \"" + text + "\" for -" + std::string(option) + ": expected " +
                            (subtitles ? "all, none, or languages and track numbers separated by commas (one may be burn:ITEM)"
                                       : "all, first, none, or languages and track numbers separated by commas");
    const std::string l = lower(text);
    if (l == "all" || l.empty()) {
        s.all = true;
        return s;
    }
    if (!subtitles && l == "first") {
        s.first = true;
        return s;
    }
    if (l == "none") {
        s.none = true;
        return s;
    }
    for (const std::string &item : split(l)) {
        if (subtitles && item.starts_with("burn:")) {
            const std::string what = item.substr(5);
            if (!s.burn.empty() || !itemReads(what))
                throw UsageError(bad);
            s.burn = what;
        } else if (subtitles && item == "all") {
            s.all = true;
        } else if (itemReads(item)) {
            s.items.push_back(item);
        } else {
            throw UsageError(bad);
        }
    }
    return s;
}

// A numeric item is compared with the stream's number within its kind, counted from 1; any other
// item is compared with the lowered language tag. A track with no tag never matches a language,
// because every language item has at least two letters.
bool matches(const std::string &item, const InputStream &stream, int number)
{
    return isNumber(item) ? std::stoi(item) == number : lower(stream.language) == item;
}

// keptSoFar matters only for first: the test holds until one track of the kind is kept, so a first
// track that the container refuses lets the next one try.
bool chosen(const Selection &s, const InputStream &stream, int number, int keptSoFar)
{
    if (s.all)
        return true;
    if (s.first)
        return keptSoFar == 0;
    if (s.none)
        return false;
    return std::any_of(s.items.begin(), s.items.end(), [&](const std::string &i) { return matches(i, stream, number); });
}

// Containers that hold one audio track, or one video track, at most.
constexpr std::array<std::string_view, 8> oneAudioTrack = {"mp3", "adts", "ac3", "eac3", "mp2", "wav", "flac", "flv"};
constexpr std::array<std::string_view, 1> oneVideoTrack = {"flv"};
// Containers that show a picture as the cover of the sound.
constexpr std::array<std::string_view, 6> coverArt = {"mp3", "flac", "mp4", "mov", "ipod", "matroska"};
// Containers that hold chapters (FFmpeg copies them by itself).
constexpr std::array<std::string_view, 7> chapterHolders = {"matroska", "webm", "mp4", "mov", "ipod", "ogg", "mp3"};
// Text subtitle codecs to convert into, most plain first.
constexpr std::array<std::string_view, 4> textSubtitleCodecs = {"mov_text", "subrip", "webvtt", "ass"};

// Exact, case-sensitive comparison with the muxer's name.
template<std::size_t N>
bool among(const std::array<std::string_view, N> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The final return covers a value outside the six enumerators.
const char *kindWord(StreamKind kind)
{
    switch (kind) {
    case StreamKind::Video: return "video track";
    case StreamKind::Audio: return "audio track";
    case StreamKind::Subtitle: return "subtitle track";
    case StreamKind::Picture: return "cover picture";
    case StreamKind::Attachment: return "attachment";
    case StreamKind::Data: return "data track";
    }
    return "track";
}

} // namespace

// The Selections are discarded; only the throw from an unreadable choice matters.
void checkTrackChoice(const TrackChoice &choice)
{
    parse("audio", choice.audio, false);
    parse("subtitles", choice.subtitles, true);
}

// A cover picture is numbered only from the second one on. The detail is the title for an
// attachment, the codec for a data track, and the language otherwise. Example: the first cover
// gives "cover picture", and attachment 1 titled font.ttf gives "attachment 1 (font.ttf)".
std::string describe(const InputStream &stream, int number)
{
    std::string text = kindWord(stream.kind);
    if (stream.kind != StreamKind::Picture || number > 1)
        text += " " + std::to_string(number);
    std::string detail = stream.kind == StreamKind::Attachment ? stream.title : stream.language;
    if (stream.kind == StreamKind::Data)
        detail = stream.codec;
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

// Subtitles count when the container takes any text codec from the list, or the dvd_subtitle
// bitmap; attachments are limited to matroska, as in planStreams.
Abilities abilitiesOf(const Container &container)
{
    const std::string &format = container.name;
    Abilities a;
    a.manyAudioTracks = !among(oneAudioTrack, format);
    a.subtitles = std::any_of(textSubtitleCodecs.begin(), textSubtitleCodecs.end(),
                              [&](std::string_view c) { return container.holds(std::string(c)); }) ||
                  container.holds("dvd_subtitle");
    a.chapters = among(chapterHolders, format);
    a.coverArt = among(coverArt, format);
    a.attachments = format == "matroska";
    return a;
}

StreamPlan planStreams(const std::vector<InputStream> &input, int chapters, const Container &container,
                       const StreamRequest &request)
{
    const Selection audioChoice = parse("audio", request.choice.audio, false);
    const Selection subtitleChoice = parse("subtitles", request.choice.subtitles, true);
    const std::string &format = container.name;

    StreamPlan plan;
    // Both arrays are indexed by StreamKind's value; the six slots match the six enumerators.
    int numbers[6] = {};    // input streams of each kind so far
    int keptOfKind[6] = {}; // output streams of each kind so far
    // Cover pictures are written as video, so outputVideo counts them too; this makes -c:v:N
    // address the picture's own output index.
    int outputVideo = 0, outputSubtitles = 0;
    bool anyAudioChosen = false, burnFound = false;
    // Called with keptSoFar 0, so a choice of first counts as matching; only a list of items can
    // leave anyAudioChosen false.
    for (const InputStream &s : input)
        if (s.kind == StreamKind::Audio)
            anyAudioChosen = anyAudioChosen || chosen(audioChoice, s, ++numbers[static_cast<int>(StreamKind::Audio)], 0);
    // Reset so the main loop numbers each kind from 1 again.
    std::fill(std::begin(numbers), std::end(numbers), 0);
    // None of the languages asked for: the first track rather than silence.
    const std::string noMatch = audioChoice.items.empty() || anyAudioChosen ? std::string() : request.choice.audio;

    for (const InputStream &s : input) {
        const int k = static_cast<int>(s.kind);
        const int number = ++numbers[k];
        const std::string name = describe(s, number);
        const auto leaveOut = [&](const std::string &why) { plan.notes.push_back("left out " + name + ": " + why); };
        // -map takes the stream's index in the input, not its number within its kind.
        const auto keep = [&] {
            plan.words.insert(plan.words.end(), {"-map", "0:" + std::to_string(s.index)});
            plan.kept.push_back(name);
            ++keptOfKind[k];
        };
        switch (s.kind) {
        case StreamKind::Video:
            if (request.video == StreamMode::None)
                break;
            if (keptOfKind[k] > 0 && among(oneVideoTrack, format))
                leaveOut("the " + format + " format holds one video track");
            else if (request.video == StreamMode::Copy && !container.holds(s.codec))
                leaveOut("the " + format + " format cannot hold " + s.codec + " video");
            else
                keep(), ++outputVideo;
            break;
        case StreamKind::Picture:
            // Reached also when video is None, so sound-only output keeps a cover the container
            // shows.
            if (request.video == StreamMode::Encode)
                leaveOut("a cover picture is kept only beside copied video or sound alone");
            else if (!among(coverArt, format))
                leaveOut("the " + format + " format holds no cover picture");
            else {
                keep();
                plan.words.insert(plan.words.end(), {"-c:v:" + std::to_string(outputVideo++), "copy"});
            }
            break;
        case StreamKind::Audio:
            if (request.audio == StreamMode::None)
                break;
            // Normally a track goes on only when chosen; when nothing matched, every track after
            // the first one kept is skipped.
            if (noMatch.empty() ? !chosen(audioChoice, s, number, keptOfKind[k]) : keptOfKind[k] > 0)
                break;
            if (keptOfKind[k] > 0 && among(oneAudioTrack, format))
                leaveOut("the " + format + " format holds one audio track");
            else if (request.audio == StreamMode::Copy && !container.holds(s.codec))
                leaveOut("the " + format + " format cannot hold " + s.codec + " audio");
            else {
                keep();
                if (!noMatch.empty())
                    plan.notes.push_back("no audio track matches \"" + noMatch + "\": " + name + " is kept");
            }
            break;
        case StreamKind::Subtitle: {
            // The burn match is tested before the choice, so a burned track need not be kept. Only
            // the first matching track counts, and plan.burn stores it counted from 0 among the
            // input's subtitles.
            if (!subtitleChoice.burn.empty() && !burnFound && matches(subtitleChoice.burn, s, number)) {
                burnFound = true;
                const std::string notBurned = name + " is not burned into the picture: ";
                if (request.video != StreamMode::Encode)
                    plan.notes.push_back(notBurned + "that needs converted video");
                else if (!s.textSubtitle)
                    plan.notes.push_back(notBurned + "only text subtitles can be");
                else
                    plan.burn = number - 1;
            }
            if (!chosen(subtitleChoice, s, number, keptOfKind[k]))
                break;
            // Copy when the container takes the codec as it is. Otherwise a text subtitle is
            // converted to the first codec in textSubtitleCodecs that the container takes. A
            // bitmap subtitle is never converted.
            std::string codec;
            if (container.holds(s.codec))
                codec = "copy";
            else if (s.textSubtitle)
                for (std::string_view c : textSubtitleCodecs)
                    if (codec.empty() && container.holds(std::string(c)))
                        codec = c;
            if (codec.empty()) {
                const bool anyText = std::any_of(textSubtitleCodecs.begin(), textSubtitleCodecs.end(),
                                                 [&](std::string_view c) { return container.holds(std::string(c)); });
                // The note tells apart a container that takes no text subtitles at all from one
                // that only refuses this codec.
                leaveOut(anyText ? "the " + format + " format cannot hold " + s.codec + " subtitles"
                                 : "the " + format + " format holds no subtitles");
                break;
            }
            keep();
            plan.words.insert(plan.words.end(), {"-c:s:" + std::to_string(outputSubtitles++), codec});
            break;
        }
        case StreamKind::Attachment:
            if (format != "matroska")
                leaveOut("the " + format + " format holds no attachments");
            else
                keep();
            break;
        case StreamKind::Data:
            leaveOut("data tracks are not converted");
            break;
        }
    }
    // Reported once, after every stream is seen, when a burn item matched no subtitle.
    if (!subtitleChoice.burn.empty() && !burnFound)
        plan.notes.push_back("no subtitle track matches \"" + subtitleChoice.burn + "\" to burn into the picture");
    // Chapters get no words here; the only step is a note when the container cannot hold them.
    if (chapters > 0 && !among(chapterHolders, format))
        plan.notes.push_back("left out " + std::to_string(chapters) + (chapters == 1 ? " chapter" : " chapters") + ": the " + format +
                               " format holds no chapters");
    return plan;
}

} // namespace libm9s
