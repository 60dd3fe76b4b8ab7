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

// Passes ffmpeg's output on line by line (ffmpeg's status line ends in "\r"),
// those above a level only to onLine (a line without a level goes with the
// line before it).
class MessageRelay
{
public:
    MessageRelay(int fd, std::function<void(const Message &)> onLine, Level shownUpTo = Level::Trace);
    void feed(const char *p, std::size_t n);
    // At the end of the stream: passes on an unfinished last line.
    void finish();

private:
    // Where the prefixes of the line held end, taken off what is passed on.
    struct Prefix
    {
        std::size_t textStart = 0, contextStart = 0, contextSize = 0;
        Level level = Level::None;
    };
    Prefix takePrefix();
    void endLine(char ending);
    void breakLongLine();
    bool hides(Level level);

    int fd_;
    std::function<void(const Message &)> onLine_;
    Level shownUpTo_, lastLevel_ = Level::None;
    bool hidden_ = false; // line_ is not passed on
    std::string line_, out_;
    bool midLine_ = false; // line_ continues a line already partly passed on
    char lastEnding_ = '\n';
};

// Reads a run's messages for what went wrong.
class Diagnosis
{
public:
    // input: the input's name as ffmpeg was given it ("file:in.avi").
    explicit Diagnosis(std::string input = {});
    void read(const Message &m);

    enum class Fault {
        None,
        Input,  // ffmpeg cannot decode the input
        Output, // ffmpeg cannot produce the output as asked
    };
    // What ffmpeg's first error of either kind blames.
    Fault fault() const { return fault_; }
    // ffmpeg could not finish writing the output, though it may end with 0.
    bool outputUnfinished() const { return unfinished_; }
    // ffmpeg wrote nothing of what was asked, though it ends with 0 (a
    // start past the end of the input): no video packet when the output has
    // video, no audio packet when it has only audio. Read from ffmpeg's
    // account of the output at its end (verbose level).
    bool nothingEncoded() const;
    // The container refused the video tag it was given.
    bool tagRefused() const { return tagRefused_; }
    // Its name ("mp4"), empty when ffmpeg did not say.
    const std::string &refusingContainer() const { return refusingContainer_; }
    // ffmpeg's own words for the failure, one line; empty when it gave none.
    std::string reason() const { return fault_ != Fault::None ? faultReason_ : reason_; }

private:
    void countMuxed(std::string_view text);

    // The output's streams of one kind, and whether any packet of theirs
    // was written.
    struct Muxed
    {
        int streams = 0;
        bool any = false;
    };

    std::string input_, reason_, faultReason_, refusingContainer_;
    Fault fault_ = Fault::None;
    Muxed video_, audio_, other_;
    bool unfinished_ = false, tagRefused_ = false, emptyOutput_ = false;
    bool sawLevels_ = false, inErrors_ = false;
};

} // namespace libm9s
