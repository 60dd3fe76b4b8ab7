#pragma once
// libm9s.exe's exit statuses; main.cpp and README.md describe them.

namespace libm9s {

enum ExitStatus : int {
    Converted = 0,
    Failed = 1,
    BadCommand = 2,
    // The input cannot be decoded: an unknown format, no decoder for its
    // codec, invalid data.
    InputUnreadable = 3,
    // The output cannot be written as asked: an unknown format or encoder, a
    // codec the container does not take, a setting the encoder or muxer
    // refuses, a hardware encoder not usable here.
    OutputRefused = 4,
    // Stopped on request before the end; nothing was converted.
    Stopped = 5,
    FfmpegMissing = 127,
};

} // namespace libm9s
