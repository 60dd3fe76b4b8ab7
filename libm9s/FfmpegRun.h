#pragma once
// Finds and runs ffmpeg, passes its messages on, reports progress with
// Zendrel's markers and stops it cleanly on request.

#include "ExitStatus.h"
#include "LegacyOptions.h"

#include <string>

namespace libm9s {

// ffmpeg beside this program first, then on the PATH; empty when missing.
std::string findFfmpeg();
// The same for another of FFmpeg's programs (ffprobe).
std::string findTool(const std::string &name);

struct Outcome
{
    ExitStatus status = Failed;
    std::string reason; // one line, when the status is not Converted
};

// Runs the translated job. ffmpeg writes a hidden partial file of this
// run's own beside the output (".NAME.TOKEN.zendrel-part"), which is put
// under the output's name only once the conversion is complete; a job that
// fails or is stopped removes it and leaves the output as it was. With
// -inplace ffmpeg writes the caller's file itself.
Outcome runFfmpeg(const std::string &ffmpeg, const Translation &job);

} // namespace libm9s
