#include "ProbeService.h"

#include "ExitStatus.h"
#include "FfmpegMessages.h"

#include "FfmpegLibraries.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace libm9s {

namespace {

using Libraries = FfmpegLibraries;

// One line of JSON, written as it goes. Text that is not UTF-8 (a tag from
// an old file) is written with U+FFFD in place of each bad byte, so the
// reader never meets a line it cannot parse.
class JsonLine
{
public:
    JsonLine &open(char bracket)
    {
        comma();
        out_ += bracket;
        first_ = true;
        return *this;
    }
    JsonLine &close(char bracket)
    {
        out_ += bracket;
        first_ = false;
        return *this;
    }
    JsonLine &key(std::string_view name)
    {
        comma();
        string(name);
        out_ += ':';
        first_ = true; // the value follows without a comma
        return *this;
    }
    JsonLine &value(std::string_view text)
    {
        comma();
        string(text);
        return *this;
    }
    JsonLine &value(long long number)
    {
        comma();
        out_ += std::to_string(number);
        return *this;
    }
    JsonLine &field(std::string_view name, std::string_view text) { return key(name).value(text); }
    JsonLine &field(std::string_view name, long long number) { return key(name).value(number); }
    const std::string &text() const { return out_; }

private:
    void comma()
    {
        if (!first_)
            out_ += ',';
        first_ = false;
    }
    void string(std::string_view s);

    std::string out_;
    bool first_ = true;
};

// The length of the UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t n;
    unsigned min;
    unsigned code;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

void JsonLine::string(std::string_view s)
{
    out_ += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = utf8Length(s, i);
        if (n == 0) {
            out_ += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out_ += escaped;
        } else {
            out_.append(s.substr(i, n));
        }
        i += n;
    }
    out_ += '"';
}

std::string rational(AVRational r)
{
    return std::to_string(r.num) + '/' + std::to_string(r.den);
}

// Seconds as ffprobe writes them ("12.345000").
std::string seconds(int64_t ticks, AVRational timeBase)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", double(ticks) * timeBase.num / timeBase.den);
    return text;
}

void writeTags(JsonLine &json, const Libraries &av, const AVDictionary *tags)
{
    const AVDictionaryEntry *tag = av.av_dict_get(tags, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (!tag)
        return;
    json.key("tags").open('{');
    for (; tag; tag = av.av_dict_get(tags, "", tag, AV_DICT_IGNORE_SUFFIX))
        json.field(tag->key, tag->value);
    json.close('}');
}

void writeStream(JsonLine &json, const Libraries &av, const AVStream *stream)
{
    const AVCodecParameters *par = stream->codecpar;
    const AVCodecDescriptor *codec = av.avcodec_descriptor_get(par->codec_id);
    const char *type = av.av_get_media_type_string(par->codec_type);
    json.open('{');
    json.field("index", stream->index);
    json.field("codec_name", codec ? codec->name : "unknown");
    json.field("codec_type", type ? type : "unknown");
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        json.field("width", par->width).field("height", par->height);
        if (const char *pixels = av.av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)))
            json.field("pix_fmt", pixels);
        if (const char *transfer = av.av_color_transfer_name(par->color_trc))
            json.field("color_transfer", transfer);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        json.field("sample_rate", std::to_string(par->sample_rate));
        json.field("channels", par->ch_layout.nb_channels);
    }
    json.field("r_frame_rate", rational(stream->r_frame_rate));
    json.field("avg_frame_rate", rational(stream->avg_frame_rate));
    json.field("time_base", rational(stream->time_base));
    if (stream->duration != AV_NOPTS_VALUE)
        json.field("duration", seconds(stream->duration, stream->time_base));
    json.key("disposition").open('{');
    json.field("default", (stream->disposition & AV_DISPOSITION_DEFAULT) ? 1 : 0);
    json.field("forced", (stream->disposition & AV_DISPOSITION_FORCED) ? 1 : 0);
    json.field("attached_pic", (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0);
    json.close('}');
    writeTags(json, av, stream->metadata);
    json.close('}');
}

std::string errorAnswer(const Libraries &av, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av.av_strerror(code, text, sizeof text) < 0)
        std::snprintf(text, sizeof text, "Error number %d occurred", code);
    JsonLine json;
    json.open('{').key("error").open('{').field("code", code).field("string", text).close('}').close('}');
    return json.text();
}

// Opens the file and reads what its streams are; FFmpeg's error code when
// it cannot.
int openMedia(const Libraries &av, const std::string &path, AVFormatContext **context)
{
    // "file:" keeps a colon in the name from reading as a protocol.
    const std::string url = "file:" + path;
    AVDictionary *options = nullptr;
    // As ffprobe does: every program of a transport stream is looked at.
    av.av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    int result = av.avformat_open_input(context, url.c_str(), nullptr, &options);
    av.av_dict_free(&options);
    if (result < 0)
        return result;
    result = av.avformat_find_stream_info(*context, nullptr);
    if (result < 0)
        av.avformat_close_input(context);
    return result;
}

std::string probe(const Libraries &av, const std::string &path)
{
    AVFormatContext *context = nullptr;
    if (const int result = openMedia(av, path, &context); result < 0)
        return errorAnswer(av, result);

    JsonLine json;
    json.open('{').key("streams").open('[');
    for (unsigned i = 0; i < context->nb_streams; ++i)
        writeStream(json, av, context->streams[i]);
    json.close(']');
    json.key("format").open('{');
    json.field("nb_streams", context->nb_streams);
    json.field("format_name", context->iformat->name);
    json.field("nb_chapters", context->nb_chapters);
    if (struct stat st {}; stat(path.c_str(), &st) == 0)
        json.field("size", std::to_string(st.st_size));
    if (context->start_time != AV_NOPTS_VALUE)
        json.field("start_time", seconds(context->start_time, AV_TIME_BASE_Q));
    if (context->duration != AV_NOPTS_VALUE)
        json.field("duration", seconds(context->duration, AV_TIME_BASE_Q));
    if (context->bit_rate > 0)
        json.field("bit_rate", std::to_string(context->bit_rate));
    writeTags(json, av, context->metadata);
    json.close('}').close('}');
    av.avformat_close_input(&context);
    return json.text();
}

bool writeLine(const std::string &line)
{
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fputc('\n', stdout) != EOF &&
           std::fflush(stdout) == 0;
}

// The first seconds of a file whose frames are decoded: a stream with a
// frame there decodes; one without is looked for through the whole file.
constexpr double CheckWindowSeconds = 10;

// A stream of the file being checked, as far as it has been read.
struct CheckedStream
{
    AVCodecContext *decoder = nullptr; // until its first frame; a video or audio track only
    long long frames = 0;              // decoded in the first seconds
    long long packets = 0;             // read, of the whole file once read whole
};

// What the check of a finished output needs, read in one go: each stream,
// the frames its first seconds decode into, and the length. Decoding stops
// at a stream's first frame: that it decodes is what counts, and a long
// film costs no more than a short one. The whole file is read (packets
// counted, not decoded) only when the first seconds cannot tell: a video
// or audio track without a frame there in a file longer than them, or a
// length FFmpeg guessed from the bit rate or does not know. While it reads,
// {"reading":{"seconds":S}} lines about every second show it is not stuck.
std::string check(const Libraries &av, const std::string &path)
{
    AVFormatContext *context = nullptr;
    if (const int result = openMedia(av, path, &context); result < 0)
        return errorAnswer(av, result);
    const bool lengthKnown = context->duration != AV_NOPTS_VALUE && context->duration > 0;
    const bool lengthGuessed = context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    const double length = lengthKnown ? double(context->duration) / AV_TIME_BASE : 0;

    std::vector<CheckedStream> streams;
    const auto isTrack = [](const AVStream *stream) {
        const AVMediaType type = stream->codecpar->codec_type;
        return (type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) ||
               type == AVMEDIA_TYPE_AUDIO;
    };
    const auto track = [&](unsigned index) -> CheckedStream & {
        // A stream may turn up while reading (a transport stream).
        while (streams.size() <= index) {
            CheckedStream added;
            const AVStream *stream = context->streams[streams.size()];
            if (isTrack(stream)) {
                if (const AVCodec *codec = av.avcodec_find_decoder(stream->codecpar->codec_id)) {
                    added.decoder = av.avcodec_alloc_context3(codec);
                    AVDictionary *options = nullptr;
                    // One thread: no frames held back, no cores taken from encoders.
                    av.av_dict_set(&options, "threads", "1", 0);
                    if (!added.decoder || av.avcodec_parameters_to_context(added.decoder, stream->codecpar) < 0 ||
                        av.avcodec_open2(added.decoder, codec, &options) < 0)
                        av.avcodec_free_context(&added.decoder);
                    av.av_dict_free(&options);
                }
            }
            streams.push_back(added);
        }
        return streams[index];
    };
    if (context->nb_streams > 0)
        track(context->nb_streams - 1);
    AVFrame *frame = av.av_frame_alloc();
    AVPacket *packet = av.av_packet_alloc();
    if (!frame || !packet) {
        av.av_frame_free(&frame);
        av.av_packet_free(&packet);
        for (CheckedStream &s : streams)
            av.avcodec_free_context(&s.decoder);
        av.avformat_close_input(&context);
        return errorAnswer(av, AVERROR(ENOMEM));
    }
    const auto decode = [&](CheckedStream &s, const AVPacket *packet) {
        if (!s.decoder || (av.avcodec_send_packet(s.decoder, packet) < 0 && packet))
            return;
        while (av.avcodec_receive_frame(s.decoder, frame) >= 0)
            ++s.frames;
        if (s.frames > 0)
            av.avcodec_free_context(&s.decoder);
    };
    const auto endWindow = [&] {
        // What a decoder still holds comes out when it is told the end.
        for (CheckedStream &s : streams)
            decode(s, nullptr);
    };

    bool inWindow = true, whole = false;
    double windowEnd = 0, first = 0, last = 0;
    bool timed = false;
    auto said = std::chrono::steady_clock::now();
    while (av.av_read_frame(context, packet) >= 0) {
        const AVStream *stream = context->streams[packet->stream_index];
        CheckedStream &s = track(unsigned(packet->stream_index));
        ++s.packets;
        if (packet->pts != AV_NOPTS_VALUE) {
            const double tb = av_q2d(stream->time_base);
            const double at = double(packet->pts) * tb;
            const double end = at + double(packet->duration) * tb;
            if (!timed)
                first = at, last = end, windowEnd = at + CheckWindowSeconds, timed = true;
            first = std::min(first, at);
            last = std::max(last, end);
            if (inWindow && at >= windowEnd) {
                inWindow = false;
                endWindow();
                const bool framesUnseen = std::any_of(streams.begin(), streams.end(), [&](const CheckedStream &c) {
                    return isTrack(context->streams[&c - streams.data()]) && c.frames == 0;
                });
                whole = !lengthKnown || lengthGuessed || (framesUnseen && length > CheckWindowSeconds);
                if (!whole) {
                    av.av_packet_unref(packet);
                    break;
                }
            }
        }
        if (inWindow)
            decode(s, packet);
        av.av_packet_unref(packet);
        const auto now = std::chrono::steady_clock::now();
        if (now - said >= std::chrono::seconds(1)) {
            said = now;
            JsonLine reading;
            reading.open('{').key("reading").open('{').field("seconds", (long long)(last - first)).close('}').close('}');
            writeLine(reading.text());
        }
    }
    if (inWindow) {
        // The file ended within the first seconds: it was read whole.
        endWindow();
        whole = true;
    }
    av.av_packet_free(&packet);
    av.av_frame_free(&frame);
    if (context->nb_streams > 0)
        track(context->nb_streams - 1);

    JsonLine json;
    json.open('{').key("streams").open('[');
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const char *type = av.av_get_media_type_string(stream->codecpar->codec_type);
        json.open('{');
        json.field("index", stream->index);
        json.field("codec_type", type ? type : "unknown");
        json.field("nb_read_frames", streams[i].frames);
        json.field("nb_read_packets", streams[i].packets);
        json.key("disposition").open('{');
        json.field("attached_pic", (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0);
        json.close('}');
        json.close('}');
        av.avcodec_free_context(&streams[i].decoder);
    }
    json.close(']');
    json.key("format").open('{');
    if (lengthKnown)
        json.field("duration", seconds(context->duration, AV_TIME_BASE_Q));
    json.field("duration_from_bit_rate", lengthGuessed ? 1 : 0);
    json.close('}');
    // Counted over every packet: the length from the first packet's start
    // to the last one's end.
    json.key("packets").open('{');
    json.field("whole_file", whole ? 1 : 0);
    if (whole && timed && last > first)
        json.field("duration", seconds(llround((last - first) * 1e6), AV_TIME_BASE_Q));
    json.close('}').close('}');
    av.avformat_close_input(&context);
    return json.text();
}

// The first video track that is no cover picture; -1 when there is none.
int firstVideo(const AVFormatContext *context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

std::string failure(const std::string &text)
{
    JsonLine json;
    json.open('{').key("error").open('{').field("code", -1).field("string", text).close('}').close('}');
    return json.text();
}

// Says a few times a second that a long reading goes on: a caller may hold
// a silence of a second or two for a stall.
class ReadingNote
{
public:
    void tell(double seconds)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - said_ < std::chrono::milliseconds(250))
            return;
        said_ = now;
        JsonLine reading;
        reading.open('{').key("reading").open('{').field("seconds", (long long)seconds).close('}').close('}');
        writeLine(reading.text());
    }

private:
    std::chrono::steady_clock::time_point said_ = std::chrono::steady_clock::now();
};

// Every frame of the first video track as its packets tell it, for cutting
// a file into chunks: each one's time (its pts, else its dts) in the
// track's time base, in the order read, whether it is a key frame, and
// where the last one ends. A packet without data, or one marked to be
// dropped, holds no picture.
std::string frames(const Libraries &av, const std::string &path)
{
    AVFormatContext *context = nullptr;
    if (const int result = openMedia(av, path, &context); result < 0)
        return errorAnswer(av, result);
    const int video = firstVideo(context);
    if (video < 0) {
        av.avformat_close_input(&context);
        return failure("no video track");
    }
    const AVStream *stream = context->streams[video];
    AVPacket *packet = av.av_packet_alloc();
    if (!packet) {
        av.avformat_close_input(&context);
        return errorAnswer(av, AVERROR(ENOMEM));
    }
    std::string times, keys;
    long long count = 0;
    int64_t end = 0;
    bool untimed = false;
    ReadingNote note;
    while (av.av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == video && packet->size > 0 && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (at == AV_NOPTS_VALUE) {
                untimed = true;
            } else {
                times += (count ? "," : "") + std::to_string(at);
                keys += (count ? "," : "");
                keys += (packet->flags & AV_PKT_FLAG_KEY) ? '1' : '0';
                ++count;
                end = std::max(end, at + std::max<int64_t>(0, packet->duration));
                note.tell(double(at) * av_q2d(stream->time_base));
            }
        }
        av.av_packet_unref(packet);
    }
    av.av_packet_free(&packet);
    JsonLine json;
    json.open('{').key("frames").open('{');
    json.field("stream", video);
    json.field("time_base", rational(stream->time_base));
    json.field("avg_frame_rate", rational(stream->avg_frame_rate));
    json.field("untimed", untimed ? 1 : 0);
    json.field("end", (long long)end);
    av.avformat_close_input(&context);
    // Built apart: a long film has hundreds of thousands of frames.
    return json.text() + ",\"times\":[" + times + "],\"key\":[" + keys + "]}}";
}

enum class Counting { Decoded, Packets };

// The streams as a probe tells them, and the frames of the first video
// track: decoded and counted (the frames a player shows), or counted from
// the packets that hold a picture, which needs only reading the file (a
// stream copy of pieces that were decoded once need not be again).
std::string count(const Libraries &av, const std::string &path, Counting counting)
{
    AVFormatContext *context = nullptr;
    if (const int result = openMedia(av, path, &context); result < 0)
        return errorAnswer(av, result);
    const int video = firstVideo(context);
    AVCodecContext *decoder = nullptr;
    if (video >= 0 && counting == Counting::Decoded) {
        const AVCodecParameters *par = context->streams[video]->codecpar;
        if (const AVCodec *codec = av.avcodec_find_decoder(par->codec_id)) {
            decoder = av.avcodec_alloc_context3(codec);
            if (decoder && av.avcodec_parameters_to_context(decoder, par) < 0)
                av.avcodec_free_context(&decoder);
            if (decoder && av.avcodec_open2(decoder, codec, nullptr) < 0)
                av.avcodec_free_context(&decoder);
        }
        if (!decoder) {
            av.avformat_close_input(&context);
            return failure("the video track cannot be decoded");
        }
    }
    AVPacket *packet = av.av_packet_alloc();
    AVFrame *frame = av.av_frame_alloc();
    long long decoded = 0;
    const auto decode = [&](const AVPacket *p) {
        if (!decoder) {
            if (p->size > 0 && !(p->flags & AV_PKT_FLAG_DISCARD))
                ++decoded;
            return;
        }
        if (av.avcodec_send_packet(decoder, p) < 0 && p)
            return;
        while (av.avcodec_receive_frame(decoder, frame) >= 0)
            ++decoded;
    };
    ReadingNote note;
    while (video >= 0 && packet && frame && av.av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == video) {
            decode(packet);
            if (packet->pts != AV_NOPTS_VALUE)
                note.tell(double(packet->pts) * av_q2d(context->streams[video]->time_base));
        }
        av.av_packet_unref(packet);
    }
    if (decoder && frame)
        decode(nullptr);
    const bool outOfMemory = !packet || !frame;
    av.av_packet_free(&packet);
    av.av_frame_free(&frame);
    av.avcodec_free_context(&decoder);
    if (outOfMemory) {
        av.avformat_close_input(&context);
        return errorAnswer(av, AVERROR(ENOMEM));
    }
    JsonLine json;
    json.open('{').key("streams").open('[');
    for (unsigned i = 0; i < context->nb_streams; ++i)
        writeStream(json, av, context->streams[i]);
    json.close(']');
    json.key("frames").open('{').field("stream", video);
    json.field(counting == Counting::Decoded ? "decoded" : "packets", video >= 0 ? decoded : 0).close('}');
    json.close('}');
    av.avformat_close_input(&context);
    return json.text();
}

} // namespace

int serveProbes()
{
#ifdef __linux__
    // A probe stuck on a file (a pipe, a stalled mount) must not outlive the
    // program that asked.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // Reasons travel in the answers; FFmpeg's own messages (silenced by
    // the loading) would only fill a pipe nobody reads.
    std::string error;
    const Libraries *libraries = loadFfmpegLibraries(error);
    if (!libraries) {
        say("error", "cannot load FFmpeg's libraries (install Debian's ffmpeg package): " + error);
        return FfmpegMissing;
    }
    const Libraries &av = *libraries;
    if (!writeLine(R"({"ready":{"version":4}})"))
        return Failed;

    std::string request;
    for (;;) {
        request.clear();
        int c;
        while ((c = std::getchar()) != EOF && c != '\0')
            request += static_cast<char>(c);
        if (c == EOF && request.empty())
            return Converted;
        const std::size_t tab = request.find('\t');
        const std::string_view verb = std::string_view(request).substr(0, tab);
        std::string answer;
        if (tab != std::string::npos && verb == "probe") {
            answer = probe(av, request.substr(tab + 1));
        } else if (tab != std::string::npos && verb == "check") {
            answer = check(av, request.substr(tab + 1));
        } else if (tab != std::string::npos && verb == "frames") {
            answer = frames(av, request.substr(tab + 1));
        } else if (tab != std::string::npos && verb == "count") {
            answer = count(av, request.substr(tab + 1), Counting::Decoded);
        } else if (tab != std::string::npos && verb == "packets") {
            answer = count(av, request.substr(tab + 1), Counting::Packets);
        } else {
            JsonLine json;
            json.open('{').key("error").open('{').field("code", -1);
            json.field("string", "unknown request: " + std::string(verb)).close('}').close('}');
            answer = json.text();
        }
        if (!writeLine(answer))
            return Failed;
    }
}

} // namespace libm9s
