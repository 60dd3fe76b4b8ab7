#!/usr/bin/env bash
# zendrel-cli's resident memory over a queue of 2,000 short files (FILES to
# change it): read from /proc as the jobs end, at 100, 500, 1,000 and the
# last that could be read; what a finished job leaves behind must not add up, so the figure
# after the last stays near the one after 100 (target: flat).
# Usage: run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
files="${FILES:-2000}"
cmake --build "$build" --target zendrel-cli libm9s zendrel_data plug_exe >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/Zendrel" "$work/Zendrel"
rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt" "$work/Zendrel/zendrel"
cp "$build/libm9s/libm9s.exe" "$work/Zendrel/libm9s.exe"
printf '[setting]\r\nlogfile=0\r\n' >"$work/Zendrel/config.ini"

mkdir -p "$work/in" "$work/out"
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=0.2" "$work/tone.wav"
# Copies, not links: each job reads a file of its own.
for ((i = 1; i <= files; i++)); do cp "$work/tone.wav" "$work/in/tone$i.wav"; done

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
start=$(date +%s.%N)
exec {events}< <(exec "$work/Zendrel/zendrel-cli" convert -f mp3 -o "$work/out" -j 2 --json "$work/in" 2>/dev/null)
pid=$!
ended=0
report=()
last=""
while IFS= read -r line <&"$events"; do
  case "$line" in
    *'"event":"job-ended"'*) ended=$((ended + 1)) ;;
    *) continue ;;
  esac
  # The process may be gone after the last end: the latest reading counts.
  kb=$(rss_kb "$pid")
  [[ "$kb" -gt 0 ]] || continue
  last="$ended files: $(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }') MB"
  if ((ended == 100 || ended == 500 || ended == 1000)); then report+=("$last"); fi
done
report+=("$last")
wait "$pid" || true
elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')
converted=$(find "$work/out" -name '*.mp3' | wc -l)
echo "zendrel-cli -j 2 over $files files ($converted converted in $elapsed s), resident memory after" \
  "$(IFS=';'; echo "${report[*]}" | sed 's/;/, /g')"
