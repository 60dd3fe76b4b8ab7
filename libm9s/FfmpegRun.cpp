#include "FfmpegRun.h"

#include "FfmpegMessages.h"
#include "TwoPass.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/random.h>

namespace libm9s {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool isExecutableFile(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string ownFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void writeAll(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                poll(&pf, 1, 100);
                continue;
            }
            return; // reader gone: nothing more to tell it
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t r = write(signalPipe[1], &c, 1);
    errno = saved;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// "00:03:25.40" as FFmpeg prints it; anything else is not a length.
bool isClockText(std::string_view v)
{
    int colons = 0, dots = 0;
    bool digitBefore = false;
    for (char c : v) {
        if (c >= '0' && c <= '9') {
            digitBefore = true;
            continue;
        }
        if (!digitBefore || (c != ':' && c != '.') || (c == ':' && dots > 0))
            return false;
        (c == ':' ? colons : dots)++;
        digitBefore = false;
    }
    return digitBefore && colons == 2 && dots == 1;
}

// Splits a byte stream into lines at "\n" and "\r", keeping at most a
// bounded tail.
class LineSplitter
{
public:
    template<typename F>
    void feed(const char *p, std::size_t n, F &&onLine)
    {
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] == '\n' || p[i] == '\r') {
                onLine(std::string_view(line_));
                line_.clear();
            } else if (line_.size() < 4096) {
                line_.push_back(p[i]);
            }
        }
    }

private:
    std::string line_;
};

// ffmpeg counts the frames it hands the encoder, which runs ahead of what
// is encoded by the encoder's look-ahead (two seconds of picture for
// x264): a job would seem to leap at its start and hang at its end. Its
// statistics of each packet the video encoder put out tell how far the
// encoding really is. They go to a terminal, where ffmpeg writes each line
// as it comes; into a pipe it would write them a few kilobytes at a time.
class PacketTap
{
public:
    PacketTap()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
            close();
            return;
        }
        // Held open until ffmpeg has ended, so the terminal never hangs up
        // before ffmpeg has opened it. Raw: the lines come through as written.
        follower_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t {};
        if (follower_ < 0 || tcgetattr(follower_, &t) != 0) {
            close();
            return;
        }
        cfmakeraw(&t);
        if (tcsetattr(follower_, TCSANOW, &t) != 0) {
            close();
            return;
        }
        setNonBlocking(master_);
        path_ = name;
    }
    ~PacketTap() { close(); }
    PacketTap(const PacketTap &) = delete;
    PacketTap &operator=(const PacketTap &) = delete;

    // Empty when this system has no terminals to give.
    const std::string &path() const { return path_; }
    int fd() const { return master_; }

private:
    void close()
    {
        for (int *fd : {&master_, &follower_})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        path_.clear();
    }

    int master_ = -1, follower_ = -1;
    std::string path_;
};

// How one ffmpeg process ended.
struct Attempt
{
    int waitStatus = 0;
    bool stopped = false; // asked to end early
    bool killed = false;  // did not end in time after that and was killed
    Diagnosis diagnosis;
};

class Supervisor
{
public:
    // input: the input's name as ffmpeg is given it, which its messages
    // about the input start with; shownUpTo: the last level of ffmpeg's
    // messages passed on.
    Supervisor(std::string input, Level shownUpTo)
        : input_(std::move(input)), shownUpTo_(shownUpTo)
    {
        struct stat st {};
        // Only a pipe, socket or terminal ending means "the parent is gone";
        // /dev/null or a file as input simply has nothing more to say.
        stdinEndStops_ = fstat(0, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(0));
    }

    // Follows one ffmpeg process to its end; packetFd: a PacketTap's, or -1.
    Attempt run(pid_t pid, int errFd, int progressFd, int packetFd)
    {
        pid_ = pid;
        errFd_ = errFd;
        progressFd_ = progressFd;
        packetFd_ = packetFd;
        countsPackets_ = packetFd >= 0;
        killed_ = false;
        Attempt attempt;
        attempt.diagnosis = Diagnosis(input_);
        announced_ = false;
        inOutput_ = inMapping_ = ended_ = videoCopied_ = false;
        copiedOutputs_.clear();
        videoFps_ = 0;
        frames_ = packets_ = 0;
        MessageRelay relay(
            2,
            [this, &attempt](const Message &m) {
                attempt.diagnosis.read(m);
                watchForDuration(m.line);
                watchForCopies(m.line);
                watchForFrameRate(m.line);
                if (lineWatcher_)
                    lineWatcher_(m);
            },
            shownUpTo_);
        while (errFd_ >= 0 || progressFd_ >= 0) {
            pollfd fds[5];
            int n = 0;
            const auto add = [&](int fd) {
                if (fd >= 0)
                    fds[n++] = pollfd{fd, POLLIN, 0};
            };
            add(errFd_);
            // The encoder's packets before the progress that shows them; a
            // few times a second, not at every packet.
            add(packetFd_ >= 0 && Clock::now() >= packetsDue_ ? packetFd_ : -1);
            add(progressFd_);
            add(stdinOpen_ ? 0 : -1);
            add(signalPipe[0]);
            poll(fds, static_cast<nfds_t>(n), timeoutMs());
            // Standard error first: the input's length is announced there and
            // must reach the reader before any time.
            for (int i = 0; i < n; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (fds[i].fd == errFd_)
                    readStderr(relay);
                else if (fds[i].fd == packetFd_) {
                    readPackets();
                    packetsDue_ = Clock::now() + packetPeriod;
                }
                else if (fds[i].fd == progressFd_)
                    readProgress();
                else if (fds[i].fd == 0)
                    readStdin();
                else
                    readSignals();
            }
            checkClock();
            // ffmpeg has written its trailer and says its last word; what
            // is left (freeing its encoders, ending) takes it a while, in
            // which the caller may already read the file back.
            if (ended_ && announceWritten_ && !announced_ && !stopping_ &&
                attempt.diagnosis.fault() == Diagnosis::Fault::None && !attempt.diagnosis.outputUnfinished() &&
                !attempt.diagnosis.tagRefused()) {
                announced_ = true;
                say("written", "ffmpeg has written the whole output; it counts once this program ends well");
            }
        }
        while (waitpid(pid_, &attempt.waitStatus, 0) < 0 && errno == EINTR) {
        }
        readPackets();
        packetFd_ = -1; // the tap's, closed with it
        attempt.stopped = stopping_;
        attempt.killed = killed_;
        return attempt;
    }

    void showTime()
    {
        if (!durationShown_)
            showDuration();
        readPackets();
        shownUs_ = std::max(shownUs_, timeOffsetUs_ + static_cast<long long>(static_cast<double>(encodedUs()) * timeScale_));
        char m[96];
        const int len = std::snprintf(m, sizeof m, "ffmpeg_release_time=%lld.%02lld=ffmpeg_release_time\n",
                                      shownUs_ / 1000000, shownUs_ % 1000000 / 10000);
        writeAll(1, m, static_cast<std::size_t>(len));
        lastMarker_ = Clock::now();
    }

    // Several runs make one progress: the time the next run writes is
    // shown as offset + scale * time.
    void mapTime(long long offsetUs, double scale)
    {
        timeOffsetUs_ = offsetUs;
        timeScale_ = scale;
        outTimeUs_ = 0;
    }
    long long shownUs() const { return shownUs_; }
    // Says "written" once a run's output is whole: only for a run after
    // which the file is neither written again nor renamed.
    void announceWhenWritten(bool on) { announceWritten_ = on; }
    bool announced() const { return announced_; }
    // Every line ffmpeg prints goes here too.
    void watchLines(std::function<void(const Message &)> watcher) { lineWatcher_ = std::move(watcher); }

private:
    static constexpr milliseconds markerPeriod{900};
    static constexpr milliseconds packetPeriod{100};

    int timeoutMs() const
    {
        std::optional<Clock::time_point> due;
        if (durationShown_)
            due = lastMarker_ + markerPeriod;
        if (stopping_ && !killed_ && (!due || stopDeadline_ < *due))
            due = stopDeadline_;
        // Packets held back for a moment are read when it is over.
        if (packetFd_ >= 0 && packetsDue_ > Clock::now() && (!due || packetsDue_ < *due))
            due = packetsDue_;
        if (!due)
            return -1;
        const auto left = std::chrono::duration_cast<milliseconds>(*due - Clock::now()).count();
        return left < 0 ? 0 : static_cast<int>(left) + 1;
    }

    void checkClock()
    {
        const auto now = Clock::now();
        if (stopping_ && !killed_ && now >= stopDeadline_) {
            kill(pid_, SIGKILL);
            killed_ = true;
        }
        if (durationShown_ && now - lastMarker_ >= markerPeriod)
            showTime();
    }

    bool drain(int &fd, char *buf, std::size_t size, ssize_t &got)
    {
        got = read(fd, buf, size);
        if (got > 0)
            return true;
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return false;
        close(fd);
        fd = -1;
        return false;
    }

    void readStderr(MessageRelay &relay)
    {
        char buf[65536];
        ssize_t got = 0;
        if (drain(errFd_, buf, sizeof buf, got))
            relay.feed(buf, static_cast<std::size_t>(got));
        else if (errFd_ < 0)
            relay.finish();
    }

    // The input's summary: "  Duration: ..." comes after the file's name and
    // metadata (those indented further) and right before its streams. The
    // last such line before the first stream is the real one, whatever a
    // name with a line break in it may print.
    void watchForDuration(std::string_view line)
    {
        static constexpr std::string_view prefix = "  Duration: ";
        if (durationShown_)
            return;
        if (line.starts_with(prefix)) {
            line.remove_prefix(prefix.size());
            line = line.substr(0, line.find(','));
            inputDuration_ = isClockText(line) ? line : "00:00:00.00";
        } else if (!inputDuration_.empty() &&
                   (line.starts_with("  Stream #") || line.starts_with("Stream mapping:") || line.starts_with("Output #"))) {
            showDuration();
        }
    }

    void readProgress()
    {
        char buf[8192];
        ssize_t got = 0;
        if (!drain(progressFd_, buf, sizeof buf, got))
            return;
        progressLines_.feed(buf, static_cast<std::size_t>(got), [this](std::string_view line) {
            if (line.starts_with("out_time_us=")) {
                line.remove_prefix(12);
                char *end = nullptr;
                const std::string v(line);
                const long long us = std::strtoll(v.c_str(), &end, 10);
                if (end != v.c_str() && *end == '\0')
                    outTimeUs_ = us < 0 ? 0 : us;
            } else if (line.starts_with("frame=")) {
                frames_ = std::strtoll(std::string(line.substr(6)).c_str(), nullptr, 10);
            } else if (line.starts_with("progress=")) {
                ended_ = line == "progress=end";
                showTime();
            }
        });
    }

    // "out=  0 st=  0 frame=    41 q= 28.0 f_size= ..." for each packet of
    // the video, numbered from 0 (an older ffmpeg starts at "frame=").
    void readPackets()
    {
        char buf[8192];
        while (packetFd_ >= 0) {
            const ssize_t got = read(packetFd_, buf, sizeof buf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                return;
            // Nothing more to read there (the tap closes it): the frames
            // handed to the encoder are all there is to go by.
            if (got <= 0) {
                packetFd_ = -1;
                countsPackets_ = false;
                return;
            }
            packetLines_.feed(buf, static_cast<std::size_t>(got), [this](std::string_view line) {
                const std::size_t at = line.starts_with("frame=") ? 0 : line.find(" frame=");
                if (at == std::string_view::npos)
                    return;
                const std::string number(line.substr(line.find("frame=", at) + 6, 16));
                char *end = nullptr;
                const long long n = std::strtoll(number.c_str(), &end, 10);
                if (end != number.c_str() && n >= 0)
                    packets_ = std::max(packets_, n + 1);
            });
        }
    }

    void readStdin()
    {
        char buf[4096];
        const ssize_t got = read(0, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            return;
        if (got <= 0) {
            stdinOpen_ = false;
            if (stdinEndStops_)
                stop();
            return;
        }
        stdinLines_.feed(buf, static_cast<std::size_t>(got), [this](std::string_view line) {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
                line.remove_suffix(1);
            if (line == "q" || line == "Q" || line == "quit" || line == "QUIT")
                stop();
        });
    }

    void readSignals()
    {
        char buf[64];
        while (read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        stop();
    }

    // An interrupt makes FFmpeg end as on a key press: it stops reading and
    // closes its file, which is then thrown away. One that takes longer
    // than a second is killed, so whoever stopped us gets us back at once.
    void stop()
    {
        if (stopping_)
            return;
        stopping_ = true;
        kill(pid_, SIGINT);
        stopDeadline_ = Clock::now() + milliseconds(900);
    }

    // ffmpeg's time is that of the stream furthest on: the sound, which
    // runs ahead of a video encoder's look-ahead by a second or more. The
    // video's packets tell how far the real work is (the frames handed to
    // the encoder, when there are no packets to count: a copy, or no
    // terminal); a lag larger than any look-ahead means they do not (a
    // frame rate that varies), and the end is the end.
    long long encodedUs() const
    {
        constexpr long long MaxLagUs = 3000000;
        if (videoFps_ <= 0 || ended_)
            return outTimeUs_;
        // Until its first packet the encoder is filling its look-ahead: a
        // hundredth of the frames handed in shows it at work, not so much
        // that the job seems to leap.
        const double frames = !countsPackets_ || videoCopied_ ? static_cast<double>(frames_)
                              : packets_ > 0                 ? static_cast<double>(packets_)
                                                             : static_cast<double>(frames_) / 100;
        const auto videoUs = static_cast<long long>(frames / videoFps_ * 1e6);
        return std::clamp(videoUs, outTimeUs_ - MaxLagUs, outTimeUs_);
    }

    // The output streams a copy makes, from ffmpeg's list before the
    // output's: "  Stream #0:1 -> #0:0 (copy)".
    void watchForCopies(std::string_view line)
    {
        if (line == "Stream mapping:") {
            inMapping_ = true;
            return;
        }
        if (!inMapping_)
            return;
        const std::size_t arrow = line.find(" -> #");
        if (!line.starts_with("  ") || arrow == std::string_view::npos) {
            inMapping_ = false;
            return;
        }
        if (line.ends_with(" (copy)"))
            copiedOutputs_.emplace_back(line.substr(arrow + 4, line.size() - 7 - arrow - 4));
    }

    // The output's first video stream, as ffmpeg lists it once its encoder
    // is open: "  Stream #0:0: Video: h264 ..., 640x360, q=2-31, 25 fps, 12800 tbn".
    // A cover picture has no frame rate to count by.
    void watchForFrameRate(std::string_view line)
    {
        if (line.starts_with("Output #")) {
            inOutput_ = true;
            return;
        }
        if (!inOutput_ || videoFps_ > 0 || !line.starts_with("  Stream #") || line.find(": Video: ") == std::string_view::npos ||
            line.find("(attached pic)") != std::string_view::npos)
            return;
        const std::size_t unit = line.find(" fps,");
        if (unit == std::string_view::npos)
            return;
        const std::size_t from = line.rfind(' ', unit - 1);
        const std::string number(line.substr(from + 1, unit - from - 1));
        char *end = nullptr;
        const double fps = std::strtod(number.c_str(), &end);
        if (end != number.c_str() && *end == '\0' && fps > 0 && fps < 1000) {
            videoFps_ = fps;
            // "#0:0" of "  Stream #0:0(eng): Video:" or "  Stream #0:0[0x100]: Video:".
            std::string_view stream = line.substr(9);
            stream = stream.substr(0, stream.find_first_of("([:", stream.find(':') + 1));
            videoCopied_ = std::find(copiedOutputs_.begin(), copiedOutputs_.end(), stream) != copiedOutputs_.end();
        }
    }

    void showDuration()
    {
        durationShown_ = true;
        const std::string m = "ffmpeg_release_duration=" + (inputDuration_.empty() ? "00:00:00.00" : inputDuration_) +
                              "=ffmpeg_release_duration\n";
        writeAll(1, m.data(), m.size());
        lastMarker_ = Clock::now();
    }

    std::string input_;
    Level shownUpTo_;
    pid_t pid_ = -1;
    int errFd_ = -1, progressFd_ = -1, packetFd_ = -1;
    bool countsPackets_ = false; // this run's packets are told
    bool stdinOpen_ = true, stdinEndStops_ = false;
    bool durationShown_ = false, stopping_ = false, killed_ = false;
    bool announceWritten_ = false, announced_ = false;
    long long outTimeUs_ = 0, timeOffsetUs_ = 0, shownUs_ = 0;
    // The output video's frame rate (0: none, or not known), the frames
    // handed to its encoder and the packets it has put out.
    double videoFps_ = 0;
    long long frames_ = 0, packets_ = 0;
    bool inOutput_ = false, inMapping_ = false, ended_ = false, videoCopied_ = false;
    std::vector<std::string> copiedOutputs_; // "#0:0"
    double timeScale_ = 1;
    std::function<void(const Message &)> lineWatcher_;
    std::string inputDuration_;
    Clock::time_point lastMarker_{}, stopDeadline_{}, packetsDue_{};
    LineSplitter progressLines_, packetLines_, stdinLines_;
};

struct Started
{
    pid_t pid = -1; // -1: not started, see failure
    int errFd = -1, progressFd = -1;
    Outcome failure;
};

Started startFfmpeg(const std::string &ffmpeg, const std::vector<std::string> &args)
{
    Started s;
    int errPipe[2], progressPipe[2], execPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(progressPipe, O_CLOEXEC) != 0 || pipe2(execPipe, O_CLOEXEC) != 0) {
        s.failure = {Failed, std::string("cannot create a pipe: ") + std::strerror(errno)};
        return s;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(ffmpeg.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        s.failure = {Failed, std::string("cannot start ffmpeg: ") + std::strerror(errno)};
        return s;
    }
    if (pid == 0) {
#ifdef __linux__
        // If we are killed the job is over and what FFmpeg writes is junk:
        // it goes with us.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (getppid() != parent)
            _exit(1);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            signal(sig, SIG_DFL);
        // Our standard input carries the stop commands; FFmpeg gets none.
        // Whatever it prints goes through us, so nothing it says can pass
        // for a marker.
        const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devnull >= 0)
            dup2(devnull, 0);
        dup2(errPipe[1], 1);
        dup2(errPipe[1], 2);
        if (progressPipe[1] == ProgressFd)
            fcntl(ProgressFd, F_SETFD, 0);
        else
            dup2(progressPipe[1], ProgressFd);
        execv(ffmpeg.c_str(), argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t w = write(execPipe[1], &error, sizeof error);
        _exit(127);
    }
    close(errPipe[1]);
    close(progressPipe[1]);
    close(execPipe[1]);
    int error = 0;
    ssize_t got;
    while ((got = read(execPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(execPipe[0]);
    if (got == sizeof error) {
        s.failure = {FfmpegMissing, "cannot run " + ffmpeg + ": " + std::strerror(error)};
        close(errPipe[0]);
        close(progressPipe[0]);
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return s;
    }
    setNonBlocking(errPipe[0]);
    setNonBlocking(progressPipe[0]);
    s.pid = pid;
    s.errFd = errPipe[0];
    s.progressFd = progressPipe[0];
    return s;
}

// How a run that was not stopped ended.
Outcome judge(const Attempt &a)
{
    const int st = a.waitStatus;
    if (WIFSIGNALED(st)) {
        const int sig = WTERMSIG(st);
        const char *name = strsignal(sig);
        return {Failed, std::string(sig == SIGKILL || sig == SIGTERM ? "ffmpeg was killed" : "ffmpeg crashed") + " (signal " +
                            std::to_string(sig) + (name ? std::string(", ") + name : std::string()) + ")"};
    }
    const int code = WIFEXITED(st) ? WEXITSTATUS(st) : 1;
    const std::string said = a.diagnosis.reason();
    // FFmpeg ends with 0 even when writing the end of the file failed.
    if (code == 0) {
        if (!a.diagnosis.outputUnfinished())
            return {Converted, {}};
        return {Failed, said.empty() ? "ffmpeg could not finish writing the output" : said};
    }
    const Diagnosis::Fault fault = a.diagnosis.fault();
    return {fault == Diagnosis::Fault::Input    ? InputUnreadable
            : fault == Diagnosis::Fault::Output ? OutputRefused
                                                : Failed,
            said.empty() ? "ffmpeg failed (exit status " + std::to_string(code) + ")" : said};
}

// The name ffmpeg writes under until the job has converted: hidden, in the
// output's own folder so that putting it in place is one atomic rename,
// with a token of this run's own so that no other run takes it, and ending
// in ".zendrel-part" so nobody takes it for a finished file. Without -f
// ffmpeg goes by the extension, so that then stays last.
constexpr std::string_view partSuffix = ".zendrel-part";
constexpr std::size_t longestName = 255; // NAME_MAX of Linux file systems

std::string partialName(const std::string &name, bool keepExtension, const std::string &token)
{
    std::string stem = name, extension;
    const std::size_t dot = name.rfind('.');
    if (keepExtension && dot != std::string::npos && dot > 0 && name.size() - dot <= 32) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::string suffix = "." + token + std::string(partSuffix) + extension;
    const std::size_t room = longestName - 1 - suffix.size();
    if (stem.size() > room) {
        // Cut where a character starts; a checksum of the whole name keeps
        // two long names that start alike apart.
        std::uint32_t hash = 2166136261u;
        for (const unsigned char c : name)
            hash = (hash ^ c) * 16777619u;
        char sum[16];
        std::snprintf(sum, sizeof sum, "~%08" PRIx32, hash);
        std::size_t keep = room - std::strlen(sum);
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
            --keep;
        stem = stem.substr(0, keep) + sum;
    }
    return "." + stem + suffix;
}

// Eight hex digits no other run is likely to draw; the exclusive create
// settles the rare clash.
std::string randomToken()
{
    std::uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
        value = static_cast<std::uint32_t>(getpid()) * 2654435761u ^
                static_cast<std::uint32_t>(Clock::now().time_since_epoch().count());
    char token[16];
    std::snprintf(token, sizeof token, "%08" PRIx32, value);
    return token;
}

// Where a write to path lands: a link at the end is followed, even one that
// points at nothing yet, so that the link stays and its file is replaced.
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buf[4096];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof buf)
            return path;
        std::string target(buf, static_cast<std::size_t>(n));
        if (target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = target;
    }
    return path;
}

bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The output as ffmpeg writes it: a partial file of this run's own that
// becomes the output only once the conversion is complete. Until then an
// existing output is not touched, and no other run's file is either. A
// device or pipe as output is written directly; it has no contents to
// keep. With -inplace the output is a file the caller created for this job
// and publishes itself: ffmpeg writes it directly, and it is never removed.
//
// The file ffmpeg writes is held open from before ffmpeg starts: what is
// synced and published is that file, and a name that was made to point at
// another file meanwhile is noticed.
class OutputFile
{
public:
    explicit OutputFile(const Translation &job)
        : named_(job.output), target_(job.inPlace ? job.output : followLinks(job.output)), overwrite_(job.overwrite),
          inPlace_(job.inPlace), keepExtension_(job.format.empty())
    {
        const std::size_t slash = target_.rfind('/');
        folder_ = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
        name_ = target_.substr(folder_.size());
        struct stat st {};
        exists_ = lstat(target_.c_str(), &st) == 0;
        isFolder_ = (exists_ && S_ISDIR(st.st_mode)) || name_.empty() || name_ == "." || name_ == "..";
        direct_ = !inPlace_ && exists_ && !S_ISREG(st.st_mode) && !isFolder_;
        mode_ = st.st_mode & 07777;
        partial_ = target_;
    }

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    // Opens or creates the file ffmpeg writes; returns why ffmpeg must not
    // start, empty when it may.
    std::string prepare()
    {
        if (inPlace_)
            return openInPlace();
        if (isFolder_)
            return "cannot write " + named_ + ": " + std::strerror(EISDIR);
        if (exists_ && !overwrite_)
            return named_ + " already exists, and the command has no -y to replace it";
        return direct_ ? std::string() : createPartial();
    }

    // What ffmpeg writes to.
    const std::string &writtenPath() const { return partial_; }

    // What a stop left under the output's name, for the note that says so.
    std::string afterStop() const
    {
        if (inPlace_)
            return named_ + " holds an unfinished conversion";
        return direct_ ? std::string() : "nothing was written to " + named_;
    }

    // Puts the converted file under the output's name (with -inplace: makes
    // sure it is on disk); returns why that failed, empty when it did not.
    std::string publish()
    {
        if (direct_)
            return {};
        if (!stillOurs())
            return (inPlace_ ? named_ : "the partial file of " + named_) +
                   " was removed or replaced by another file during the conversion";
        // The file replaced keeps its permissions, where they are ours to set.
        if (exists_ && !inPlace_)
            fchmod(fd_, mode_);
        // On disk before the name points at it, so that not even a power
        // cut leaves a partial file under the output's name; a late write
        // error (a network folder, a full disk) shows here.
        if (fsync(fd_) != 0 && errno != EINVAL)
            return "cannot write " + named_ + ": " + std::strerror(errno);
        if (inPlace_)
            return {};
        if (!moveIntoPlace())
            return errno == EEXIST ? named_ + " appeared during the conversion, and the command has no -y to replace it"
                                   : "cannot put the converted file in place as " + named_ + ": " + std::strerror(errno);
        published_ = true;
        if (const int dir = open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            fsync(dir);
            close(dir);
        }
        return {};
    }

    // Removes the partial file of a job that did not convert; true when
    // there was one. A file under its name that is not this run's stays.
    bool discard() const { return !inPlace_ && !direct_ && !published_ && stillOurs() && unlink(partial_.c_str()) == 0; }

    // ffmpeg's words with the partial file called by the output's name,
    // the one the user knows.
    std::string asOutput(std::string text) const
    {
        if (partial_ == target_)
            return text;
        const std::string from = defused(partial_), to = defused(named_);
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    }

    bool existed() const { return exists_; }

private:
    std::string openInPlace()
    {
        const std::string want = "-inplace writes into a regular file the caller created for the job";
        struct stat st {};
        if (lstat(named_.c_str(), &st) != 0)
            return want + "; " + named_ + ": " + std::strerror(errno);
        if (!S_ISREG(st.st_mode))
            return want + ", and " + named_ + " is not one";
        fd_ = open(named_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0 || fstat(fd_, &written_) != 0)
            return "cannot write " + named_ + ": " + std::strerror(errno);
        if (!S_ISREG(written_.st_mode))
            return want + ", and " + named_ + " is not one";
        return {};
    }

    // Created exclusively under a name of this run's own: no other run can
    // have it, and none of theirs is ever replaced or removed.
    std::string createPartial()
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string path = folder_ + partialName(name_, keepExtension_, randomToken());
            fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                partial_ = path;
                fstat(fd_, &written_);
                return {};
            }
            if (errno != EEXIST)
                return "cannot write " + named_ + ": " + std::strerror(errno);
        }
        return "cannot write " + named_ + ": no free name for its partial file";
    }

    // The name ffmpeg wrote under still names the file this run holds.
    bool stillOurs() const
    {
        struct stat now {};
        return fd_ >= 0 && lstat(partial_.c_str(), &now) == 0 && sameFile(now, written_);
    }

    bool moveIntoPlace() const
    {
        // Replacing was asked for: one step, never a moment without a file.
        if (overwrite_)
            return rename(partial_.c_str(), target_.c_str()) == 0;
        // Otherwise an output that appeared meanwhile (another run's, another
        // machine's) is never replaced; the name is taken in one step that
        // fails when it is not free, never by a check and then a rename.
        if (renameat2(AT_FDCWD, partial_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return false;
        // A file system without it (NFS, some FUSE ones): a second link.
        if (link(partial_.c_str(), target_.c_str()) == 0) {
            unlink(partial_.c_str());
            return true;
        }
        if (errno != EPERM && errno != ENOSYS && errno != ENOTSUP)
            return false;
        // Nor links (FAT): the name is claimed by creating it exclusively,
        // and the claim, ours, is what the rename replaces.
        const int claim = open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (claim < 0)
            return false;
        struct stat claimed {};
        fstat(claim, &claimed);
        close(claim);
        if (rename(partial_.c_str(), target_.c_str()) == 0)
            return true;
        const int error = errno;
        struct stat now {};
        if (lstat(target_.c_str(), &now) == 0 && sameFile(now, claimed))
            unlink(target_.c_str());
        errno = error;
        return false;
    }

    std::string named_, target_, folder_, name_, partial_;
    bool overwrite_ = false, inPlace_ = false, keepExtension_ = false;
    bool exists_ = false, isFolder_ = false, direct_ = false, published_ = false;
    mode_t mode_ = 0;
    int fd_ = -1;
    struct stat written_ {};
};

// "", "0", "00:00:00.000": a time of zero, or none given.
bool isZero(const std::string &time) { return time.find_first_not_of("0:.") == std::string::npos; }

// Why a run that ended well wrote nothing.
std::string nothingEncodedReason(const Translation &job)
{
    if (!isZero(job.start))
        return "the start is past the end of the input";
    if (!job.duration.empty() && isZero(job.duration))
        return "the length to convert is zero";
    return "the input has nothing to convert";
}

// Takes "-tag:v TAG" out of args; returns TAG, empty when there was none.
std::string dropVideoTag(std::vector<std::string> &args)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-tag:v") {
            std::string tag = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + 2));
            return tag;
        }
    }
    return {};
}

} // namespace

std::string findFfmpeg() { return findTool("ffmpeg"); }

std::string findTool(const std::string &name)
{
    const std::string here = ownFolder();
    if (!here.empty() && isExecutableFile(here + "/" + name))
        return here + "/" + name;
    const char *env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t to = path.find(':', from);
        if (to == std::string::npos)
            to = path.size();
        const std::string dir = to == from ? std::string(".") : path.substr(from, to - from);
        if (isExecutableFile(dir + "/" + name))
            return dir + "/" + name;
        from = to + 1;
    }
    return {};
}

Outcome runFfmpeg(const std::string &ffmpeg, const Translation &job)
{
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(signalPipe, O_CLOEXEC) != 0)
        return {Failed, std::string("cannot create a pipe: ") + std::strerror(errno)};
    setNonBlocking(signalPipe[0]);
    setNonBlocking(signalPipe[1]);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &sa, nullptr);

    OutputFile output(job);
    if (const std::string problem = output.prepare(); !problem.empty())
        return {Failed, problem};

    Supervisor supervisor("file:" + job.input, job.debug ? Level::Trace : Level::Info);
    std::vector<std::string> args = job.args;
    args.back() = "file:" + output.writtenPath();
    const auto stopped = [&output](const Attempt &attempt) -> Outcome {
        output.discard();
        std::string why = "stopped on request before the end";
        if (attempt.killed)
            why += " (ffmpeg did not end in time and was killed)";
        if (const std::string left = output.afterStop(); !left.empty())
            why += "; " + left;
        return {Stopped, why};
    };
    // Runs ffmpeg once into attempt; the job's outcome when it could not
    // start or was stopped.
    const auto runOnce = [&](std::vector<std::string> words, Attempt &attempt) -> std::optional<Outcome> {
        const PacketTap tap;
        if (!tap.path().empty())
            words.insert(words.begin(), {"-vstats_file", tap.path()});
        const Started started = startFfmpeg(ffmpeg, words);
        if (started.pid < 0) {
            output.discard();
            return started.failure;
        }
        attempt = supervisor.run(started.pid, started.errFd, started.progressFd, tap.fd());
        if (attempt.stopped)
            return stopped(attempt);
        return std::nullopt;
    };

    // A target size: the first pass gathers the statistics the second pass
    // (and any later one) spends the bits by; both make one progress.
    std::optional<TwoPass> passes;
    if (job.target.bytes > 0) {
        std::string unread;
        passes.emplace(job, readInput(findTool("ffprobe"), job.input, &unread));
        // An input that cannot be read is ffmpeg's to report, in its words.
        if (unread.empty() && !passes->refusal().empty()) {
            output.discard();
            return {OutputRefused, passes->refusal()};
        }
        if (const std::string problem = passes->makeStatsFolder(); !problem.empty()) {
            output.discard();
            return {Failed, problem};
        }
        supervisor.watchLines([&passes](const Message &m) { passes->readStatistics(m.text); });
        if (passes->hasFirstPass()) {
            supervisor.mapTime(0, passes->firstShare());
            Attempt attempt;
            if (std::optional<Outcome> ended = runOnce(passes->firstPass(args), attempt))
                return *ended;
            if (Outcome first = judge(attempt); first.status != Converted) {
                output.discard();
                return first;
            }
        }
        const long long firstUs = static_cast<long long>(static_cast<double>(passes->lengthUs()) * passes->firstShare());
        // The second pass stops short of the end: a pass run again must still
        // move the time on, or a long one would pass for a stalled encoder.
        supervisor.mapTime(firstUs, passes->writingShare());
        args = passes->secondPass(args);
    }

    // A chunk that cannot be read ends the list early, and ffmpeg ends well
    // with the chunks before it: a join missing a chunk is no join.
    std::string unreadChunk;
    if (job.join)
        supervisor.watchLines([&unreadChunk](const Message &m) {
            if (m.context == "concat" && m.level != Level::None && m.level <= Level::Error && unreadChunk.empty())
                unreadChunk = "a chunk cannot be read: " + std::string(m.text);
        });

    // The file ffmpeg writes is the one the caller named: it may read it
    // back as soon as ffmpeg says it is whole.
    supervisor.announceWhenWritten(job.inPlace && !passes && !job.join);
    for (;;) {
        Attempt attempt;
        if (std::optional<Outcome> ended = runOnce(args, attempt))
            return *ended;
        Outcome outcome = judge(attempt);
        if (outcome.status == Converted && !unreadChunk.empty())
            outcome = {Failed, unreadChunk};
        // A header with no frames after it is no conversion.
        if (outcome.status == Converted && attempt.diagnosis.nothingEncoded())
            outcome = {Failed, "nothing was encoded: " + nothingEncodedReason(job)};
        // Over the target, or well under it: the second pass again at a rate
        // changed in proportion, its progress what is left of the bar.
        if (outcome.status == Converted && passes) {
            struct stat st {};
            std::string note;
            if (stat(output.writtenPath().c_str(), &st) != 0)
                outcome = {Failed, "cannot read back " + output.writtenPath() + ": " + std::strerror(errno)};
            else if (const bool fit = passes->fits(output.writtenPath(), st.st_size, &note); !fit && passes->again()) {
                say("note", output.asOutput(note));
                passes->applyRate(args);
                // An even share of what is left of the bar for each attempt
                // that may still come: the row moves on during every one.
                const long long shown = supervisor.shownUs();
                supervisor.mapTime(shown, static_cast<double>(std::max(0LL, passes->lengthUs() - shown)) /
                                              passes->attemptsLeft() /
                                              static_cast<double>(std::max(1LL, passes->lengthUs())));
                continue;
            } else if (!note.empty()) {
                // Published with a word on how it landed, or refused.
                if (fit)
                    say("note", output.asOutput(note));
                else
                    outcome = {OutputRefused, note};
            }
        }
        if (outcome.status == Converted) {
            outcome.reason = output.publish();
            if (outcome.reason.empty()) {
                if (passes)
                    supervisor.mapTime(passes->lengthUs(), 0);
                supervisor.showTime(); // the time of the finished file
                return outcome;
            }
            outcome.status = Failed;
        }
        // Some containers accept only their own tag for a codec (mp4 wants
        // "mp4v" for MPEG-4 video); the job is still worth doing with it,
        // into the same file.
        // Not once the file was said to be whole: the caller may be reading it.
        const std::string tag =
            attempt.diagnosis.tagRefused() && !supervisor.announced() ? dropVideoTag(args) : std::string();
        if (!tag.empty()) {
            const std::string container = attempt.diagnosis.refusingContainer();
            say("note", "the " + (container.empty() ? std::string("output") : container) + " container does not take video tag " +
                            tag + "; converting again with the container's own tag");
            continue;
        }
        if (output.discard())
            say("note", "removed the unfinished output " + output.writtenPath() +
                            (output.existed() ? "; " + job.output + " was left as it was" : std::string()));
        outcome.reason = output.asOutput(outcome.reason);
        return outcome;
    }
}

} // namespace libm9s
