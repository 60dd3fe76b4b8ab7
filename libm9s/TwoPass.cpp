#include "TwoPass.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace libm9s {

namespace {

// The file is aimed a little under the target: two-pass rate control lands
// within a per cent or two, and the container's share is an estimate.
constexpr double Aim = 0.975;
// Each later attempt aims lower still.
constexpr double AimStep = 0.02;
// A file under this share of the target leaves unused much of what the
// user allowed: the second pass runs once more at a rate raised by the
// share the video fell short (the sound took less than its rate, or the
// encoder spent less than it was given), at most doubled.
constexpr double Enough = 0.95;
constexpr double MostRaise = 2.0;
constexpr int MostAttempts = 4;
constexpr int MostSinglePassAttempts = 8;
// A rate changed by some share that changed the file by less than this part
// of that share: the encoder is at the least or the most it spends on the
// picture.
constexpr double Responds = 0.25;
// The share over (or under) its rate a video takes that shows the encoder
// is not spending what it is given.
constexpr double OffRate = 1.25;
// Rates closer than this (bits a second) make no different file.
constexpr long long MinRateStep = 1000;
// Between a rate that landed under and one that landed over, the next is
// kept this share of the span away from either.
constexpr double BracketEdge = 0.15;
// Below this many bits per pixel and frame a picture is mush; the least
// rate for any picture at all.
constexpr double FloorBitsPerPixel = 0.008;
constexpr long long FloorRate = 16000;
// What the container adds for each packet (its index and headers), and once:
// MP4 took about 9 bytes a packet, Matroska and WebM about 5.
constexpr double BytesPerPacket = 10;
constexpr double FixedOverhead = 2048;

// Runs a program and keeps what it prints; false when it could not be run
// or did not end well within a minute.
bool capture(const std::string &program, const std::vector<std::string> &args, std::string *out, std::string *err)
{
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return false;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devnull >= 0)
            dup2(devnull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            signal(sig, SIG_DFL);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *into[2] = {out, err};
    int open = 2;
    bool late = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[8192];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                if (into[i]->size() < (1 << 20))
                    into[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !late && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Copies a file's bytes over what `to` holds; flags: O_CREAT to make it.
bool copyInto(const std::string &from, const std::string &to, int flags)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | flags, 0600);
    bool ok = out >= 0;
    while (ok) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            break;
        ok = n > 0 || errno == EINTR;
    }
    close(in);
    if (out >= 0)
        close(out);
    return ok;
}

double number(std::string_view text)
{
    const std::string s(text);
    char *end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && std::isfinite(v) ? v : 0;
}

// "25/1", "30000/1001", "29.97".
double rate(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return number(text);
    const double d = number(text.substr(slash + 1));
    return d > 0 ? number(text.substr(0, slash)) / d : 0;
}

// "hh:mm:ss", "mm:ss", "ss.ff": seconds.
double seconds(std::string_view text)
{
    double total = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        total = total * 60 + number(text.substr(from, colon == std::string_view::npos ? colon : colon - from));
        if (colon == std::string_view::npos)
            return total;
        from = colon + 1;
    }
}

// "128k", "1.5M", "96000": bits a second.
long long bitRate(std::string_view text)
{
    if (text.empty())
        return 0;
    const char unit = text.back();
    const double scale = unit == 'k' || unit == 'K' ? 1e3 : unit == 'M' ? 1e6 : unit == 'G' ? 1e9 : 1;
    return static_cast<long long>(number(scale == 1 ? text : text.substr(0, text.size() - 1)) * scale);
}

// Megabytes as the user gave them: "25 MB", "3.2 MB".
std::string megabytes(double bytes)
{
    const double mb = bytes / 1e6;
    char text[64];
    std::snprintf(text, sizeof text, mb >= 100 || mb == std::floor(mb) ? "%.0f MB" : mb >= 10 ? "%.1f MB" : "%.2f MB", mb);
    return text;
}

// A file's size as a user reads it: "25.3 MB", "812 kB".
std::string size(double bytes)
{
    if (bytes >= 1e6)
        return megabytes(bytes);
    char text[64];
    std::snprintf(text, sizeof text, bytes >= 1e5 ? "%.0f kB" : "%.1f kB", bytes / 1e3);
    return text;
}

// The least size that is enough, to a tenth of a megabyte.
std::string megabytesAtLeast(double bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", std::ceil(bytes / 1e5 - 1e-9) / 10);
    return text;
}

std::string kbits(long long bitsPerSecond)
{
    return std::to_string((bitsPerSecond + 500) / 1000) + " kbit/s";
}

// The sound's rate when the command leaves it to the encoder.
long long defaultAudioRate(const std::string &codec, const InputFacts &input)
{
    if (codec == "copy")
        return input.audioBitRate > 0 ? input.audioBitRate : 320000;
    if (codec == "libopus")
        return 96000;
    if (codec.starts_with("pcm_"))
        return input.audioBitRate > 0 ? input.audioBitRate : 1536000;
    return 128000; // FFmpeg's own default for every other encoder
}

} // namespace

InputFacts readInput(const std::string &ffprobe, const std::string &input, std::string *error)
{
    InputFacts facts;
    std::string out, err;
    if (!capture(ffprobe,
                 {"-v", "error", "-show_entries",
                  "stream=codec_type,width,height,avg_frame_rate,bit_rate:stream_disposition=attached_pic:format=duration",
                  "-of", "compact=p=0", "file:" + input},
                 &out, &err)) {
        *error = err.empty() ? "ffprobe could not read the input" : err.substr(0, err.find('\n'));
        return facts;
    }
    bool video = false;
    std::size_t from = 0;
    while (from < out.size()) {
        std::size_t end = out.find('\n', from);
        if (end == std::string::npos)
            end = out.size();
        const std::string_view line(out.data() + from, end - from);
        from = end + 1;
        const auto field = [&](std::string_view key) -> std::string_view {
            for (std::size_t at = 0; at < line.size();) {
                std::size_t bar = line.find('|', at);
                if (bar == std::string_view::npos)
                    bar = line.size();
                const std::string_view pair = line.substr(at, bar - at);
                if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=')
                    return pair.substr(key.size() + 1);
                at = bar + 1;
            }
            return {};
        };
        const std::string_view type = field("codec_type");
        if (type == "video" && !video && field("disposition:attached_pic") != "1") {
            video = true;
            facts.width = static_cast<int>(number(field("width")));
            facts.height = static_cast<int>(number(field("height")));
            facts.frameRate = rate(field("avg_frame_rate"));
        } else if (type == "audio" && !facts.audio) {
            facts.audio = true;
            facts.audioBitRate = static_cast<long long>(number(field("bit_rate")));
        } else if (type.empty() && !field("duration").empty()) {
            facts.seconds = number(field("duration"));
        }
    }
    return facts;
}

TwoPass::TwoPass(const Translation &job, const InputFacts &input) : target_(job.target)
{
    double length = input.seconds - (job.start.empty() ? 0 : seconds(job.start));
    if (!target_.duration.empty())
        length = std::min(length, seconds(target_.duration));
    // Nothing to encode is the run's own failure to report; the passes
    // then merely need some length.
    seconds_ = length > 0.04 ? length : 1;

    const double fps = !target_.frameRate.empty() ? rate(target_.frameRate) : input.frameRate > 0 ? input.frameRate : 25;
    int width = input.width, height = input.height;
    if (const std::size_t x = target_.frameSize.find('x'); x != std::string::npos) {
        width = static_cast<int>(number(std::string_view(target_.frameSize).substr(0, x)));
        height = static_cast<int>(number(std::string_view(target_.frameSize).substr(x + 1)));
    }
    const bool audio = target_.audio && input.audio;
    const long long audioRate =
        !audio ? 0 : !target_.audioBitRate.empty() ? bitRate(target_.audioBitRate) : defaultAudioRate(target_.audioCodec, input);
    audioBytes_ = audioRate * seconds_ / 8;
    // A frame a packet, and about fifty packets of sound a second.
    overheadBytes_ = FixedOverhead + seconds_ * (fps + (audio ? 50 : 0)) * BytesPerPacket;
    floorRate_ = std::max(FloorRate, static_cast<long long>(width * double(height) * fps * FloorBitsPerPixel));

    const double target = static_cast<double>(target_.bytes);
    const double others = audioBytes_ + overheadBytes_;
    videoRate_ = static_cast<long long>((target * Aim - others) * 8 / seconds_);
    const std::string smallest = megabytesAtLeast((floorRate_ * seconds_ / 8 + others) / Aim);
    if (audio && audioBytes_ >= target * Aim)
        refusal_ = "a target size of " + size(target) + " is less than the sound alone (" + size(audioBytes_) +
                   " at " + kbits(audioRate) + "); the smallest size that works is " + smallest;
    else if (videoRate_ < floorRate_)
        refusal_ = "a target size of " + size(target) + " leaves " + kbits(std::max(0LL, videoRate_)) + " for the " +
                   std::to_string(width) + "x" + std::to_string(height) + " video, below the least it needs (" +
                   kbits(floorRate_) + "); the smallest size that works is " + smallest;
}

TwoPass::~TwoPass()
{
    if (statsFolder_.empty())
        return;
    if (DIR *dir = opendir(statsFolder_.c_str())) {
        while (const dirent *e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlink((statsFolder_ + "/" + e->d_name).c_str());
        closedir(dir);
    }
    rmdir(statsFolder_.c_str());
}

std::string TwoPass::makeStatsFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/libm9s-passes-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return "cannot make a folder for the statistics of the first pass in " + pattern.substr(0, pattern.rfind('/')) +
               ": " + std::strerror(errno);
    statsFolder_ = pattern;
    return {};
}

bool TwoPass::hasFirstPass() const
{
    return target_.videoCodec != "libsvtav1";
}

std::vector<std::string> TwoPass::passOptions(int pass) const
{
    if (!hasFirstPass())
        return {};
    const std::string stats = statsFolder_ + "/pass";
    // FFmpeg hands the statistics to every encoder but x265, which keeps
    // its own.
    if (target_.videoCodec == "libx265")
        return {"-x265-params", "pass=" + std::to_string(pass) + ":stats=" + stats + ".log"};
    return {"-pass", std::to_string(pass), "-passlogfile", stats};
}

std::vector<std::string> TwoPass::firstPass(const std::vector<std::string> &args) const
{
    std::vector<std::string> a(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(target_.videoEnd));
    a.insert(a.end(), {"-b:v", std::to_string(videoRate_)});
    const std::vector<std::string> pass = passOptions(1);
    a.insert(a.end(), pass.begin(), pass.end());
    a.insert(a.end(), {"-an", "-sn", "-dn", "-f", "null", "-"});
    return a;
}

std::vector<std::string> TwoPass::secondPass(const std::vector<std::string> &args) const
{
    std::vector<std::string> a = args;
    std::vector<std::string> added = {"-b:v", std::to_string(videoRate_)};
    std::vector<std::string> pass = passOptions(2);
    // x265 takes one -x265-params (the last); HDR data may have given one.
    if (const auto own = std::find(a.begin(), a.end(), "-x265-params");
        !pass.empty() && pass[0] == "-x265-params" && own != a.end() && own + 1 != a.end()) {
        own[1] += ":" + pass[1];
        pass.clear();
    }
    added.insert(added.end(), pass.begin(), pass.end());
    a.insert(a.begin() + static_cast<std::ptrdiff_t>(target_.videoEnd), added.begin(), added.end());
    return a;
}

void TwoPass::applyRate(std::vector<std::string> &args) const
{
    for (std::size_t i = args.size(); i-- > 1;) {
        if (args[i - 1] == "-b:v") {
            args[i] = std::to_string(videoRate_);
            return;
        }
    }
}

double TwoPass::firstShare() const
{
    // x264 and x265 look ahead less in the first pass; VP9 and AV1 mostly
    // gather statistics.
    if (!hasFirstPass())
        return 0;
    if (target_.videoCodec == "libx264")
        return 0.3;
    if (target_.videoCodec == "libx265")
        return 0.4;
    return 0.15;
}

double TwoPass::writingShare() const
{
    return (1 - firstShare()) * (hasFirstPass() ? 0.8 : 0.5);
}

void TwoPass::readStatistics(std::string_view line)
{
    if (line.starts_with("video:") && line.find("kB audio:") != std::string_view::npos)
        videoBytes_ = static_cast<long long>(number(line.substr(6)) * 1024);
}

int TwoPass::mostAttempts() const
{
    // A second pass spends the bits by the first pass's statistics and lands
    // within a per cent or two; one pass at a variable rate lands anywhere
    // from half to more than the rate, and needs a few more steps to close in.
    return hasFirstPass() ? MostAttempts : MostSinglePassAttempts;
}

bool TwoPass::keep(const std::string &written)
{
    if (copyInto(written, keptPath(), O_CREAT))
        return true;
    unlink(keptPath().c_str());
    return false;
}

bool TwoPass::putBack(const std::string &written) const
{
    // Into the same file, not a new one under its name: the file the run
    // holds open is the one it publishes.
    return copyInto(keptPath(), written, 0);
}

bool TwoPass::fits(const std::string &written, long long bytes, std::string *note)
{
    again_ = false;
    ++attempts_;
    const std::string again = hasFirstPass() ? "the second pass again" : "again";
    const double target = static_cast<double>(target_.bytes);
    const bool under = bytes <= target_.bytes;
    if (under && static_cast<double>(bytes) >= target * Enough)
        return true;
    smallest_ = smallest_ > 0 ? std::min(smallest_, bytes) : bytes;

    // What the video took is known now, and so what the rest did.
    const double video = videoBytes_ > 0 ? static_cast<double>(videoBytes_)
                                         : static_cast<double>(bytes) - audioBytes_ - overheadBytes_;
    const double others = static_cast<double>(bytes) - video;
    const Landing landed{videoRate_, bytes};
    const std::optional<Landing> previous = std::exchange(last_, landed);
    bool thisOneKept = false;
    if (under && (!under_ || bytes > under_->bytes) && keep(written)) {
        under_ = landed;
        thisOneKept = true;
    }
    if (!under && (!over_ || videoRate_ < over_->rate))
        over_ = landed;

    // A rate changed by some share that changed the file by far less: the
    // encoder is at the least (or the most) it spends on this picture, and
    // no rate brings the file nearer. Only encoding could tell.
    // One pass at a variable rate has steps where a small change does
    // nothing, so this counts only where the video took far more (or far
    // less) than it was given.
    bool stuck = false;
    if (previous && previous->rate != videoRate_ && (previous->bytes <= target_.bytes) == under) {
        const double rateMoved = std::abs(static_cast<double>(videoRate_) / static_cast<double>(previous->rate) - 1);
        const double sizeMoved = std::abs(static_cast<double>(bytes) / static_cast<double>(previous->bytes) - 1);
        const double taken = video * 8 / seconds_ / static_cast<double>(std::max(1LL, videoRate_));
        stuck = sizeMoved < rateMoved * Responds && (under ? taken < 1 / OffRate : taken > OffRate);
    }

    long long next = 0;
    if (under_ && over_ && over_->rate > under_->rate) {
        // Both sides known: where the line between them meets the aim, kept
        // clear of both ends.
        const double share = (target * Aim - static_cast<double>(under_->bytes)) /
                             std::max(1.0, static_cast<double>(over_->bytes - under_->bytes));
        const double span = static_cast<double>(over_->rate - under_->rate);
        next = under_->rate + static_cast<long long>(span * std::clamp(share, BracketEdge, 1 - BracketEdge));
    } else if (under) {
        if (videoBytes_ > 0) {
            const double wanted = target * Aim - others;
            next = static_cast<long long>(static_cast<double>(videoRate_) * std::min(wanted / video, MostRaise));
        }
    } else {
        const double wanted = target * (Aim - AimStep * (lowerings_ + 1)) - others;
        next = video > 0 ? static_cast<long long>(static_cast<double>(videoRate_) * std::min(wanted / video, 0.99)) : 0;
    }
    if (under && next <= videoRate_ && !over_)
        return true; // the rest took what the video was not given

    const std::string came = "the file came out at " + size(static_cast<double>(bytes));
    const std::string over = came + ", over the target of " + size(target);
    const std::string landing = under ? came + ", under 95 % of the target of " + size(target) : over;
    if (stuck || attempts_ >= mostAttempts() || next <= 0 || (!under && next < floorRate_ / 2) ||
        (under_ && over_ && over_->rate - under_->rate < std::max(MinRateStep, under_->rate / 100))) {
        const std::string tried = landing + " after " + std::to_string(attempts_) +
                                  (attempts_ == 1 ? " attempt" : " attempts") +
                                  (stuck ? under ? " (a higher rate hardly made it larger)"
                                                 : " (a lower rate hardly made it smaller)"
                                         : "");
        // The closest file under the target, this one or an earlier one.
        if (under_ && (thisOneKept || putBack(written))) {
            if (!thisOneKept)
                *note = tried + "; kept the file of " + size(static_cast<double>(under_->bytes)) +
                        " an earlier attempt wrote";
            return true;
        }
        if (under)
            return true;
        *note = tried + "; it cannot be made smaller at these settings; the smallest size that works is about " +
                megabytesAtLeast(static_cast<double>(smallest_));
        return false;
    }
    *note = landing + "; encoding " + again + " at " + kbits(next) + " (was " + kbits(videoRate_) + ")";
    if (!under)
        ++lowerings_;
    videoRate_ = next;
    videoBytes_ = 0;
    again_ = true;
    return false;
}

} // namespace libm9s
