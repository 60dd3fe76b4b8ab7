// Fuzz target: any bytes as ffmpeg's standard error, fed in pieces of any
// size, through the message reader and the diagnosis. Nothing may crash,
// no marker may come out, and every line ending goes through (when no
// level is held back).
#include "FfmpegMessages.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

int countEndings(std::string_view s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n' || c == '\r';
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte sets how the rest is cut into reads, and whether
    // verbose lines are held back.
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const bool all = (data[0] & 0x40) == 0;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);

    static const int out = memfd_create("relayed", 0);
    if (out < 0)
        std::abort();
    ftruncate(out, 0);
    lseek(out, 0, SEEK_SET);

    libm9s::Diagnosis diagnosis("file:in.avi");
    std::size_t lines = 0;
    libm9s::MessageRelay relay(out, [&](const libm9s::Message &m) {
        ++lines;
        // What the reader hands out lies within the line.
        if (m.text.size() > m.line.size() || m.context.size() > m.line.size())
            std::abort();
        if (m.line.find('\n') != std::string_view::npos || m.line.find('\r') != std::string_view::npos)
            std::abort();
        diagnosis.read(m);
    }, all ? libm9s::Level::Trace : libm9s::Level::Info);
    for (std::size_t at = 0; at < input.size(); at += piece)
        relay.feed(input.data() + at, std::min(piece, input.size() - at));
    relay.finish();
    if (diagnosis.reason().find('\n') != std::string::npos || diagnosis.reason().find('\r') != std::string::npos)
        std::abort();
    diagnosis.nothingEncoded();

    std::string relayed(static_cast<std::size_t>(lseek(out, 0, SEEK_CUR)), '\0');
    if (pread(out, relayed.data(), relayed.size(), 0) != static_cast<ssize_t>(relayed.size()))
        std::abort();
    if (relayed.find("ffmpeg_release") != std::string::npos)
        std::abort();
    // Every line ending goes through; the end adds at most one of its own.
    const int in = countEndings(input), through = countEndings(relayed);
    if (through > in + 1 || (all && through < in))
        std::abort();
    if (all && lines > static_cast<std::size_t>(through))
        std::abort();
    return 0;
}
