#!/usr/bin/env bash
# The queue estimate against real runs through the engine's Runner and the
# encoder, on a mixed queue (240p to 1080p, 4 to 20 s, AVI, MP4, MKV and MOV
# inputs in no particular order) with one job at a time and with two: its
# error in time remaining at 10, 25, 50 and 75 % of the run's wall time
# (target within 20 % at each), and its largest move between two readings a
# second apart (target under 25 %). Each queue runs ESTIMATE_BENCH_ROUNDS
# times (default 1) with a fresh estimate; the median is the figure.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
cmake --build "$build" --target bench_estimate libm9s zendrel_data plug_exe >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp -r "$build/Zendrel" "$work/Zendrel"
rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt" "$work/Zendrel/zendrel"
cp "$build/libm9s/libm9s.exe" "$work/Zendrel/libm9s.exe"
mkdir -p "$work/mixed" "$work/out"

clip() { # path WxH seconds codec-options...
  local path="$1" size="$2" seconds="$3"
  shift 3
  ffmpeg -nostdin -loglevel error -y \
    -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
    "$@" "$path"
}
avi=(-c:v mpeg4 -q:v 3 -c:a mp2 -b:a 192k)
mp4=(-c:v libx264 -preset ultrafast -c:a aac -b:a 128k)
mkv=(-c:v mpeg4 -q:v 5 -c:a libmp3lame -b:a 128k)
mov=(-c:v mjpeg -q:v 5 -c:a pcm_s16le)
i=0
while read -r size seconds format; do
  i=$((i + 1))
  declare -n options="$format"
  clip "$work/mixed/$i-$size-${seconds}s.$format" "$size" "$seconds" "${options[@]}"
  unset -n options
done <<'LIST'
426x240 4 avi
1920x1080 12 mp4
1280x720 8 mkv
640x360 20 mov
1920x1080 6 avi
426x240 16 mp4
1280x720 4 mov
854x480 10 mkv
1920x1080 20 mkv
426x240 8 mov
1280x720 14 mp4
640x360 6 avi
LIST

bench="$build/bench/estimate/bench_estimate"
rounds="${ESTIMATE_BENCH_ROUNDS:-1}"
for jobs in 1 2; do
  "$bench" "$work/Zendrel" "$work/out" "mixed 240p to 1080p" "$jobs" "$rounds" $(ls -v "$work"/mixed/*)
done
