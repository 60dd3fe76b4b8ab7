#!/usr/bin/env bash
# The queue estimate against real runs through the engine's Runner and the
# encoder: its error in time remaining at 25, 50 and 75 % of the run's wall
# time, for (a) a queue of equal clips (half-way target within 10 %) and (b)
# a mixed queue of 240p, 720p and 1080p clips in no particular order
# (half-way target within 25 %). Each queue runs ESTIMATE_BENCH_ROUNDS times
# (default 3) with a fresh estimate; the median error is the figure.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
cmake --build "$build" --target bench_estimate libm9s zendrel_data plug_exe >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp -r "$build/Zendrel" "$work/Zendrel"
rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt" "$work/Zendrel/zendrel"
cp "$build/libm9s/libm9s.exe" "$work/Zendrel/libm9s.exe"
mkdir -p "$work/equal" "$work/mixed" "$work/out"

clip() { # path WxH seconds
  ffmpeg -nostdin -loglevel error -y \
    -f lavfi -i "testsrc2=size=$2:rate=25:duration=$3" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$3" \
    -c:v mpeg4 -q:v 3 -c:a mp2 -b:a 192k "$1"
}
for i in 1 2 3 4 5 6 7 8; do clip "$work/equal/$i.avi" 640x360 10; done
i=0
for size in 426x240 1920x1080 1280x720 426x240 1280x720 1920x1080 1280x720 426x240 1920x1080; do
  i=$((i + 1))
  clip "$work/mixed/$i-$size.avi" "$size" 4
done

bench="$build/bench/estimate/bench_estimate"
rounds="${ESTIMATE_BENCH_ROUNDS:-3}"
"$bench" "$work/Zendrel" "$work/out" "equal clips (360p)" 10 "$rounds" "$work"/equal/*.avi
"$bench" "$work/Zendrel" "$work/out" "mixed 240p/720p/1080p" 25 "$rounds" $(ls -v "$work"/mixed/*.avi)
