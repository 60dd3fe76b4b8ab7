#pragma once
// libm9s.exe's exit statuses; main.cpp and README.md describe them.

namespace libm9s {

enum ExitStatus : int {
    Converted = 0,
    Failed = 1,
    BadCommand = 2,
    FormatNotSupported = 3,
    // Stopped on request before the end; the output was left as it was.
    Stopped = 5,
    FfmpegMissing = 127,
};

} // namespace libm9s
