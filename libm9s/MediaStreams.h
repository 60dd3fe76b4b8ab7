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

} // namespace libm9s
