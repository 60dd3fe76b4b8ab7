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

// Runs the translated job. ffmpeg writes a hidden partial file beside the
// output (".NAME.zendrel-part"), which replaces the output only once the
// conversion is complete; a job that fails or is stopped removes it and
// leaves the output as it was.
Outcome runFfmpeg(const std::string &ffmpeg, const Translation &job);

} // namespace libm9s
