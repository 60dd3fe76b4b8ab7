// libm9s.exe: Zendrel's encoder program. Takes the classic option words of
// Zendrel's job command, runs Debian's ffmpeg with their modern equivalents
// and reports progress as marker lines on standard output.
//
// What the caller can rely on (README.md says the same at more length):
//
// Exit status
//   0    converted: the finished file is under the output's name
//   1    failed for another reason: the input is missing or unreadable,
//        an I/O error, a full disk, ffmpeg crashed or was killed, nothing
//        was encoded (a start past the end of the input), the output exists
//        and the command has no -y, ...
//   2    bad command: an unknown or unsupported option, a bad option value,
//        no input or output; nothing was run
//   3    the input cannot be decoded: unknown input format, no decoder for
//        its codec, invalid data in the input
//   4    the output cannot be written as asked: unknown output format or
//        encoder, codec not allowed in the container, a setting the encoder
//        or muxer refuses, a hardware encoder not usable here
//   5    stopped before the end: a "q"/"quit" line or the end of standard
//        input, SIGINT, SIGTERM or SIGHUP; nothing was converted
//   127  ffmpeg missing or not runnable
//
// Standard error
//   ffmpeg's messages as it prints them, plus lines of our own:
//   "libm9s: note: TEXT" for choices made on the job's behalf, and on every
//   failure, as the very last line, "libm9s: error: REASON": one line, in
//   ffmpeg's own words where it gave any ("file:a.mp4: Invalid data found
//   when processing input", "Unknown encoder 'xyz'", "ffmpeg crashed
//   (signal 11, Segmentation fault)"). A stop ends with a note saying so.
//
// Standard output
//   Only our markers, each on its own line:
//   "ffmpeg_release_duration=HH:MM:SS.ff=ffmpeg_release_duration" once, then
//   "ffmpeg_release_time=SECONDS.ff=ffmpeg_release_time" about every second
//   and once more at the end of a conversion. Text that ffmpeg prints (a
//   file name, a title) never carries the word "ffmpeg_release": it is
//   passed on as "ffmpeg-release".
//
// Output file
//   ffmpeg writes ".NAME.TOKEN.zendrel-part" in the output's folder (NAME
//   the output's file name, TOKEN this run's own; ".STEM.TOKEN.zendrel-part.EXT"
//   when the command has no -f, since ffmpeg then goes by the extension),
//   created exclusively beforehand. Only a complete conversion is published
//   under the output's name: with -y replacing an existing file in one step,
//   without it never replacing anything, not even a file that appeared
//   meanwhile. A failure or a stop removes the partial file and leaves the
//   output as it was; no run removes a file it did not create.
//   A link as output keeps pointing where it did, at the new file; a device
//   or pipe is written directly.
//   With -inplace the output is a file the caller created for this job:
//   ffmpeg writes it directly and libm9s never removes it; 0 means it holds
//   the whole conversion, synced to disk.
//
// `libm9s.exe --probe` serves media information instead (ProbeService.h).
// A first word "--input-streams=..." tells what the input holds, as the
// caller's probe found it (MediaStreams.h).
#include "ExitStatus.h"
#include "FfmpegMessages.h"
#include "FfmpegRun.h"
#include "LegacyOptions.h"
#include "MediaStreams.h"
#include "ProbeService.h"

#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    // Closed standard descriptors would be reused by our pipes and confuse
    // what ffmpeg inherits.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);

    // No job command starts with this word: the encoder's options come first.
    if (argc == 2 && std::string(argv[1]) == "--probe")
        return libm9s::serveProbes();
    if (argc >= 2 && std::string(argv[1]) == "--holds")
        return libm9s::tellAbilities(std::vector<std::string>(argv + 2, argv + argc));

    std::vector<std::string> words(argv + 1, argv + argc);
    libm9s::Translation job;
    std::optional<libm9s::KnownInput> known;
    try {
        if (!words.empty() && words.front().starts_with(libm9s::KnownInputWord)) {
            known = libm9s::readKnownInput(words.front());
            words.erase(words.begin());
        }
        job = libm9s::translateArguments(words);
    } catch (const libm9s::UsageError &e) {
        libm9s::say("error", e.what());
        return libm9s::BadCommand;
    }
    const std::string ffmpeg = libm9s::findFfmpeg();
    if (ffmpeg.empty()) {
        libm9s::say("error", "ffmpeg is missing: it is neither beside libm9s.exe nor on the PATH "
                             "(install Debian's ffmpeg package)");
        return libm9s::FfmpegMissing;
    }
    libm9s::addStreamPlan(job, known);
    for (const std::string &note : job.notes)
        libm9s::say("note", note);
    for (const std::string &stream : job.keptStreams)
        libm9s::say("stream", stream);
    if (job.cutAt >= 0)
        libm9s::say("cut", std::to_string(job.cutAt));
    const libm9s::Outcome outcome = libm9s::runFfmpeg(ffmpeg, job);
    if (outcome.status == libm9s::Stopped)
        libm9s::say("note", outcome.reason);
    else if (outcome.status != libm9s::Converted)
        libm9s::say("error", outcome.reason);
    return outcome.status;
}
