#pragma once
// What ffmpeg says on standard error: passed on as ffmpeg would print it, but
// never with anything a reader could take for one of our markers, and read
// for the reason a conversion failed.

#include <functional>
#include <string>
#include <string_view>

namespace libm9s {

// text with every "ffmpeg_release" turned into "ffmpeg-release": a file name
// or a title holding marker text then no longer parses as a marker.
std::string defused(std::string_view text);

// One writer for everything of our own on standard error: "libm9s: KIND:
// TEXT" on one line, defused.
void say(std::string_view kind, std::string_view text);

enum class Level { None, Panic, Fatal, Error, Warning, Info, Verbose, Debug, Trace };

// One line of ffmpeg's, as passed on (its level tag taken off).
struct Message
{
    Level level = Level::None;  // None: the line carried no level
    std::string_view context;   // "mp4" of a "[mp4 @ 0x...] " prefix, empty when none
    std::string_view text;      // what follows the prefixes
    std::string_view line;      // the whole line, without its ending
};

// Passes ffmpeg's output on line by line (ffmpeg's status line ends in "\r").
class MessageRelay
{
public:
    MessageRelay(int fd, std::function<void(const Message &)> onLine);
    void feed(const char *p, std::size_t n);
    // At the end of the stream: passes on an unfinished last line.
    void finish();

private:
    void endLine(char ending);
    void breakLongLine();
    std::size_t takePrefix(Message &m);

    int fd_;
    std::function<void(const Message &)> onLine_;
    std::string line_, out_;
    std::size_t contextStart_ = 0, contextSize_ = 0;
    bool midLine_ = false; // line_ continues a line already partly passed on
    char lastEnding_ = '\n';
};

// Reads a run's messages for what went wrong.
class Diagnosis
{
public:
    void read(const Message &m);

    // ffmpeg cannot decode the input's kind or produce the requested one.
    bool formatUnsupported() const { return unsupported_; }
    // ffmpeg could not finish writing the output, though it may end with 0.
    bool outputUnfinished() const { return unfinished_; }
    // ffmpeg wrote no frame at all (a start past the end of the input), though
    // it ends with 0.
    bool nothingEncoded() const { return nothingEncoded_; }
    // The container refused the video tag it was given.
    bool tagRefused() const { return tagRefused_; }
    // Its name ("mp4"), empty when ffmpeg did not say.
    const std::string &refusingContainer() const { return refusingContainer_; }
    // ffmpeg's own words for the failure, one line; empty when it gave none.
    std::string reason() const { return unsupported_ ? unsupportedReason_ : reason_; }

private:
    std::string reason_, unsupportedReason_, refusingContainer_;
    bool unsupported_ = false, unfinished_ = false, tagRefused_ = false, nothingEncoded_ = false;
    bool sawLevels_ = false, inErrors_ = false;
};

} // namespace libm9s
