#pragma once
// A target size: the input is read first (its length, picture and sound),
// the video's bit rate is worked out from the length after the trim, the
// sound's share and the container's, and the video is encoded in two
// passes. A file that lands over the target is encoded again at a rate
// lowered in proportion; a target that cannot be met is refused before
// anything runs, with the smallest size that would work.

#include "LegacyOptions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libm9s {

// What the rate depends on, as ffprobe reads the input.
struct InputFacts
{
    double seconds = 0;
    int width = 0, height = 0;
    double frameRate = 0;
    bool audio = false;
    long long audioBitRate = 0; // bits a second; 0 when not told
};

// Runs ffprobe on the input; error says why it could not be read.
InputFacts readInput(const std::string &ffprobe, const std::string &input, std::string *error);

class TwoPass
{
public:
    TwoPass(const Translation &job, const InputFacts &input);
    ~TwoPass();
    TwoPass(const TwoPass &) = delete;
    TwoPass &operator=(const TwoPass &) = delete;

    // Why the target cannot be met, with the smallest size that would work;
    // empty when it can.
    const std::string &refusal() const { return refusal_; }
    // Makes the folder the passes keep their statistics in; why not, or empty.
    std::string makeStatsFolder();

    // The first pass: the video alone, into nothing but the statistics.
    std::vector<std::string> firstPass(const std::vector<std::string> &args) const;
    // The second pass writes the output; args as the job gives them.
    std::vector<std::string> secondPass(const std::vector<std::string> &args) const;

    // Whether a first pass runs: not for an encoder that has no passes
    // (SVT-AV1 here), which aims at the rate in one pass.
    bool hasFirstPass() const;
    // The share of the progress the first pass takes, 0 to 1 (0 without one).
    double firstShare() const;
    // The share the first pass that writes the file takes. The rest is kept
    // for the attempts that may follow (a file over the target, or well
    // under): more of it for one pass at a variable rate, which often needs
    // several.
    double writingShare() const;
    // The attempts that may still follow the files written so far, 1 at least.
    int attemptsLeft() const { return std::max(1, mostAttempts() - attempts_); }
    // The length to encode after the trim, in microseconds.
    long long lengthUs() const { return static_cast<long long>(seconds_ * 1e6); }

    // Reads ffmpeg's account of what a pass wrote ("video:175kB audio:96kB
    // ... muxing overhead: 3.7%"): what the video took, and so what
    // everything else did.
    void readStatistics(std::string_view line);

    // After a second pass that wrote `written` (`bytes` long): true when
    // that file is to be published: within the target, or, once no
    // further attempt is worth it, the closest file under the target an
    // earlier attempt wrote, put back into `written`. Otherwise the rate is
    // changed in proportion and `note` says so (true from again() then), or
    // says why no file fits. A file well under the target (below 95 %) is
    // encoded again at a rate raised in proportion; once files under and
    // over are known, the rate is sought between the two. `note` may also
    // tell about a file that is published.
    bool fits(const std::string &written, long long bytes, std::string *note);
    bool again() const { return again_; }
    // The rate of the pass to come into args (a second pass's arguments).
    void applyRate(std::vector<std::string> &args) const;

private:
    std::vector<std::string> passOptions(int pass) const;

    Translation::Target target_;
    double seconds_ = 0;
    double audioBytes_ = 0, overheadBytes_ = 0;
    long long videoRate_ = 0; // bits a second
    long long floorRate_ = 0;
    long long videoBytes_ = 0; // written by the last pass, as ffmpeg told
    int attempts_ = 0;         // files written so far
    int lowerings_ = 0;        // of them, after one over the target
    bool again_ = false;

    // What an attempt gave: its video rate and the file's size.
    struct Landing
    {
        long long rate = 0;
        long long bytes = 0;
    };
    std::optional<Landing> under_; // the largest file under the target, kept
    std::optional<Landing> over_;  // the lowest rate that landed over it
    std::optional<Landing> last_;
    long long smallest_ = 0;       // the least any attempt wrote

    int mostAttempts() const;
    // Keeps a copy of the file written as the best under the target; puts
    // it back over what a later attempt wrote.
    bool keep(const std::string &written);
    bool putBack(const std::string &written) const;
    std::string keptPath() const { return statsFolder_ + "/closest"; }

    std::string refusal_;
    std::string statsFolder_;
};

} // namespace libm9s
