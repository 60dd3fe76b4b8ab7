#!/usr/bin/env bash
# Media probe figures: 200 probes of a generated clip with 1, 2 and 4
# probe processes at once (beside one ffprobe process a file, as a shell loop
# runs it), the longest event-loop gap meanwhile (on the
# clock and as CPU time of the loop's thread, beside an idle loop's), and the
# cost of queueing and clearing 1000 paths.
# Usage: run.sh BUILD_DIR [FILES]
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR [FILES]}" && pwd)"
files="${2:-200}"
cmake --build "$build" --target bench_probe libm9s >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/files"
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:duration=2" \
  -c:v mpeg4 -c:a aac -shortest "$work/clip.mp4"
# Copies, not links: each probe reads a file of its own.
for ((i = 0; i < files; i++)); do
  cp "$work/clip.mp4" "$work/files/clip-$i.mp4"
done
TIMEFORMAT="%R s wall, %U s user, %S s system"
echo "ffprobe, one process a file, $files files in a shell loop:"
time (for f in "$work"/files/*; do ffprobe -v error -show_format -show_streams -of json "file:$f" >/dev/null; done)
"$build/bench/probe/bench_probe" "$build/libm9s/libm9s.exe" "$work/files"
