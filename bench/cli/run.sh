#!/usr/bin/env bash
# zendrel-cli against FFmpeg alone, in one run:
#  - 10 clips converted by `zendrel-cli convert` / the same ffmpeg commands
#    in a shell loop (target <= 1.03);
#  - 20 short clips with `-j 2` / the same ffmpeg commands run two at a time
#    by `xargs -P 2` (target <= 1.03), and `-j 2` / `-j 1` beside it.
# Each figure is the best of several rounds (CLI_BENCH_ROUNDS, default 3):
# the round least disturbed by other work on the machine.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
cmake --build "$build" --target zendrel-cli libm9s zendrel_data plug_exe >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rounds="${CLI_BENCH_ROUNDS:-3}"

cp -r "$build/Zendrel" "$work/Zendrel"
rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt" "$work/Zendrel/zendrel"
cp "$build/libm9s/libm9s.exe" "$work/Zendrel/libm9s.exe"
cli="$work/Zendrel/zendrel-cli"

make_clips() { # folder count seconds
  mkdir -p "$1"
  for ((i = 1; i <= $2; i++)); do
    ffmpeg -nostdin -loglevel error -y \
      -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$3" \
      -f lavfi -i "sine=frequency=$((100 * i)):sample_rate=44100:duration=$3" \
      -c:v mpeg4 -q:v 3 -c:a mp2 -b:a 192k "$1/clip$i.avi"
  done
}
make_clips "$work/ten" 10 6
make_clips "$work/twenty" 20 2

# What libm9s.exe runs for mp4_h264_aac at its defaults, for one clip.
ffmpeg_job() { # input output
  ffmpeg -nostdin -loglevel info -y -ss 00:00:00 -i "file:$1" -c:v libx264 -b:a 128k -ac 2 -c:a aac \
    -f mp4 "file:$2" </dev/null >/dev/null 2>&1
}
export -f ffmpeg_job

# "WALL CPU" seconds of a command (CPU: user + system, children included),
# its output thrown away.
timed() {
  local TIMEFORMAT="%R %U %S" r
  r=$( { time "$@" </dev/null >/dev/null 2>&1; } 2>&1 ) || { echo "failed: $*" >&2; exit 1; }
  awk '{ printf "%.4f %.4f", $1, $2 + $3 }' <<<"$r"
}
# The smaller wall and the smaller CPU time of two "WALL CPU" pairs.
least() { awk -v a="$1" -v b="$2" 'BEGIN {
  if (b == "") { print a; exit }
  split(a, x, " "); split(b, y, " ")
  printf "%s %s", (x[1] < y[1] ? x[1] : y[1]), (x[2] < y[2] ? x[2] : y[2]) }'; }

cli_run() { # folder jobs
  rm -rf "$work/out"
  "$cli" convert -f mp4_h264_aac -o "$work/out" -j "$2" "$1"
}
shell_loop() { # folder
  rm -rf "$work/out" && mkdir -p "$work/out"
  for clip in "$1"/*.avi; do
    name="$(basename "$clip" .avi)"
    ffmpeg_job "$clip" "$work/out/$name.mp4"
  done
}
xargs_pool() { # folder
  rm -rf "$work/out" && mkdir -p "$work/out"
  printf '%s\n' "$1"/*.avi | xargs -P 2 -I{} bash -c 'ffmpeg_job "$1" "$2/$(basename "$1" .avi).mp4"' _ {} "$work/out"
}

cli10=""; loop10=""; j2=""; pool=""; j1=""
for ((r = 0; r < rounds; r++)); do
  cli10="$(least "$(timed cli_run "$work/ten" 1)" "$cli10")"
  loop10="$(least "$(timed shell_loop "$work/ten")" "$loop10")"
  j2="$(least "$(timed cli_run "$work/twenty" 2)" "$j2")"
  pool="$(least "$(timed xargs_pool "$work/twenty")" "$pool")"
  j1="$(least "$(timed cli_run "$work/twenty" 1)" "$j1")"
done

# "label: A/B [wall A s / B s; cpu ratio]" for two "WALL CPU" pairs.
report() {
  awk -v label="$1" -v a="$2" -v b="$3" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    printf "%s: %.3f  [wall %.2f s / %.2f s; cpu ratio %.3f]\n", label, x[1] / y[1], x[1], y[1], x[2] / y[2]
  }'
}
report "zendrel-cli / ffmpeg shell loop, 10 clips of 6 s (target <= 1.03)" "$cli10" "$loop10"
report "zendrel-cli -j 2 / ffmpeg by xargs -P 2, 20 clips of 2 s (target <= 1.03)" "$j2" "$pool"
report "zendrel-cli -j 2 / -j 1, the same 20 clips" "$j2" "$j1"
