#pragma once
// The input's streams and the output container's abilities, read with
// FFmpeg's libraries, and the job's arguments completed with its stream plan.

#include "LegacyOptions.h"
#include "StreamPlan.h"

namespace libm9s {

// Maps every stream of the input the output is to keep (StreamPlan.h) into
// job.args; notes what is left out. A job whose input cannot be read here
// is left as it is: ffmpeg then says what is wrong with it.
void addStreamPlan(Translation &job);

// `libm9s.exe --holds FORMAT...`: one line per format (a muxer's name) on
// standard output, what it holds besides a video and an audio track:
// "mp4 audio-tracks=many subtitles=yes chapters=yes cover-art=yes
// attachments=no", or "NAME unknown". Returns the exit status.
int tellAbilities(const std::vector<std::string> &formats);

} // namespace libm9s
