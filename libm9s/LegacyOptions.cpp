#include "LegacyOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace libm9s {

std::string lower(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

namespace {

bool allOf(std::string_view s, int (*pred)(int))
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [pred](unsigned char c) { return pred(c) != 0; });
}

// Everything one command asks for, gathered before the ffmpeg words are laid out.
struct Job
{
    std::string input, output;
    bool haveInput = false, haveOutput = false;
    bool overwrite = false, inPlace = false, disableVideo = false, disableAudio = false, deinterlace = false;
    std::string format, start, duration, videoCodec, audioCodec, videoTag, frameSize, padColor, motionEst;
    std::string videoBitRate, quality, logLevel = "info";
    std::string targetSize, speed, frames, joinWith;
    bool join = false;
    long cropTop = 0, cropBottom = 0, padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
    std::string videoFlags; // "+mv4+aic..." for -flags:v
    std::vector<std::string> globalOpts, inputOpts, outputOpts, videoOpts, audioOpts, metadata;
    bool mapped = false;
    TrackChoice tracks;
    // The encoding options as the command gave them, for the note when a
    // copied stream makes them pointless.
    std::string videoWords, audioWords;
};

using Apply = void (*)(Job &, const std::string &);

// What an option changes: the video or audio encoding (pointless when that
// stream is copied) or anything else.
enum class Affects { Other, Video, Audio };

struct Rule
{
    std::string_view name;
    bool takesValue;
    Affects affects;
    Apply apply;
};

[[noreturn]] void noEquivalent(std::string_view name, std::string_view why)
{
    throw UsageError("option -" + std::string(name) + " is not supported: " + std::string(why));
}

// Bit rates arrive as the box text with "k" appended; "800k" and "1.5M" are
// fine, "800kk" (a typed unit plus the appended one) is not.
std::string bitRate(std::string_view what, const std::string &v)
{
    std::size_t i = 0;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
        ++i;
    bool ok = i > 0;
    if (ok && i < v.size() && v[i] == '.') {
        const std::size_t f = ++i;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
            ++i;
        ok = i > f;
    }
    if (ok && i < v.size() && std::string_view("kKMG").find(v[i]) != std::string_view::npos)
        ++i;
    if (!ok || i != v.size())
        throw UsageError("invalid " + std::string(what) + " bit rate \"" + v +
                         "\": expected a number with an optional k, M or G, such as 800k");
    return v;
}

long pixels(std::string_view name, const std::string &v)
{
    if (!allOf(v, ::isdigit) || v.size() > 5)
        throw UsageError("invalid value \"" + v + "\" for -" + std::string(name) + ": expected a number of pixels");
    return std::stol(v);
}

// Values that end up inside a filter description must not be able to add
// filters of their own.
std::string padColor(const std::string &v)
{
    std::string_view hex = v;
    if (hex.starts_with('#'))
        hex.remove_prefix(1);
    else if (hex.starts_with("0x") || hex.starts_with("0X"))
        hex.remove_prefix(2);
    if ((hex.size() == 6 || hex.size() == 8) && allOf(hex, ::isxdigit))
        return "0x" + std::string(hex);
    if (allOf(v, ::isalpha))
        return v;
    throw UsageError("invalid pad colour \"" + v + "\": expected RRGGBB in hexadecimal or a colour name");
}

std::string frameSizeForFilter(const std::string &v)
{
    if (!allOf(v, ::isalnum))
        throw UsageError("invalid frame size \"" + v + "\": expected WIDTHxHEIGHT, such as 320x240");
    return v;
}

// Error resilience levels of the classic encoder, as decoder error-detection flags.
std::string errorDetect(const std::string &v)
{
    static constexpr std::array<std::string_view, 5> levels = {"0", "careful", "compliant", "aggressive", "aggressive"};
    if (v.size() == 1 && v[0] >= '0' && v[0] <= '4')
        return std::string(levels[static_cast<std::size_t>(v[0] - '0')]);
    throw UsageError("invalid value \"" + v + "\" for -er: expected 0 to 4");
}

// Classic codec names that FFmpeg now spells differently.
std::string encoderName(const std::string &v)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> aliases = {{
        {"mp3", "libmp3lame"},
        {"vorbis", "libvorbis"},
        {"h264", "libx264"},
        {"x264", "libx264"},
        {"theora", "libtheora"},
        {"xvid", "libxvid"},
        {"vp8", "libvpx"},
        {"vp9", "libvpx-vp9"},
        {"opus", "libopus"},
        {"x265", "libx265"},
        {"h265", "libx265"},
        {"hevc", "libx265"},
    }};
    const std::string l = lower(v);
    for (const auto &[from, to] : aliases)
        if (l == from)
            return std::string(to);
    return v;
}

void addFlag(Job &j, std::string_view flags) { j.videoFlags += flags; }

void push(std::vector<std::string> &v, std::string_view opt, const std::string &value)
{
    v.emplace_back(opt);
    v.push_back(value);
}

// Rows of the classic option table, in the order Zendrel emits them.
constexpr std::array<Rule, 92> rules = {{
    {"i", true, Affects::Other, [](Job &j, const std::string &v) { j.input = v; j.haveInput = true; }},
    {"y", false, Affects::Other, [](Job &j, const std::string &) { j.overwrite = true; }},
    {"f", true, Affects::Other, [](Job &j, const std::string &v) { j.format = v; }},
    {"t", true, Affects::Other, [](Job &j, const std::string &v) { j.duration = v; }},
    {"ss", true, Affects::Other, [](Job &j, const std::string &v) { j.start = v; }},
    {"vn", false, Affects::Other, [](Job &j, const std::string &) { j.disableVideo = true; }},
    {"title", true, Affects::Other, [](Job &j, const std::string &v) { j.metadata.push_back("title=" + v); }},
    {"author", true, Affects::Other, [](Job &j, const std::string &v) { j.metadata.push_back("artist=" + v); }},
    {"copyright", true, Affects::Other, [](Job &j, const std::string &v) { j.metadata.push_back("copyright=" + v); }},
    {"comment", true, Affects::Other, [](Job &j, const std::string &v) { j.metadata.push_back("comment=" + v); }},
    {"target", true, Affects::Other, [](Job &j, const std::string &v) { push(j.outputOpts, "-target", v); }},
    {"hq", false, Affects::Other, [](Job &, const std::string &) { noEquivalent("hq", "FFmpeg has no high-quality switch any more; use -mdb 2"); }},
    {"itsoffset", true, Affects::Other, [](Job &j, const std::string &v) { push(j.inputOpts, "-itsoffset", v); }},
    {"b", true, Affects::Video, [](Job &j, const std::string &v) { j.videoBitRate = bitRate("video", v); }},
    {"crf", true, Affects::Video, [](Job &j, const std::string &v) { j.quality = v; }},
    {"r", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-r", v); }},
    {"s", true, Affects::Video, [](Job &j, const std::string &v) { j.frameSize = v; }},
    {"aspect", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-aspect", v); }},
    {"croptop", true, Affects::Video, [](Job &j, const std::string &v) { j.cropTop = pixels("croptop", v); }},
    {"cropbottom", true, Affects::Video, [](Job &j, const std::string &v) { j.cropBottom = pixels("cropbottom", v); }},
    {"padtop", true, Affects::Video, [](Job &j, const std::string &v) { j.padTop = pixels("padtop", v); }},
    {"padbottom", true, Affects::Video, [](Job &j, const std::string &v) { j.padBottom = pixels("padbottom", v); }},
    {"padleft", true, Affects::Video, [](Job &j, const std::string &v) { j.padLeft = pixels("padleft", v); }},
    {"padright", true, Affects::Video, [](Job &j, const std::string &v) { j.padRight = pixels("padright", v); }},
    {"padcolor", true, Affects::Video, [](Job &j, const std::string &v) { j.padColor = padColor(v); }},
    {"bt", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-bt:v", bitRate("tolerance", v)); }},
    {"maxrate", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-maxrate:v", bitRate("maximum", v)); }},
    {"minrate", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-minrate:v", bitRate("minimum", v)); }},
    {"bufsize", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-bufsize:v", bitRate("buffer", v)); }},
    {"vcodec", true, Affects::Other, [](Job &j, const std::string &v) { j.videoCodec = encoderName(v); }},
    {"sameq", false, Affects::Other, [](Job &, const std::string &) { noEquivalent("sameq", "FFmpeg removed same-quality encoding; use -qscale"); }},
    {"pass", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-pass", v); }},
    {"passlogfile", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-passlogfile", v); }},
    {"g", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-g:v", v); }},
    {"intra", false, Affects::Video, [](Job &j, const std::string &) { push(j.videoOpts, "-g:v", "1"); }},
    {"qscale", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-q:v", v); }},
    {"qmin", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-qmin:v", v); }},
    {"qmax", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-qmax:v", v); }},
    {"qdiff", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-qdiff:v", v); }},
    {"qblur", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-qblur:v", v); }},
    {"qcomp", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-qcomp:v", v); }},
    {"rc_init_cplx", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-rc_init_cplx:v", v); }},
    {"b_qfactor", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-b_qfactor:v", v); }},
    {"i_qfactor", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-i_qfactor:v", v); }},
    {"b_qoffset", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-b_qoffset:v", v); }},
    {"i_qoffset", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-i_qoffset:v", v); }},
    {"rc_eq", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-rc_eq:v", v); }},
    {"me", true, Affects::Video, [](Job &j, const std::string &v) { j.motionEst = v; }},
    {"dct_algo", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-dct:v", v); }},
    {"idct_algo", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-idct:v", v); }},
    {"er", true, Affects::Other, [](Job &j, const std::string &v) { push(j.inputOpts, "-err_detect", errorDetect(v)); }},
    {"ec", true, Affects::Other, [](Job &j, const std::string &v) { push(j.inputOpts, "-ec", v); }},
    {"bf", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-bf:v", v); }},
    {"mdb", true, Affects::Video, [](Job &j, const std::string &v) { push(j.videoOpts, "-mbd:v", v); }},
    {"4mv", false, Affects::Video, [](Job &j, const std::string &) { addFlag(j, "+mv4"); }},
    {"part", false, Affects::Video, [](Job &j, const std::string &) { push(j.videoOpts, "-data_partitioning:v", "1"); }},
    {"bug", true, Affects::Other, [](Job &j, const std::string &v) { push(j.inputOpts, "-bug", v); }},
    {"strict", true, Affects::Other, [](Job &j, const std::string &v) { push(j.outputOpts, "-strict", v); }},
    {"aic", false, Affects::Video, [](Job &j, const std::string &) { addFlag(j, "+aic"); }},
    {"umv", false, Affects::Video, [](Job &j, const std::string &) { push(j.videoOpts, "-umv:v", "1"); }},
    {"deinterlace", false, Affects::Video, [](Job &j, const std::string &) { j.deinterlace = true; }},
    {"interlace", false, Affects::Video, [](Job &j, const std::string &) { addFlag(j, "+ilme+ildct"); }},
    {"psnr", false, Affects::Other, [](Job &j, const std::string &) { j.globalOpts.emplace_back("-psnr"); }},
    {"vstats", false, Affects::Other, [](Job &j, const std::string &) { j.globalOpts.emplace_back("-vstats"); }},
    {"vhook", true, Affects::Other, [](Job &, const std::string &) { noEquivalent("vhook", "FFmpeg replaced video hooks with filters"); }},
    {"vtag", true, Affects::Other, [](Job &j, const std::string &v) { j.videoTag = v; }},
    {"ab", true, Affects::Audio, [](Job &j, const std::string &v) { push(j.audioOpts, "-b:a", bitRate("audio", v)); }},
    {"ar", true, Affects::Audio, [](Job &j, const std::string &v) { push(j.audioOpts, "-ar", v); }},
    {"ac", true, Affects::Audio, [](Job &j, const std::string &v) { push(j.audioOpts, "-ac", v); }},
    {"an", false, Affects::Other, [](Job &j, const std::string &) { j.disableAudio = true; }},
    {"acodec", true, Affects::Other, [](Job &j, const std::string &v) { j.audioCodec = encoderName(v); }},
    {"vd", true, Affects::Other, [](Job &, const std::string &) { noEquivalent("vd", "capture devices are not converted from"); }},
    {"vc", true, Affects::Other, [](Job &, const std::string &) { noEquivalent("vc", "capture devices are not converted from"); }},
    {"tvstd", true, Affects::Other, [](Job &, const std::string &) { noEquivalent("tvstd", "capture devices are not converted from"); }},
    {"dv1394", false, Affects::Other, [](Job &, const std::string &) { noEquivalent("dv1394", "FFmpeg no longer grabs from DV1394 this way"); }},
    {"av", true, Affects::Other, [](Job &, const std::string &) { noEquivalent("av", "capture devices are not converted from"); }},
    {"map", true, Affects::Other, [](Job &j, const std::string &v) { push(j.outputOpts, "-map", v); j.mapped = true; }},
    {"debug", false, Affects::Other, [](Job &j, const std::string &) { j.logLevel = "debug"; }},
    {"benchmark", false, Affects::Other, [](Job &j, const std::string &) { j.globalOpts.emplace_back("-benchmark"); }},
    {"hex", false, Affects::Other, [](Job &j, const std::string &) { j.globalOpts.emplace_back("-hex"); }},
    {"bitexact", false, Affects::Other, [](Job &j, const std::string &) { j.outputOpts.emplace_back("-bitexact"); }},
    {"ps", true, Affects::Other, [](Job &j, const std::string &v) { push(j.outputOpts, "-packetsize", v); }},
    {"re", false, Affects::Other, [](Job &j, const std::string &) { j.inputOpts.emplace_back("-re"); }},
    {"loop", false, Affects::Other, [](Job &, const std::string &) { noEquivalent("loop", "looping the input would never end the conversion"); }},
    // Zendrel's own: the caller publishes the output.
    {"inplace", false, Affects::Other, [](Job &j, const std::string &) { j.inPlace = true; }},
    // Which audio and subtitle tracks are kept (all by default).
    {"audio", true, Affects::Other, [](Job &j, const std::string &v) { j.tracks.audio = v; }},
    {"subtitles", true, Affects::Other, [](Job &j, const std::string &v) { j.tracks.subtitles = v; }},
    // Zendrel's own: a file size to land under, the encoder's speed, a
    // number of video frames, and joining chunks.
    {"targetsize", true, Affects::Video, [](Job &j, const std::string &v) { j.targetSize = v; }},
    {"speed", true, Affects::Video, [](Job &j, const std::string &v) { j.speed = v; }},
    {"frames", true, Affects::Other, [](Job &j, const std::string &v) { j.frames = v; }},
    {"join", false, Affects::Other, [](Job &j, const std::string &) { j.join = true; }},
    {"with", true, Affects::Other, [](Job &j, const std::string &v) { j.joinWith = v; }},
}};

const Rule *findRule(const std::string &word)
{
    if (word.size() < 2 || word[0] != '-')
        return nullptr;
    const std::string_view name = std::string_view(word).substr(1);
    for (const Rule &r : rules)
        if (r.name == name)
            return &r;
    return nullptr;
}

// True when words[from..] are all known options with their values; this is
// how an output path that starts with "-" is told from a misspelt option.
bool onlyOptionsFrom(const std::vector<std::string> &words, std::size_t from)
{
    for (std::size_t i = from; i < words.size();) {
        const Rule *r = findRule(words[i]);
        if (!r || (r->takesValue && i + 1 >= words.size()))
            return false;
        i += r->takesValue ? 2 : 1;
    }
    return true;
}

// Tags that name one kind of video. With the codec left open the tag's kind
// is written; an encoder of another kind keeps its own tag.
struct TagKind
{
    std::vector<std::string_view> tags;
    std::string_view name, defaultEncoder;
    std::vector<std::string_view> encoders;
};

const TagKind *tagKind(const std::string &tag)
{
    static const std::vector<TagKind> kinds = {
        {{"mp4s", "m4s2", "xvid", "divx", "dx50", "fmp4"}, "MPEG-4 video", "mpeg4", {"mpeg4", "libxvid"}},
        {{"hvc1", "hev1"}, "H.265 video", "libx265", {"libx265", "hevc_vaapi", "hevc_nvenc", "hevc_qsv"}},
    };
    const std::string l = lower(tag);
    for (const TagKind &k : kinds)
        if (std::find(k.tags.begin(), k.tags.end(), l) != k.tags.end())
            return &k;
    return nullptr;
}

// How an encoder is asked for constant quality ("-crf N"): the words before
// the value, the range it takes, and what a bit rate given as well means.
struct QualityControl
{
    std::string_view encoder;
    std::string_view words; // blank-separated, the value follows
    int lowest, highest;
    bool wholeNumbers;
    bool rateCaps;    // an explicit -b caps the rate; otherwise it is left out
    bool needsNoRate; // "-b:v 0" tells the encoder that quality alone decides
};

constexpr std::array<QualityControl, 12> qualityControls = {{
    {"libx264", "-crf", 0, 51, false, false, false},
    {"libx264rgb", "-crf", 0, 51, false, false, false},
    {"libx265", "-crf", 0, 51, false, false, false},
    {"libvpx-vp9", "-crf", 0, 63, true, true, true},
    {"libaom-av1", "-crf", 0, 63, true, true, true},
    {"libsvtav1", "-crf", 0, 63, true, false, false},
    // 0 would mean "automatic" to NVENC, not best quality.
    {"h264_nvenc", "-rc vbr -cq", 1, 51, false, false, true},
    {"hevc_nvenc", "-rc vbr -cq", 1, 51, false, false, true},
    {"h264_qsv", "-global_quality", 1, 51, true, false, false},
    {"hevc_qsv", "-global_quality", 1, 51, true, false, false},
    {"h264_vaapi", "-rc_mode CQP -qp", 0, 52, true, false, false},
    {"hevc_vaapi", "-rc_mode CQP -qp", 0, 52, true, false, false},
}};

const QualityControl &qualityControl(const std::string &encoder)
{
    std::string known;
    for (const QualityControl &q : qualityControls) {
        if (q.encoder == encoder)
            return q;
        known += (known.empty() ? "" : ", ") + std::string(q.encoder);
    }
    if (encoder.empty())
        throw UsageError("option -crf needs the video encoder named with -vcodec (one of " + known + ")");
    throw UsageError("option -crf is not supported with encoder " + encoder + "; encoders that take it: " + known);
}

void checkQuality(const QualityControl &q, const std::string &v)
{
    std::size_t i = 0;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
        ++i;
    bool ok = i > 0 && i <= 6;
    const bool fraction = ok && i < v.size() && v[i] == '.';
    if (fraction) {
        const std::size_t f = ++i;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
            ++i;
        ok = i > f;
    }
    ok = ok && i == v.size() && !(fraction && q.wholeNumbers);
    if (ok) {
        const double n = std::stod(v);
        ok = n >= q.lowest && n <= q.highest;
    }
    if (!ok)
        throw UsageError("invalid value \"" + v + "\" for -crf: " + std::string(q.encoder) + " takes " +
                         (q.wholeNumbers ? "whole numbers" : "numbers") + " from " + std::to_string(q.lowest) + " to " +
                         std::to_string(q.highest));
}

// How each encoder with presets is asked to be faster, or to spend more
// time for a smaller file; "balanced" leaves the encoder's own default.
struct SpeedControl
{
    std::string_view encoder;
    std::string_view faster, smaller; // blank-separated words
};

constexpr std::array<SpeedControl, 5> speedControls = {{
    {"libx264", "-preset veryfast", "-preset slow"},
    {"libx265", "-preset veryfast", "-preset slow"},
    {"libvpx-vp9", "-deadline good -cpu-used 4", "-deadline good -cpu-used 0"},
    {"libaom-av1", "-cpu-used 6", "-cpu-used 0"},
    {"libsvtav1", "-preset 12", "-preset 8"},
}};

void pushWords(std::vector<std::string> &a, std::string_view words)
{
    while (!words.empty()) {
        const std::size_t blank = std::min(words.find(' '), words.size());
        a.emplace_back(words.substr(0, blank));
        words.remove_prefix(std::min(blank + 1, words.size()));
    }
}

void addSpeed(const std::string &codec, const std::string &speed, std::vector<std::string> &a)
{
    if (speed != "faster" && speed != "balanced" && speed != "smaller")
        throw UsageError("invalid value \"" + speed + "\" for -speed: expected faster, balanced or smaller");
    std::string known;
    for (const SpeedControl &s : speedControls) {
        if (s.encoder == codec) {
            if (speed != "balanced")
                pushWords(a, speed == "faster" ? s.faster : s.smaller);
            return;
        }
        known += (known.empty() ? "" : ", ") + std::string(s.encoder);
    }
    throw UsageError("option -speed is not supported with encoder " + (codec.empty() ? std::string("(none named)") : codec) +
                     "; encoders that take it: " + known);
}

// The encoders that land a file on a size: in two passes, or (SVT-AV1,
// whose FFmpeg wrapper here has no passes) in one at a variable rate, each
// encoded again when it lands off the target.
constexpr std::array<std::string_view, 5> twoPassEncoders = {"libx264", "libx265", "libvpx-vp9", "libaom-av1",
                                                             "libsvtav1"};

// "25000000", "25M", "1.5G", "700k": bytes, the units in thousands.
long long byteCount(const std::string &v)
{
    std::size_t i = 0;
    while (i < v.size() && (std::isdigit(static_cast<unsigned char>(v[i])) || v[i] == '.'))
        ++i;
    double unit = 1;
    if (i + 1 == v.size() && std::string_view("kKMG").find(v[i]) != std::string_view::npos)
        unit = v[i] == 'G' ? 1e9 : v[i] == 'M' ? 1e6 : 1e3;
    else if (i != v.size())
        i = 0;
    double n = 0;
    try {
        n = i > 0 && i <= 15 ? std::stod(v.substr(0, i)) : 0;
    } catch (const std::exception &) {
        n = 0;
    }
    if (n * unit < 1000 || n * unit > 1e15)
        throw UsageError("invalid value \"" + v + "\" for -targetsize: expected bytes from 1000, such as 25000000 or 25M");
    return static_cast<long long>(n * unit);
}

void checkTarget(const Job &j, const std::string &codec)
{
    if (std::find(twoPassEncoders.begin(), twoPassEncoders.end(), codec) == twoPassEncoders.end()) {
        std::string known;
        for (std::string_view e : twoPassEncoders)
            known += (known.empty() ? "" : ", ") + std::string(e);
        throw UsageError("option -targetsize is not supported with encoder " +
                         (codec.empty() ? std::string("(none named)") : codec) + "; encoders that take it: " + known);
    }
    const auto given = [&](std::string_view option) {
        return std::find(j.videoOpts.begin(), j.videoOpts.end(), option) != j.videoOpts.end();
    };
    if (!j.quality.empty() || !j.videoBitRate.empty() || given("-pass") || given("-passlogfile"))
        throw UsageError("option -targetsize works out the video bit rate and the passes itself; leave out -b, -crf and -pass");
}

// VAAPI encoders take frames in the GPU's memory; the usual render node of
// the first GPU receives them.
constexpr std::string_view vaapiDevice = "/dev/dri/renderD128";

bool isVaapi(const std::string &encoder) { return encoder.ends_with("_vaapi"); }

void addVideo(const Job &j, Translation &t)
{
    std::vector<std::string> &a = t.args;
    std::string codec = j.videoCodec;
    bool writeTag = !j.videoTag.empty();
    if (const TagKind *kind = writeTag ? tagKind(j.videoTag) : nullptr) {
        if (codec.empty()) {
            codec = kind->defaultEncoder;
        } else if (codec != "copy" && std::find(kind->encoders.begin(), kind->encoders.end(), codec) == kind->encoders.end()) {
            writeTag = false;
            t.notes.push_back("video tag " + j.videoTag + " names " + std::string(kind->name) + ", not " + codec +
                              "; the codec's own tag is written instead");
        }
    }
    t.videoEncoder = codec;
    if (!codec.empty())
        push(a, "-c:v", codec);
    if (writeTag)
        push(a, "-tag:v", j.videoTag);
    if (codec == "copy") {
        if (!j.videoWords.empty())
            t.notes.push_back("the video is copied unchanged, so these options are left out:" + j.videoWords);
        return;
    }

    // Classic order: crop the source, scale it to the frame size, then pad around it.
    std::vector<std::string> filters;
    if (j.deinterlace)
        filters.emplace_back("yadif");
    if (j.cropTop || j.cropBottom)
        filters.push_back("crop=iw:ih-" + std::to_string(j.cropTop + j.cropBottom) + ":0:" + std::to_string(j.cropTop));
    const bool pad = j.padTop || j.padBottom || j.padLeft || j.padRight;
    const bool upload = isVaapi(codec);
    std::string size = j.frameSize;
    // A size given as -s would be applied after the upload, to frames that
    // are no longer in main memory.
    if (!size.empty() && (pad || upload)) {
        filters.push_back("scale=s=" + frameSizeForFilter(size));
        size.clear();
    }
    if (pad)
        filters.push_back("pad=iw+" + std::to_string(j.padLeft + j.padRight) + ":ih+" +
                          std::to_string(j.padTop + j.padBottom) + ":" + std::to_string(j.padLeft) + ":" +
                          std::to_string(j.padTop) + ":color=" + (j.padColor.empty() ? "black" : j.padColor));
    if (upload)
        filters.emplace_back("format=nv12,hwupload");
    if (!filters.empty()) {
        std::string chain;
        for (const std::string &f : filters)
            chain += (chain.empty() ? "" : ",") + f;
        push(a, "-vf", chain);
    }
    if (!size.empty())
        push(a, "-s", size);
    if (!j.videoFlags.empty())
        push(a, "-flags:v", j.videoFlags);
    if (!j.motionEst.empty()) {
        // x264 names its search methods itself; FFmpeg's own encoders call
        // the classic "x1" method "xone".
        if (codec == "libx264")
            push(a, "-me_method", j.motionEst);
        else
            push(a, "-motion_est", j.motionEst == "x1" ? "xone" : j.motionEst);
    }

    if (!j.speed.empty())
        addSpeed(codec, j.speed, a);
    if (!j.targetSize.empty())
        checkTarget(j, codec);
    const QualityControl *quality = j.quality.empty() ? nullptr : &qualityControl(codec);
    if (quality)
        checkQuality(*quality, j.quality);
    const bool keepRate = !j.videoBitRate.empty() && (!quality || quality->rateCaps);
    if (keepRate)
        push(a, "-b:v", j.videoBitRate);
    else if (!j.videoBitRate.empty())
        t.notes.push_back("-crf asks " + codec + " for constant quality, so the bit rate " + j.videoBitRate + " is left out");
    a.insert(a.end(), j.videoOpts.begin(), j.videoOpts.end());
    if (quality) {
        pushWords(a, quality->words);
        a.push_back(j.quality);
        if (quality->needsNoRate && !keepRate)
            push(a, "-b:v", "0");
    }
    if (!j.targetSize.empty()) {
        Translation::Target &target = t.target;
        target.bytes = byteCount(j.targetSize);
        target.videoEnd = a.size();
        target.videoCodec = codec;
        target.audioCodec = j.audioCodec;
        target.audio = !j.disableAudio;
        target.frameSize = j.frameSize;
        target.duration = j.duration;
        for (std::size_t i = 0; i + 1 < j.audioOpts.size(); ++i)
            if (j.audioOpts[i] == "-b:a")
                target.audioBitRate = j.audioOpts[i + 1];
        for (std::size_t i = 0; i + 1 < j.videoOpts.size(); ++i)
            if (j.videoOpts[i] == "-r")
                target.frameRate = j.videoOpts[i + 1];
    }
}

// What every translation carries over from the command as given.
Translation translationOf(const Job &j)
{
    Translation t;
    t.input = j.input;
    t.output = j.output;
    t.overwrite = j.overwrite;
    t.inPlace = j.inPlace;
    t.format = j.format;
    return t;
}

// The start of every ffmpeg command.
std::vector<std::string> commonArguments(const Job &j, Translation &t)
{
    // Messages carry their level, so that errors can be told from the rest;
    // the level is taken off again before they are passed on. The verbose
    // ones hold ffmpeg's account of what it wrote, read but not passed on
    // unless asked for.
    t.debug = j.logLevel != "info";
    std::vector<std::string> a = {"-nostdin", "-progress", "pipe:" + std::to_string(ProgressFd), "-loglevel",
                                  "level+" + (t.debug ? j.logLevel : std::string("verbose"))};
    a.insert(a.end(), j.globalOpts.begin(), j.globalOpts.end());
    return a;
}

// Chunks of one video, listed in an ffconcat file, joined one after another
// as they are, with everything but the picture (sound, subtitles, chapters,
// tags) taken from the file named by -with.
Translation joinChunks(const Job &j)
{
    if (!j.videoWords.empty() || !j.audioWords.empty() || !j.start.empty() || !j.duration.empty() || !j.frames.empty())
        throw UsageError("option -join copies the chunks as they are; it takes only -i, -with, -f, -vtag, -y and the output");
    Translation t = translationOf(j);
    t.join = true;
    // The chunks and -with are mapped here, as they are.
    t.planStreams = false;
    std::vector<std::string> &a = t.args;
    a = commonArguments(j, t);
    a.emplace_back("-y");
    push(a, "-f", "concat");
    push(a, "-safe", "0");
    push(a, "-i", "file:" + j.input);
    if (!j.joinWith.empty())
        push(a, "-i", "file:" + j.joinWith);
    push(a, "-map", "0:v");
    if (!j.joinWith.empty()) {
        push(a, "-map", "1");
        push(a, "-map_metadata", "1");
        push(a, "-map_chapters", "1");
    }
    push(a, "-c", "copy");
    if (!j.videoTag.empty())
        push(a, "-tag:v", j.videoTag);
    if (!j.format.empty())
        push(a, "-f", j.format);
    a.push_back("file:" + j.output);
    return t;
}

} // namespace

Translation translateArguments(const std::vector<std::string> &words)
{
    Job j;
    for (std::size_t i = 0; i < words.size();) {
        const std::string &w = words[i];
        if (const Rule *r = findRule(w)) {
            if (r->takesValue && i + 1 >= words.size())
                throw UsageError("option " + w + " needs a value");
            const std::string value = r->takesValue ? words[i + 1] : std::string();
            r->apply(j, value);
            if (r->affects != Affects::Other)
                (r->affects == Affects::Video ? j.videoWords : j.audioWords) += " " + w + (r->takesValue ? " " + value : "");
            i += r->takesValue ? 2 : 1;
            continue;
        }
        if (j.haveOutput)
            throw UsageError(w.starts_with('-') ? "unknown option " + w
                                                : "more than one output file: \"" + j.output + "\" and \"" + w + "\"");
        if (w.starts_with('-') && !onlyOptionsFrom(words, i + 1))
            throw UsageError("unknown option " + w);
        j.output = w;
        j.haveOutput = true;
        ++i;
    }
    if (!j.haveInput || j.input.empty())
        throw UsageError("no input file given (-i FILE)");
    if (!j.haveOutput || j.output.empty())
        throw UsageError("no output file given (it follows the options)");
    if (j.join)
        return joinChunks(j);
    if (j.disableVideo && !j.targetSize.empty())
        throw UsageError("option -targetsize sets the video's bit rate; it does not go with -vn");
    if (!j.joinWith.empty())
        throw UsageError("option -with names the sound of chunks to join; it needs -join");

    Translation t = translationOf(j);
    t.start = j.start;
    t.duration = j.duration;
    checkTrackChoice(j.tracks);
    t.planStreams = !j.mapped;
    t.streams.choice = j.tracks;
    const auto mode = [](bool disabled, const std::string &codec) {
        return disabled ? StreamMode::None : codec == "copy" ? StreamMode::Copy : StreamMode::Encode;
    };
    t.streams.video = mode(j.disableVideo, j.videoCodec);
    t.streams.audio = mode(j.disableAudio, j.audioCodec);
    std::vector<std::string> &a = t.args;
    a = commonArguments(j, t);
    if (!j.disableVideo && isVaapi(j.videoCodec))
        push(a, "-vaapi_device", std::string(vaapiDevice));
    // ffmpeg writes a file of our own making, which a run that died may have
    // left behind; whether the output itself may be replaced is ours to check.
    a.emplace_back("-y");

    // The start is sought on the input side: a late segment of a long file
    // is reached without decoding everything before it, and FFmpeg's
    // accurate seek still starts on the same frame as seeking on the output
    // side. The length stays an output limit, so a frame-rate change cannot
    // stretch it. A copied stream cannot start between key frames: there
    // the cut falls on the key frame at or before the start.
    a.insert(a.end(), j.inputOpts.begin(), j.inputOpts.end());
    if (!j.start.empty())
        push(a, "-ss", j.start);
    // "file:" keeps names such as "concat:x.avi" or "http:y.avi" plain files.
    push(a, "-i", "file:" + j.input);
    if (!j.duration.empty())
        push(a, "-t", j.duration);

    a.insert(a.end(), j.outputOpts.begin(), j.outputOpts.end());
    if (!j.frames.empty()) {
        if (!allOf(j.frames, ::isdigit) || j.frames.size() > 9 || std::stol(j.frames) == 0)
            throw UsageError("invalid value \"" + j.frames + "\" for -frames: expected a number of video frames from 1");
        push(a, "-frames:v", j.frames);
    }
    if (j.disableVideo)
        a.emplace_back("-vn");
    else
        addVideo(j, t);
    if (j.audioCodec != "copy")
        a.insert(a.end(), j.audioOpts.begin(), j.audioOpts.end());
    else if (!j.audioWords.empty())
        t.notes.push_back("the audio is copied unchanged, so these options are left out:" + j.audioWords);
    if (!j.audioCodec.empty())
        push(a, "-c:a", j.audioCodec);
    if (j.disableAudio)
        a.emplace_back("-an");
    for (const std::string &m : j.metadata)
        push(a, "-metadata", m);
    if (!j.format.empty())
        push(a, "-f", j.format);
    a.push_back("file:" + j.output);
    return t;
}

} // namespace libm9s
