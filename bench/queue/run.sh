#!/usr/bin/env bash
# Long queues in the real main window (offscreen): walk times for folder
# trees of 10,000 and 20,000 supported files and their ratio; adding 100,000
# files by folder; opening with a saved queue of 100,000 rows; one message
# of paths on the single-instance socket. The window's longest busy stretch
# is printed beside each.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
cmake --build "$build" --target bench_queue libm9s zendrel_data plug_exe >/dev/null
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/Zendrel" "$work/Zendrel"
rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt"
printf '[setting]\r\ndisplayHelpDialog=0\r\n' >"$work/Zendrel/config.ini"
cp "$build/libm9s/libm9s.exe" "$work/Zendrel/libm9s.exe"
mkdir -p "$work/trees"
"$build/bench/queue/bench_queue" "$work/Zendrel" "$work/trees" walk
rm -f "$work/Zendrel/queue.json"
"$build/bench/queue/bench_queue" "$work/Zendrel" "$work/trees" open
