#pragma once
// FFmpeg's libraries (libavformat, libavcodec, libavutil of the major
// versions this program was built against), opened with dlopen when a mode
// needs them and only then: linking them would slow every start.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <string>

namespace libm9s {

// The functions used, each looked up in the library that has it.
#define LIBM9S_FORMAT_FUNCTIONS(F) F(avformat_open_input) F(avformat_find_stream_info) F(avformat_close_input) \
    F(av_guess_format) F(avformat_query_codec) F(av_seek_frame) F(av_read_frame) F(av_stream_get_side_data)
#define LIBM9S_CODEC_FUNCTIONS(F) F(avcodec_descriptor_get) F(avcodec_descriptor_get_by_name) F(av_packet_alloc) \
    F(av_packet_free) F(av_packet_unref) F(avcodec_find_decoder) F(avcodec_alloc_context3) F(avcodec_free_context) \
    F(avcodec_parameters_to_context) F(avcodec_open2) F(avcodec_send_packet) F(avcodec_receive_frame)
#define LIBM9S_UTIL_FUNCTIONS(F) F(av_log_set_level) F(av_strerror) F(av_dict_get) F(av_dict_set) F(av_dict_free) \
    F(av_get_pix_fmt_name) F(av_get_media_type_string) F(av_color_primaries_name) F(av_color_transfer_name) \
    F(av_color_space_name) F(av_frame_alloc) F(av_frame_free) F(av_frame_get_side_data)

struct FfmpegLibraries
{
#define LIBM9S_DECLARE(name) decltype(&::name) name = nullptr;
    LIBM9S_FORMAT_FUNCTIONS(LIBM9S_DECLARE)
    LIBM9S_CODEC_FUNCTIONS(LIBM9S_DECLARE)
    LIBM9S_UTIL_FUNCTIONS(LIBM9S_DECLARE)
#undef LIBM9S_DECLARE
};

// Loads them once, with FFmpeg's own messages silenced; null when they
// cannot be, with the reason in error.
const FfmpegLibraries *loadFfmpegLibraries(std::string &error);

} // namespace libm9s
