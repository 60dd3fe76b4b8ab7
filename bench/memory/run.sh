#!/usr/bin/env bash
# Resident memory over 1,000 short jobs (JOBS to change it): what a job used
# is given back, so memory after 1,000 jobs stays near memory after 100.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
cmake --build "$build" --target bench_memory libm9s zendrel_data plug_exe >/dev/null
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QT_LOGGING_RULES="qt.qpa.*=false"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp -r "$build/Zendrel" "$work/Zendrel"
rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt"
cp "$build/libm9s/libm9s.exe" "$work/Zendrel/libm9s.exe"
printf '[setting]\r\ndisplayHelpDialog=0\r\nlogfile=0\r\n' >"$work/Zendrel/config.ini"
mkdir -p "$work/clips" "$work/out"
clips=()
for i in 0 1 2 3 4 5 6 7 8 9; do
  clip="$work/clips/tone $i.wav"
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=$((300 + 50 * i)):sample_rate=22050:duration=0.2" "$clip"
  clips+=("$clip")
done
"$build/bench/memory/bench_memory" "$work/Zendrel" "$work/out" "${JOBS:-1000}" "${clips[@]}"
