#!/usr/bin/env bash
# Media probe figures: 200 probes of a generated clip with 1, 2 and 4
# ffprobe processes at once, the longest event-loop gap meanwhile (on the
# clock and as CPU time of the loop's thread, beside an idle loop's), and the
# cost of queueing and clearing 1000 paths.
# Usage: run.sh BUILD_DIR [FILES]
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR [FILES]}" && pwd)"
files="${2:-200}"
cmake --build "$build" --target bench_probe >/dev/null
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
"$build/bench/probe/bench_probe" "$work/files"
