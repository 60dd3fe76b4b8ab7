#!/usr/bin/env bash
# A conversion in chunks killed (SIGKILL) at about 80 % and started again
# with the same command: the time the second run takes to finish against
# the time of the whole conversion uninterrupted. The finished chunks are
# reused, so the second run costs about the rest of the work plus the join,
# not the whole again.
# The clip is 4 minutes of 1280x720 (libx265, mp4_h265_aac) in 30 s chunks;
# --short makes it 1 minute in 10 s chunks. The load is printed.
# Usage: run.sh BUILD_DIR [--short]
set -euo pipefail
build="${1:?usage: run.sh BUILD_DIR [--short]}"
seconds=240 chunk=30
[[ "${2:-}" == "--short" ]] && seconds=60 chunk=10
source "$(dirname "${BASH_SOURCE[0]}")/../chunks/clip.sh"
bench_program "$build"
work="$(mktemp -d)"
pid=""
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT

echo "clip: ${seconds} s of 1280x720 at 25 fps, chunks of ${chunk} s, -j 2; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
make_clip "$work/source.mp4" "$seconds" 1280x720
convert=(convert --chunks --chunk-length "$chunk" -j 2 -f mp4_h265_aac)

now() { date +%s.%N; }
mkdir "$work/whole" "$work/resumed"
t0="$(now)"
"$cli" "${convert[@]}" -o "$work/whole" "$work/source.mp4" >/dev/null 2>&1
whole="$(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')"

# Killed once its progress reaches 80 %.
t0="$(now)"
coproc RUN { exec "$cli" "${convert[@]}" --json -o "$work/resumed" "$work/source.mp4" 2>/dev/null; }
pid="$RUN_PID"
percent=0
while read -r line <&"${RUN[0]}"; do
  if [[ "$line" == *'"event":"progress"'* ]]; then
    percent="$(sed -n 's/.*"percent":\([0-9]*\).*/\1/p' <<<"$line")"
    ((percent >= 80)) && break
  fi
done
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
killed="$(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')"
dir="$(ls -d "$work/resumed"/.*.zendrel-chunks)"
kept="$(find "$dir" -name 'chunk-*.mkv' | wc -l)"

t0="$(now)"
"$cli" "${convert[@]}" -o "$work/resumed" "$work/source.mp4" >/dev/null 2>"$work/again.log" ||
  { cat "$work/again.log"; exit 1; }
again="$(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')"
grep 'earlier run' "$work/again.log" | sed 's/^/  /'

awk -v whole="$whole" -v killed="$killed" -v again="$again" -v kept="$kept" -v percent="$percent" 'BEGIN {
  printf "whole conversion, uninterrupted:            %7.1f s\n", whole
  printf "killed at %d %% after:                       %7.1f s (%d chunks finished)\n", percent, killed, kept
  printf "started again, time to finish:              %7.1f s = %.1f %% of the whole\n", again, 100 * again / whole
  printf "killed run + second run:                    %7.1f s = %.1f %% of the whole\n", killed + again, 100 * (killed + again) / whole
}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
