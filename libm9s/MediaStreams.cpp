#include "MediaStreams.h"

#include "ExitStatus.h"
#include "FfmpegLibraries.h"
#include "FfmpegMessages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <sys/stat.h>

namespace libm9s {

namespace {

std::string tag(const FfmpegLibraries &av, const AVDictionary *tags, const char *key)
{
    const AVDictionaryEntry *entry = av.av_dict_get(tags, key, nullptr, 0);
    return entry && entry->value ? entry->value : std::string();
}

InputStream streamOf(const FfmpegLibraries &av, const AVStream *stream)
{
    InputStream s;
    s.index = stream->index;
    const AVCodecParameters *par = stream->codecpar;
    const AVCodecDescriptor *codec = av.avcodec_descriptor_get(par->codec_id);
    s.codec = codec ? codec->name : "unknown";
    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        s.kind = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? StreamKind::Picture : StreamKind::Video;
        break;
    case AVMEDIA_TYPE_AUDIO: s.kind = StreamKind::Audio; break;
    case AVMEDIA_TYPE_SUBTITLE: s.kind = StreamKind::Subtitle; break;
    case AVMEDIA_TYPE_ATTACHMENT: s.kind = StreamKind::Attachment; break;
    default: s.kind = StreamKind::Data; break;
    }
    s.textSubtitle = codec && (codec->props & AV_CODEC_PROP_TEXT_SUB);
    s.bitmapSubtitle = codec && (codec->props & AV_CODEC_PROP_BITMAP_SUB);
    s.language = tag(av, stream->metadata, "language");
    s.title = tag(av, stream->metadata, s.kind == StreamKind::Attachment ? "filename" : "title");
    if (s.language == "und")
        s.language.clear();
    return s;
}

// Seconds as ffmpeg reads them: "75", "1:15", "00:01:15.5"; -1 when not such a time.
double clockSeconds(const std::string &text)
{
    double seconds = 0, part = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char *end = nullptr;
        part = std::strtod(text.c_str() + i, &end);
        i = static_cast<std::size_t>(end - text.c_str());
        if (end == text.c_str() || part < 0 || (i < text.size() && text[i] != ':'))
            return -1;
        seconds = seconds * 60 + part;
        i += i < text.size() ? 1 : 0;
    }
    return text.empty() || text.back() == ':' ? -1 : seconds;
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

struct Input
{
    std::vector<InputStream> streams;
    int chapters = 0;
    // The video's key frames at or before the start asked for and after
    // it, in seconds from the start of the input; -1 when not known.
    double keyBefore = -1, keyAfter = -1;
    // The first video's colour when it is HDR (PQ or HLG): FFmpeg's names
    // of its primaries, transfer and matrix; empty when it is not.
    std::string primaries, transfer, matrix;
    // Its mastering display and light levels as x265 takes them; empty when not known.
    std::string masterDisplay, maxCll;
};

// x265's words for a mastering display, chromaticity in 0.00002 and
// luminance in 0.0001 cd/m²: "G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min)".
std::string masterDisplayText(const AVMasteringDisplayMetadata *m)
{
    if (!m || !m->has_primaries || !m->has_luminance)
        return {};
    const auto units = [](AVRational r, double scale) { return std::to_string(std::lround(av_q2d(r) * scale)); };
    const auto point = [&](const AVRational xy[2]) { return "(" + units(xy[0], 50000) + "," + units(xy[1], 50000) + ")"; };
    return "G" + point(m->display_primaries[1]) + "B" + point(m->display_primaries[2]) + "R" + point(m->display_primaries[0]) +
           "WP" + point(m->white_point) + "L(" + units(m->max_luminance, 10000) + "," + units(m->min_luminance, 10000) + ")";
}

std::string lightLevelText(const AVContentLightMetadata *l)
{
    return l ? std::to_string(l->MaxCLL) + "," + std::to_string(l->MaxFALL) : std::string();
}

// The mastering display and light levels of video that carries them in
// its frames only (HEVC in MP4 or MKV as x265 writes it): the first frame
// tells.
void readFrameColour(const FfmpegLibraries &av, AVFormatContext *context, int video, Input &input)
{
    const AVStream *stream = context->streams[video];
    const AVCodec *decoder = av.avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext *codec = decoder ? av.avcodec_alloc_context3(decoder) : nullptr;
    AVPacket *packet = av.av_packet_alloc();
    AVFrame *frame = av.av_frame_alloc();
    if (codec && packet && frame && av.avcodec_parameters_to_context(codec, stream->codecpar) >= 0) {
        codec->thread_count = 1; // a frame as soon as it is decoded
        bool got = av.avcodec_open2(codec, decoder, nullptr) < 0;
        for (int n = 0; n < 500 && !got && av.av_read_frame(context, packet) >= 0; ++n) {
            if (packet->stream_index == video && av.avcodec_send_packet(codec, packet) >= 0 &&
                av.avcodec_receive_frame(codec, frame) >= 0) {
                got = true;
                const AVFrameSideData *m = av.av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
                const AVFrameSideData *l = av.av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
                input.masterDisplay = masterDisplayText(m ? reinterpret_cast<const AVMasteringDisplayMetadata *>(m->data) : nullptr);
                input.maxCll = lightLevelText(l ? reinterpret_cast<const AVContentLightMetadata *>(l->data) : nullptr);
            }
            av.av_packet_unref(packet);
        }
    }
    av.av_frame_free(&frame);
    av.av_packet_free(&packet);
    av.avcodec_free_context(&codec);
}

// frames: look into the first frame when the container does not tell.
void readColour(const FfmpegLibraries &av, AVFormatContext *context, int video, bool frames, Input &input)
{
    const AVStream *stream = context->streams[video];
    const AVCodecParameters *par = stream->codecpar;
    if (par->color_trc != AVCOL_TRC_SMPTE2084 && par->color_trc != AVCOL_TRC_ARIB_STD_B67)
        return;
    const auto name = [](const char *n) { return std::string(n ? n : ""); };
    input.primaries = name(av.av_color_primaries_name(par->color_primaries));
    input.transfer = name(av.av_color_transfer_name(par->color_trc));
    input.matrix = name(av.av_color_space_name(par->color_space));
    input.masterDisplay = masterDisplayText(reinterpret_cast<const AVMasteringDisplayMetadata *>(
        av.av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr)));
    input.maxCll = lightLevelText(reinterpret_cast<const AVContentLightMetadata *>(
        av.av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr)));
    if (frames && input.masterDisplay.empty() && input.maxCll.empty())
        readFrameColour(av, context, video, input);
}

void findKeyFrames(const FfmpegLibraries &av, AVFormatContext *context, double start, Input &input)
{
    int video = -1;
    for (unsigned i = 0; i < context->nb_streams && video < 0; ++i)
        if (input.streams[i].kind == StreamKind::Video)
            video = static_cast<int>(i);
    if (video < 0)
        return;
    const AVStream *stream = context->streams[video];
    const double base = av_q2d(stream->time_base);
    const double offset = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time / double(AV_TIME_BASE);
    if (av.av_seek_frame(context, video, std::llround((start + offset) / base), AVSEEK_FLAG_BACKWARD) < 0)
        return;
    AVPacket *packet = av.av_packet_alloc();
    // A few seconds of packets find the next key frame of any usual video.
    for (int n = 0; packet && n < 5000 && input.keyAfter < 0 && av.av_read_frame(context, packet) >= 0; ++n) {
        if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE) {
            const double at = packet->pts * base - offset;
            (at <= start + 1e-6 ? input.keyBefore : input.keyAfter) = at;
        }
        av.av_packet_unref(packet);
    }
    av.av_packet_free(&packet);
}

// start: where a copy of the video is to start, seconds; -1: not copied.
// frameColour: HDR data the container does not tell is looked for in the
// first frame.
bool readInput(const FfmpegLibraries &av, const std::string &path, double start, bool frameColour, Input &input)
{
    const std::string url = "file:" + path;
    AVFormatContext *context = nullptr;
    if (av.avformat_open_input(&context, url.c_str(), nullptr, nullptr) < 0)
        return false;
    // Most containers name their streams' codecs in the header; the others
    // (MPEG program and transport streams) tell once some packets are read.
    bool known = context->nb_streams > 0;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        known = known && context->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE;
    if (!known && av.avformat_find_stream_info(context, nullptr) < 0) {
        av.avformat_close_input(&context);
        return false;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i)
        input.streams.push_back(streamOf(av, context->streams[i]));
    input.chapters = static_cast<int>(context->nb_chapters);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (input.streams[i].kind == StreamKind::Video) {
            readColour(av, context, static_cast<int>(i), frameColour, input);
            break;
        }
    }
    if (start > 0)
        findKeyFrames(av, context, start, input);
    av.avformat_close_input(&context);
    return true;
}

// Replaces the value that follows option in args.
void setValue(std::vector<std::string> &args, const std::string &option, const std::string &value)
{
    const auto at = std::find(args.begin(), args.end(), option);
    if (at != args.end() && at + 1 != args.end())
        at[1] = value;
}

// A copied video can only start on a key frame. ffmpeg would seek to one
// at or before the start (often one further back), so the cut is moved to
// the nearest one explicitly and still ends where the trim does.
void cutOnKeyFrame(Translation &job, const Input &input, double start)
{
    const double key = input.keyBefore;
    if (key < 0)
        return;
    // ffmpeg seeks that much before the time it is given when the video
    // has delayed frames; a time between the key frame and the next one,
    // past that margin, lands on the key frame in every case.
    constexpr double SeekMargin = 3.0 / 23 + 0.001;
    const double seekTo = input.keyAfter > key ? std::min(key + SeekMargin, (key + input.keyAfter) / 2) : key + SeekMargin;
    setValue(job.args, "-ss", secondsText(seekTo));
    if (const double length = clockSeconds(job.duration); length > 0)
        setValue(job.args, "-t", secondsText(start + length - seekTo));
    job.cutAt = key;
    if (start - key >= 0.001) {
        char note[160];
        std::snprintf(note, sizeof note, "the copied video starts on its key frame at %.3f s, %.3f s before the start asked for",
                      key, start - key);
        job.notes.push_back(note);
    }
}

// text escaped for a filter's option value inside a filter graph: once for
// the option, once more for the graph.
std::string filterValue(const std::string &text)
{
    const auto escape = [](const std::string &in, std::string_view special) {
        std::string out;
        for (const char c : in) {
            if (special.find(c) != std::string_view::npos)
                out += '\\';
            out += c;
        }
        return out;
    };
    return escape(escape(text, "\\':"), "\\'[],;");
}

// Puts filter at the front of the video's filter chain.
void prependFilter(Translation &job, const std::string &filter)
{
    const auto chain = std::find(job.args.begin(), job.args.end(), "-vf");
    if (chain != job.args.end() && chain + 1 != job.args.end())
        chain[1] = filter + "," + chain[1];
    else
        job.args.insert(job.args.end() - 1, {"-vf", filter});
}

// Draws the input's subtitle (counted among its subtitles from 0) into the
// picture, before any other filter. The subtitle filter reads the file by
// itself from its beginning, so the frames carry the input's times while
// it draws.
void burnSubtitle(Translation &job, int subtitle)
{
    std::string filter = "subtitles=filename=" + filterValue("file:" + job.input) + ":si=" + std::to_string(subtitle);
    if (const double from = clockSeconds(job.start); from > 0)
        filter = "setpts=PTS+" + secondsText(from) + "/TB," + filter + ",setpts=PTS-" + secondsText(from) + "/TB";
    prependFilter(job, filter);
}

// HDR video keeps its colour where the encoder can carry it (10 bits and
// the BT.2020 signalling); elsewhere it is tone-mapped to SDR BT.709, which
// looks right on every screen, where HDR values read as SDR look washed out.
void keepOrMapHdr(Translation &job, const Input &input)
{
    if (input.transfer.empty() || job.streams.video != StreamMode::Encode)
        return;
    static constexpr std::array<std::string_view, 7> carriers = {
        "libx265", "libsvtav1", "libaom-av1", "libvpx-vp9", "hevc_nvenc", "hevc_qsv", "hevc_vaapi"};
    std::vector<std::string> words;
    if (std::find(carriers.begin(), carriers.end(), job.videoEncoder) != carriers.end()) {
        words = {"-color_primaries", input.primaries, "-color_trc", input.transfer, "-colorspace", input.matrix};
        std::string params;
        if (!input.masterDisplay.empty())
            params = "master-display=" + input.masterDisplay;
        if (!input.maxCll.empty())
            params += (params.empty() ? "" : ":") + std::string("max-cll=") + input.maxCll;
        if (job.videoEncoder == "libx265" && !params.empty())
            words.insert(words.end(), {"-x265-params", params});
    } else {
        prependFilter(job, "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
                           "zscale=t=bt709:m=bt709:r=tv,format=yuv420p");
        words = {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"};
        job.notes.push_back("the HDR video (" + input.transfer + ") is tone-mapped to SDR BT.709: " +
                            (job.videoEncoder.empty() ? std::string("this format's encoder") : job.videoEncoder) +
                            " cannot carry HDR");
    }
    job.args.insert(job.args.end() - 1, words.begin(), words.end());
}

Container containerOf(const FfmpegLibraries &av, const AVOutputFormat *muxer)
{
    Container container;
    container.name = muxer->name;
    container.holds = [&av, muxer](const std::string &codec) {
        const AVCodecDescriptor *d = av.avcodec_descriptor_get_by_name(codec.c_str());
        return d && av.avformat_query_codec(muxer, d->id, FF_COMPLIANCE_NORMAL) == 1;
    };
    return container;
}

} // namespace

int tellAbilities(const std::vector<std::string> &formats)
{
    std::string error;
    const FfmpegLibraries *av = loadFfmpegLibraries(error);
    if (!av) {
        say("error", "cannot load FFmpeg's libraries (install Debian's ffmpeg package): " + error);
        return FfmpegMissing;
    }
    const auto yes = [](bool b) { return b ? "yes" : "no"; };
    for (const std::string &format : formats) {
        const AVOutputFormat *muxer = av->av_guess_format(format.c_str(), nullptr, nullptr);
        if (!muxer) {
            std::printf("%s unknown\n", format.c_str());
            continue;
        }
        const Abilities a = abilitiesOf(containerOf(*av, muxer));
        std::printf("%s audio-tracks=%s subtitles=%s chapters=%s cover-art=%s attachments=%s\n", format.c_str(),
                    a.manyAudioTracks ? "many" : "one", yes(a.subtitles), yes(a.chapters), yes(a.coverArt), yes(a.attachments));
    }
    return std::fflush(stdout) == 0 ? Converted : Failed;
}

namespace {

// The plan put into the job's words.
void applyPlan(Translation &job, const StreamPlan &plan, const Input &input, double start)
{
    // The plan says which streams of each kind are written: -vn and -an
    // would keep out a cover picture with the video, or every mapped track.
    std::erase_if(job.args, [](const std::string &w) { return w == "-vn" || w == "-an"; });
    job.args.insert(job.args.end() - 1, plan.words.begin(), plan.words.end());
    job.notes.insert(job.notes.end(), plan.notes.begin(), plan.notes.end());
    job.keptStreams = plan.kept;
    if (plan.burn >= 0)
        burnSubtitle(job, plan.burn);
    // After the subtitle: the tone mapping goes first, and white letters stay white.
    keepOrMapHdr(job, input);
    if (start > 0)
        cutOnKeyFrame(job, input, start);
}

// One video and one audio track at most, converted or left out: the plan
// then asks nothing of the container (what it holds matters for copies,
// subtitles, pictures and a second track of a kind only) nor of the file.
bool plainPlan(const Translation &job, const KnownInput &known)
{
    if (job.streams.video == StreamMode::Copy || job.streams.audio == StreamMode::Copy)
        return false;
    int video = 0, audio = 0;
    for (const InputStream &s : known.streams)
        (s.kind == StreamKind::Video ? video : audio) += 1;
    return video <= 1 && audio <= 1;
}

} // namespace

KnownInput readKnownInput(std::string_view word)
{
    const auto bad = [word] { return UsageError("invalid " + std::string(word) + ": expected " + std::string(KnownInputWord) +
                                                "BYTES[@MTIME] followed by ,video or ,audio[:LANGUAGE] for each stream"); };
    if (!word.starts_with(KnownInputWord))
        throw bad();
    std::vector<std::string> items;
    std::string rest(word.substr(KnownInputWord.size()));
    for (std::size_t from = 0;;) {
        const std::size_t comma = rest.find(',', from);
        items.push_back(rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    KnownInput known;
    const auto number = [&bad](const std::string &digits) {
        if (digits.empty() || digits.size() > 18 ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            throw bad();
        return std::stoll(digits);
    };
    const std::string &first = items.front();
    const std::size_t at = first.find('@');
    known.bytes = number(first.substr(0, at));
    if (at != std::string::npos)
        known.modifiedMs = number(first.substr(at + 1));
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::string &item = items[i];
        const std::size_t colon = item.find(':');
        const std::string kind = item.substr(0, colon);
        InputStream s;
        s.index = static_cast<int>(i - 1);
        if (kind == "video")
            s.kind = StreamKind::Video;
        else if (kind == "audio")
            s.kind = StreamKind::Audio;
        else
            throw bad();
        if (colon != std::string::npos) {
            s.language = item.substr(colon + 1);
            if (s.language.empty() || s.language.size() > 16 ||
                !std::all_of(s.language.begin(), s.language.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; }))
                throw bad();
        }
        known.streams.push_back(s);
    }
    return known;
}

void addStreamPlan(Translation &job, const std::optional<KnownInput> &known)
{
    // A pipe or a device can be read once only, by ffmpeg: there ffmpeg
    // picks one stream of each kind.
    struct stat st {};
    if (!job.planStreams || stat(job.input.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // A file of another size, or written since, is not the one the caller read.
    const long long modifiedMs = static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if (known && known->bytes == st.st_size && (known->modifiedMs < 0 || known->modifiedMs == modifiedMs) &&
        plainPlan(job, *known)) {
        Input input;
        input.streams = known->streams;
        const Container unasked{job.format, [](const std::string &) { return false; }};
        const StreamPlan plan = planStreams(input.streams, 0, unasked, job.streams);
        if (!plan.kept.empty())
            applyPlan(job, plan, input, -1);
        return;
    }
    std::string error;
    const FfmpegLibraries *av = loadFfmpegLibraries(error);
    if (!av) {
        job.notes.push_back("the input's tracks cannot be listed (" + error +
                            "), so only one of each kind is converted");
        return;
    }
    Input input;
    const double start = job.streams.video == StreamMode::Copy ? clockSeconds(job.start) : -1;
    const AVOutputFormat *muxer = av->av_guess_format(job.format.empty() ? nullptr : job.format.c_str(),
                                                      job.output.c_str(), nullptr);
    if (!muxer || !readInput(*av, job.input, start, job.videoEncoder == "libx265" && job.streams.video == StreamMode::Encode, input))
        return;

    const StreamPlan plan = planStreams(input.streams, input.chapters, containerOf(*av, muxer), job.streams);
    if (plan.kept.empty())
        return; // ffmpeg's own choice, and its words on why nothing can be written
    applyPlan(job, plan, input, start);
}

} // namespace libm9s
