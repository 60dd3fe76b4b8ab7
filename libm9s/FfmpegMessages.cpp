#include "FfmpegMessages.h"

#include <array>
#include <cerrno>
#include <utility>

#include <poll.h>
#include <unistd.h>

namespace libm9s {

namespace {

constexpr std::string_view markerWord = "ffmpeg_release";
// A longer unfinished line is passed on in parts; the end of each part is
// held back while it could be the start of the marker word.
constexpr std::size_t longestLine = 65536;

void defuseInPlace(std::string &s)
{
    for (std::size_t at = s.find(markerWord); at != std::string::npos; at = s.find(markerWord, at + markerWord.size()))
        s[at + 6] = '-';
}

void writeAll(int fd, std::string_view s)
{
    while (!s.empty()) {
        const ssize_t w = write(fd, s.data(), s.size());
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
        s.remove_prefix(static_cast<std::size_t>(w));
    }
}

Level levelNamed(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, Level>, 9> names = {{
        {"quiet", Level::None},
        {"panic", Level::Panic},
        {"fatal", Level::Fatal},
        {"error", Level::Error},
        {"warning", Level::Warning},
        {"info", Level::Info},
        {"verbose", Level::Verbose},
        {"debug", Level::Debug},
        {"trace", Level::Trace},
    }};
    for (const auto &[n, level] : names)
        if (n == name)
            return level;
    return Level::None;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// ffmpeg's messages that say it cannot decode the input (ffmpeg 5.1
// wording). Opening the input fails as "INPUT: REASON"; a missing or
// unreadable file is not a question of its format.
bool saysInputUnreadable(std::string_view t, std::string_view input)
{
    if (!input.empty() && t.starts_with(input) && t.substr(input.size()).starts_with(": ")) {
        const std::string_view why = t.substr(input.size() + 2);
        return why == "Invalid data found when processing input" || why == "End of file";
    }
    return ((t.starts_with("Decoder (codec ") && contains(t, ") not found for input stream")) ||
            t.starts_with("Unknown decoder '") || t.starts_with("Error while opening decoder for input stream") ||
            t.starts_with("Unknown input format"));
}

// ffmpeg's messages that say it cannot produce what was asked: the format,
// the encoder, or a setting one of them refuses.
bool saysOutputRefused(std::string_view t)
{
    if (t.starts_with("Could not write header for output file"))
        return t.ends_with(": Invalid argument") || t.ends_with(": Invalid data found when processing input") ||
               t.ends_with(": Function not implemented");
    return t.starts_with("Unknown encoder '") ||
           (t.starts_with("Encoder (codec ") && contains(t, ") not found for output stream")) ||
           t.starts_with("Automatic encoder selection failed") || t.starts_with("Error selecting an encoder") ||
           contains(t, "is not a suitable output format") || t.starts_with("Unable to find a suitable output format") ||
           contains(t, "codec not currently supported in container") || contains(t, "Error while opening encoder") ||
           t.starts_with("Device creation failed") || (t.starts_with("Picture size ") && t.ends_with(" is invalid"));
}

// Lines that only repeat, in general words, the error just before them.
bool isFollowUp(std::string_view t)
{
    static constexpr std::array<std::string_view, 16> starts = {
        "Conversion failed", "Error initializing output stream", "Could not write header for output file",
        "Error parsing global options", "Failed to set value", "Device creation failed", "Error opening output file",
        "Error opening input file", "Error while opening encoder", "Exiting normally", "Error selecting an encoder",
        "Error reinitializing filters", "Failed to inject frame into filter network",
        "Error while processing the decoded data", "Error while filtering", "Error marking filters as finished"};
    for (std::string_view s : starts)
        if (t.starts_with(s))
            return true;
    return false;
}

} // namespace

std::string defused(std::string_view text)
{
    std::string s(text);
    defuseInPlace(s);
    return s;
}

void say(std::string_view kind, std::string_view text)
{
    std::string line = "libm9s: " + std::string(kind) + ": " + std::string(text);
    // One line, whatever a file name in it holds.
    for (char &c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    defuseInPlace(line);
    line += '\n';
    writeAll(2, line);
}

MessageRelay::MessageRelay(int fd, std::function<void(const Message &)> onLine, Level shownUpTo)
    : fd_(fd), onLine_(std::move(onLine)), shownUpTo_(shownUpTo)
{
}

bool MessageRelay::hides(Level level)
{
    if (level != Level::None)
        lastLevel_ = level;
    return lastLevel_ > shownUpTo_;
}

void MessageRelay::feed(const char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r') {
            endLine(p[i]);
        } else {
            line_.push_back(p[i]);
            if (line_.size() >= longestLine)
                breakLongLine();
        }
    }
    writeAll(fd_, out_);
    out_.clear();
}

void MessageRelay::finish()
{
    // Whatever we say next starts a line of its own, also after a status
    // line (ended by "\r" only) or a last line without an ending.
    if (!line_.empty() || midLine_)
        endLine('\n');
    else if (lastEnding_ == '\r')
        out_ += '\n';
    writeAll(fd_, out_);
    out_.clear();
}

void MessageRelay::breakLongLine()
{
    if (!midLine_)
        hidden_ = hides(takePrefix().level);
    defuseInPlace(line_);
    const std::size_t keep = markerWord.size() - 1;
    if (!hidden_)
        out_.append(line_, 0, line_.size() - keep);
    line_.erase(0, line_.size() - keep);
    midLine_ = true;
}

// A line starts with "[name @ 0x...] " prefixes (a parent's, then the
// object's own), then "[level] ", which ffmpeg prints only because it is
// asked to and which is taken off.
MessageRelay::Prefix MessageRelay::takePrefix()
{
    Prefix p;
    while (p.textStart < line_.size() && line_[p.textStart] == '[') {
        const std::size_t close = line_.find("] ", p.textStart);
        if (close == std::string::npos)
            break;
        const std::string_view inner = std::string_view(line_).substr(p.textStart + 1, close - p.textStart - 1);
        const std::size_t at = inner.find(" @ ");
        if (at == std::string_view::npos) {
            const Level level = levelNamed(inner);
            if (level != Level::None || inner == "quiet") {
                p.level = level;
                line_.erase(p.textStart, close + 2 - p.textStart);
            }
            break;
        }
        p.contextStart = p.textStart + 1;
        p.contextSize = at;
        p.textStart = close + 2;
    }
    return p;
}

void MessageRelay::endLine(char ending)
{
    // The rest of a line passed on in parts is not read: its start is gone.
    const Prefix prefix = midLine_ ? Prefix() : takePrefix();
    if (!midLine_)
        hidden_ = hides(prefix.level);
    defuseInPlace(line_);
    if (!hidden_) {
        out_ += line_;
        out_ += ending;
        lastEnding_ = ending;
    }
    if (!midLine_) {
        const std::string_view line = line_;
        Message m;
        m.level = prefix.level;
        m.line = line;
        m.context = line.substr(prefix.contextStart, prefix.contextSize);
        if (m.context == "NULL")
            m.context = {};
        m.text = line.substr(prefix.textStart);
        onLine_(m);
    }
    line_.clear();
    midLine_ = false;
}

Diagnosis::Diagnosis(std::string input)
    : input_(std::move(input))
{
}

void Diagnosis::read(const Message &m)
{
    if (m.level != Level::None)
        sawLevels_ = true;
    // Without level tags (not the real ffmpeg) every line may be an error.
    const bool error = m.level == Level::Panic || m.level == Level::Fatal || m.level == Level::Error ||
                       (m.level == Level::None && !sawLevels_);
    const std::string_view text = trimmed(m.text);
    countMuxed(text);
    // A warning only, after which ffmpeg ends as if all went well.
    if (text.starts_with("Output file is empty, nothing was encoded"))
        emptyOutput_ = true;
    if (!error) {
        if (m.level != Level::None && !text.empty())
            inErrors_ = false;
        return;
    }
    // "Error initializing output stream 0:0 -- " with nothing after it.
    if (text.empty() || text.ends_with("--"))
        return;

    const std::string shown = m.context.empty() ? std::string(text) : std::string(m.context) + ": " + std::string(text);
    // A follow-up keeps the error it follows as the reason; it is the reason
    // only when it starts a new run of errors.
    if (!isFollowUp(text) || !inErrors_ || reason_.empty())
        reason_ = shown;
    inErrors_ = true;
    if (fault_ == Fault::None) {
        fault_ = saysInputUnreadable(text, input_) ? Fault::Input : saysOutputRefused(text) ? Fault::Output : Fault::None;
        if (fault_ != Fault::None)
            faultReason_ = reason_;
    }
    if (text.starts_with("Error writing trailer of ") || text.starts_with("Error closing file "))
        unfinished_ = true;
    if (text.starts_with("Tag ") && contains(text, " incompatible with output codec id")) {
        tagRefused_ = true;
        refusingContainer_ = m.context;
    }
}

// "Output stream #0:1 (audio): 2 frames encoded (2048 samples); 3 packets
// muxed (771 bytes);", once for each stream of the output at the end.
void Diagnosis::countMuxed(std::string_view text)
{
    if (!text.starts_with("Output stream #"))
        return;
    const std::size_t open = text.find(" ("), close = text.find("): "), muxed = text.find(" packets muxed");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open || muxed == std::string_view::npos)
        return;
    std::size_t digits = muxed;
    while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9')
        --digits;
    if (digits == muxed)
        return;
    const std::string_view kind = text.substr(open + 2, close - open - 2);
    Muxed &m = kind == "video" ? video_ : kind == "audio" ? audio_ : other_;
    ++m.streams;
    m.any = m.any || text.substr(digits, muxed - digits).find_first_not_of('0') != std::string_view::npos;
}

bool Diagnosis::nothingEncoded() const
{
    for (const Muxed *m : {&video_, &audio_, &other_})
        if (m->streams > 0)
            return !m->any;
    // No account (an older ffmpeg): its warning for an output with no data.
    return emptyOutput_;
}

} // namespace libm9s
