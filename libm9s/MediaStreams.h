#pragma once
// The input's streams and the output container's abilities, read with
// FFmpeg's libraries, and the job's arguments completed with its stream plan.

#include "LegacyOptions.h"
#include "StreamPlan.h"

#include <optional>

namespace libm9s {

// What the caller already read of the input, given as the first word of
// the command: "--input-streams=BYTES[@MTIME],KIND[:LANGUAGE],..." with KIND
// video or audio, in the input's order, for an input of that many bytes
// (last modified at MTIME, milliseconds since 1970) that holds nothing else
// (no other stream, no chapters, no HDR video). Loading FFmpeg's libraries
// to read the input again costs about as much as starting ffmpeg, for
// every job.
struct KnownInput
{
    long long bytes = -1;
    long long modifiedMs = -1; // -1: not told
    std::vector<InputStream> streams;
};
inline constexpr std::string_view KnownInputWord = "--input-streams=";
// Throws UsageError when the word does not read.
KnownInput readKnownInput(std::string_view word);

// Maps every stream of the input the output is to keep (StreamPlan.h) into
// job.args; notes what is left out. A job whose input cannot be read here
// is left as it is: ffmpeg then says what is wrong with it. With known,
// an input of its size whose plan cannot depend on anything else is not
// opened here.
void addStreamPlan(Translation &job, const std::optional<KnownInput> &known = std::nullopt);

// `libm9s.exe --holds FORMAT...`: one line per format (a muxer's name) on
// standard output, what it holds besides a video and an audio track:
// "mp4 audio-tracks=many subtitles=yes chapters=yes cover-art=yes
// attachments=no", or "NAME unknown". Returns the exit status.
int tellAbilities(const std::vector<std::string> &formats);

} // namespace libm9s
