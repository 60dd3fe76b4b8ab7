#pragma once
// `libm9s.exe --probe`: tells what media files hold, one request after
// another, through FFmpeg's own libraries loaded once, so that a queue of
// many files costs one process instead of one each.
//
// The libraries are opened only in this mode: an encoder run never pays for
// loading them.
//
// Protocol (README.md says the same at more length):
//   Once the libraries are loaded the first line on standard output is
//   {"ready":{"version":4}}. Each request on standard input is the word
//   "probe", a tab and a path, ended by a NUL byte. Each answer is one line of
//   JSON in ffprobe's shape ({"streams":[...],"format":{...}}), or
//   {"error":{"code":N,"string":"TEXT"}} for a file that cannot be read.
//   A request "check" in place of "probe" reads a finished output for the
//   check before it counts: its streams, whether each decodes into frames,
//   and its length (README.md tells the answer's shape); lines
//   {"reading":{...}} come before the answer while a long file is read.
//   "frames" lists the first video track's frames (times, key frames) for
//   cutting a file into chunks; "count" decodes and counts them.
//   The end of standard input ends the program with status 0. Libraries
//   that cannot be loaded end it with status 127 before the ready line.

namespace libm9s {

int serveProbes();

} // namespace libm9s
