#!/usr/bin/env bash
# Adding 1000 files to the shown main window (offscreen): the time the adding
# takes, the longest gap between event-loop turns while the files are probed
# in the background (beside an idle loop's), the most probes at once, and the
# time until every row is probed.
# Usage: run.sh BUILD_DIR [FILES]
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR [FILES]}" && pwd)"
files="${2:-1000}"
cmake --build "$build" --target bench_probe1000 zendrel_data plug_exe >/dev/null
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/Zendrel" "$work/Zendrel"
rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt" "$work/Zendrel/queue.json"
printf '[setting]\r\ndisplayHelpDialog=0\r\n' >"$work/Zendrel/config.ini"

mkdir "$work/files"
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:duration=2" \
  -c:v mpeg4 -c:a aac -shortest "$work/clip.mp4"
# Copies, not links: each probe reads a file of its own.
for ((i = 0; i < files; i++)); do
  cp "$work/clip.mp4" "$work/files/clip-$i.mp4"
done
"$build/bench/probe1000/bench_probe1000" "$work/Zendrel" "$work/files"
