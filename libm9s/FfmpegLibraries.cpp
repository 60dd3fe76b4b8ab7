/*
 * Opens libavformat, libavcodec and libavutil by their major-version sonames with dlopen and fills
 * a table of function pointers with dlsym, once per process. The header's function lists decide
 * which library each name is looked up in.
 */
#include "FfmpegLibraries.h"

#include <type_traits>

#include <dlfcn.h>

namespace libm9s {

namespace {

bool load(FfmpegLibraries &av, std::string &error)
{
    // Only the first failure's message is kept in error.
    const auto open = [&error](const char *soname) -> void * {
        void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle && error.empty())
            error = dlerror();
        return handle;
    };
    void *format = open("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    void *codec = open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
    void *util = open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
    // Resolution is skipped unless all three libraries opened.
    if (!format || !codec || !util)
        return false;
    // A missing symbol leaves its pointer null and records only the first missing name.
    const auto resolve = [&error](void *library, auto &function, const char *name) {
        void *symbol = dlsym(library, name);
        if (!symbol && error.empty())
            error = std::string("FFmpeg's libraries lack ") + name;
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
    };
#define FROM_FORMAT(name) resolve(format, av.name, #name);
#define FROM_CODEC(name) resolve(codec, av.name, #name);
#define FROM_UTIL(name) resolve(util, av.name, #name);
    LIBM9S_FORMAT_FUNCTIONS(FROM_FORMAT)
    LIBM9S_CODEC_FUNCTIONS(FROM_CODEC)
    LIBM9S_UTIL_FUNCTIONS(FROM_UTIL)
#undef FROM_FORMAT
#undef FROM_CODEC
#undef FROM_UTIL
    return error.empty();
}

} // namespace

const FfmpegLibraries *loadFfmpegLibraries(std::string &error)
{
    static FfmpegLibraries av;
    static std::string failure;
    // The loading runs once, on the first call; later calls return the same table or null, with
    // the same message.
    static const bool loaded = [] {
        if (!load(av, failure))
            return false;
        // FFmpeg's logging is silenced only after a successful load.
        av.av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    // error is overwritten on each call, and stays empty when loading succeeded.
    error = failure;
    return loaded ? &av : nullptr;
}

} // namespace libm9s
