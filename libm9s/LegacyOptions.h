#pragma once
// Turns the classic option words that Zendrel sends into an argument list
// for a current FFmpeg (5.1).

#include "StreamPlan.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace libm9s {

// A command that cannot be run as given; the text says why, in one line.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct Translation
{
    // Arguments for ffmpeg, without the program name. The last one is the
    // output, "file:" + output; ffmpeg may always replace what is there.
    std::vector<std::string> args;
    // One-line remarks for standard error (choices made on the user's behalf).
    std::vector<std::string> notes;
    // The input and output files as the command names them.
    std::string input, output;
    // The command's -y: an existing output may be replaced.
    bool overwrite = false;
    // The command's -inplace: the output is a file the caller created for
    // this job, written directly and never removed.
    bool inPlace = false;
    // The command's -debug: ffmpeg's verbose and debug lines are passed on
    // too. (ffmpeg always prints its verbose ones, which are read.)
    bool debug = false;
    // The values of -f, -ss and -t; empty when not given.
    std::string format, start, duration;
    // Which streams to write and how (-audio, -subtitles and the codecs);
    // not planned when the command maps streams itself (-map).
    bool planStreams = true;
    StreamRequest streams;
    // The streams the output holds, in order, once planned: "audio track 2 (fra)".
    std::vector<std::string> keptStreams;
    // Where a copied video really starts in the input, seconds; -1: where -ss says.
    double cutAt = -1;
    // The video encoder asked for (-vcodec, an alias resolved); empty: the container's own.
    std::string videoEncoder;
    // The command's -join: the input lists chunks to be joined as they are.
    bool join = false;

    // -targetsize: the finished file holds at most this many bytes. The
    // video is then encoded in two passes at a bit rate worked out from the
    // input; 0: no target.
    struct Target
    {
        long long bytes = 0;
        // Where in args the video's bit rate and pass options go: right
        // after the video options.
        std::size_t videoEnd = 0;
        std::string videoCodec, audioCodec;
        std::string audioBitRate; // -ab as given; empty: the encoder's own
        std::string frameSize;    // -s as given; empty: the input's
        std::string frameRate;    // -r as given; empty: the input's
        std::string duration;     // -t as given; empty: to the end
        bool audio = true;        // no -an
    } target;
};

// The descriptor that receives ffmpeg's machine-readable progress.
inline constexpr int ProgressFd = 3;

// s in lower case (ASCII letters).
std::string lower(std::string_view s);

// Throws UsageError before anything runs when the words cannot be honoured.
Translation translateArguments(const std::vector<std::string> &words);

} // namespace libm9s
