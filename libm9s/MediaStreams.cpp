#include "MediaStreams.h"

#include "FfmpegLibraries.h"

#include <algorithm>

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

bool readStreams(const FfmpegLibraries &av, const std::string &path, std::vector<InputStream> &streams, int &chapters)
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
        streams.push_back(streamOf(av, context->streams[i]));
    chapters = static_cast<int>(context->nb_chapters);
    av.avformat_close_input(&context);
    return true;
}

} // namespace

void addStreamPlan(Translation &job)
{
    // A pipe or a device can be read once only, by ffmpeg: there ffmpeg
    // picks one stream of each kind.
    struct stat st {};
    if (!job.planStreams || stat(job.input.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    std::string error;
    const FfmpegLibraries *av = loadFfmpegLibraries(error);
    if (!av) {
        job.notes.push_back("the input's tracks cannot be listed (" + error +
                            "), so only one of each kind is converted");
        return;
    }
    std::vector<InputStream> streams;
    int chapters = 0;
    const AVOutputFormat *muxer = av->av_guess_format(job.format.empty() ? nullptr : job.format.c_str(),
                                                      job.output.c_str(), nullptr);
    if (!muxer || !readStreams(*av, job.input, streams, chapters))
        return;

    Container container;
    container.name = muxer->name;
    container.holds = [av, muxer](const std::string &codec) {
        const AVCodecDescriptor *d = av->avcodec_descriptor_get_by_name(codec.c_str());
        return d && av->avformat_query_codec(muxer, d->id, FF_COMPLIANCE_NORMAL) == 1;
    };
    const StreamPlan plan = planStreams(streams, chapters, container, job.streams);
    if (plan.kept.empty())
        return; // ffmpeg's own choice, and its words on why nothing can be written
    // The plan says which streams of each kind are written: -vn and -an
    // would keep out a cover picture with the video, or every mapped track.
    std::erase_if(job.args, [](const std::string &w) { return w == "-vn" || w == "-an"; });
    job.args.insert(job.args.end() - 1, plan.words.begin(), plan.words.end());
    for (const std::string &why : plan.leftOut)
        job.notes.push_back("left out " + why);
    job.keptStreams = plan.kept;
}

} // namespace libm9s
