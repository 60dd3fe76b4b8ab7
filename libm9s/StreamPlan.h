#pragma once
// Which of the input's streams go into the output, and how. Every stream
// is kept by default: each video and audio track converted with the job's
// settings (or copied), each subtitle as the container holds it, cover art
// and attachments where it takes them. What it cannot hold, or what the
// track choice leaves out, is named with the reason.

#include <functional>
#include <string>
#include <vector>

namespace libm9s {

enum class StreamKind { Video, Audio, Subtitle, Picture, Attachment, Data };

struct InputStream
{
    int index = 0; // in the input
    StreamKind kind = StreamKind::Data;
    std::string codec; // FFmpeg's codec name
    bool textSubtitle = false, bitmapSubtitle = false;
    std::string language, title; // tags; empty when none
};

// What the output's container takes.
struct Container
{
    std::string name; // the muxer's name: "mp4", "matroska"
    // True when a stream of that codec can be written into it.
    std::function<bool(const std::string &codec)> holds;
};

// A choice of tracks, as the words -audio and -subtitles give it:
//   -audio all | first | none | ITEM[,ITEM...]
//   -subtitles all | none | ITEM[,ITEM...], and burn:ITEM among them
// An ITEM is a language ("fra", matched against the track's tag) or a
// track number of that kind, counted from 1.
struct TrackChoice
{
    std::string audio = "all", subtitles = "all";
};

// Throws UsageError when a choice does not read.
void checkTrackChoice(const TrackChoice &choice);

enum class StreamMode { Encode, Copy, None };

struct StreamRequest
{
    StreamMode video = StreamMode::Encode, audio = StreamMode::Encode;
    TrackChoice choice;
};

struct StreamPlan
{
    // ffmpeg words after the encoder's: -map for each stream kept, and the
    // codec of each subtitle, picture and attachment.
    std::vector<std::string> words;
    // Each stream of the output, in order: "audio track 2 (fra)".
    std::vector<std::string> kept;
    // What is left out and why, and other choices made on the job's
    // behalf: "left out subtitle track 1 (eng): the avi format holds no subtitles".
    std::vector<std::string> notes;
    // The subtitle drawn into the picture, counted among the input's
    // subtitles from 0; -1: none.
    int burn = -1;
};

// What a container holds besides one video and one audio track.
struct Abilities
{
    bool manyAudioTracks = false, subtitles = false, chapters = false, coverArt = false, attachments = false;
};
Abilities abilitiesOf(const Container &container);

// "audio track 2 (fra)", "cover picture", "attachment 1 (font.ttf)".
std::string describe(const InputStream &stream, int number);

// chapters: how many the input has.
StreamPlan planStreams(const std::vector<InputStream> &input, int chapters, const Container &container,
                       const StreamRequest &request);

} // namespace libm9s
