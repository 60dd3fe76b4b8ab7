#!/usr/bin/env bash
# zendrel-cli against FFmpeg alone and against HandBrakeCLI, in one run:
#  - 10 clips of 4 s converted by `zendrel-cli convert` / the same ffmpeg
#    commands in a shell loop (targets <= 1.02 wall, <= 1.05 CPU);
#  - 20 short clips with `-j 2` / the same ffmpeg commands run two at a time
#    by `xargs -P 2` (target <= 1.02), and `-j 2` / `-j 1` beside it;
#  - `zendrel-cli -j 2` / HandBrakeCLI one file after another, at the same
#    x264 settings (CRF 23, preset medium, AAC 128 kb/s stereo, no filters),
#    wall and CPU, on the 10 clips of 4 s and on one 60 s 720p clip.
#    HandBrakeCLI is Debian's handbrake-cli, installed here when missing
#    (HANDBRAKE_BENCH=0 leaves this part out).
# Each figure is the median over rounds (CLI_BENCH_ROUNDS, default 5;
# HANDBRAKE_BENCH_ROUNDS, default 1, for the last part) of ratios timed back
# to back within a round, with the lowest and highest round beside it; CPU
# time (children included) is printed beside.
# Beside them, the time no ffmpeg process runs over the 10 clips, for
# zendrel-cli and for the shell loop: what zendrel-cli adds, free of the
# encodes' own swings (strace, installed here when missing).
# Usage: run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
cmake --build "$build" --target zendrel-cli libm9s zendrel_data plug_exe >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rounds="${CLI_BENCH_ROUNDS:-5}"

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
make_clips "$work/ten" 10 4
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

# Each round times each pair in the order A B B A, and the pair's ratio in
# that round is (A1 + A2) / (B1 + B2): a machine whose speed drifts within
# the round (other builds, a host shared with others) weighs on both sides
# alike, and neither side always goes first. The figure is the median of
# the rounds' ratios.
ratios_ten=(); ratios_pool=(); ratios_j=(); cpu_ten=(); cpu_pool=()
pair() { # ratio-of-walls ratio-of-cpu for "WALL CPU" pairs a and b
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " "); printf "%.4f %.4f", x[1] / y[1], x[2] / y[2] }'
}
add() { # "WALL CPU" of two such pairs together
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " "); printf "%.4f %.4f", x[1] + y[1], x[2] + y[2] }'
}
for ((r = 0; r < rounds; r++)); do
  a="$(timed cli_run "$work/ten" 1)"; b="$(timed shell_loop "$work/ten")"
  b="$(add "$b" "$(timed shell_loop "$work/ten")")"; a="$(add "$a" "$(timed cli_run "$work/ten" 1)")"
  j2="$(timed cli_run "$work/twenty" 2)"; x="$(timed xargs_pool "$work/twenty")"
  x="$(add "$x" "$(timed xargs_pool "$work/twenty")")"; j2="$(add "$j2" "$(timed cli_run "$work/twenty" 2)")"
  j1="$(timed cli_run "$work/twenty" 1)"; j1="$(add "$j1" "$j1")"
  read -r w c <<<"$(pair "$a" "$b")"; ratios_ten+=("$w"); cpu_ten+=("$c")
  read -r w c <<<"$(pair "$j2" "$x")"; ratios_pool+=("$w"); cpu_pool+=("$c")
  read -r w c <<<"$(pair "$j2" "$j1")"; ratios_j+=("$w")
  echo "round $((r + 1)): cli/loop $(cut -d' ' -f1 <<<"$a")/$(cut -d' ' -f1 <<<"$b") s (${ratios_ten[-1]})," \
    "-j 2/xargs $(cut -d' ' -f1 <<<"$j2")/$(cut -d' ' -f1 <<<"$x") s (${ratios_pool[-1]}), -j 1 $(cut -d' ' -f1 <<<"$j1") s (both runs of a side summed)"
done

# The time no ffmpeg was running, over the 10 clips one at a time: each side
# runs three times more with its processes traced, and the time between
# the start and the end less the ffmpeg processes' lifetimes is what
# zendrel-cli (or the shell) adds. strace with a seccomp filter stops the
# processes only at execve and exit_group, so the runs are barely slowed,
# and the figure does not swing with how fast the encodes happened to run.
if ! command -v strace >/dev/null; then
  echo "installing strace for the time outside ffmpeg"
  apt-get install -y -qq strace >/dev/null
fi
outside() { # command...: "OUTSIDE_MS FFMPEG_MS" of one traced run
  strace --seccomp-bpf -f -qq -ttt -e trace=execve,exit_group -e signal=none -o "$work/trace" -- "$@" \
    </dev/null >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk 'NR == 1 { first = $2 } { last = $2 }
       $3 ~ /^execve\("[^"]*\/ffmpeg"/ && $0 ~ /= 0$/ { started[$1] = $2 }
       $3 ~ /^exit_group/ && ($1 in started) { encoding += $2 - started[$1]; delete started[$1] }
       END { printf "%.1f %.1f", (last - first - encoding) * 1000, encoding * 1000 }' "$work/trace"
}
export work
cli_outside=(); loop_outside=(); encode_ms=()
for ((r = 0; r < 3; r++)); do
  rm -rf "$work/out"
  read -r o e <<<"$(outside "$cli" convert -f mp4_h264_aac -o "$work/out" -j 1 "$work/ten")"; cli_outside+=("$o")
  rm -rf "$work/out" && mkdir -p "$work/out"
  read -r o e <<<"$(outside bash -c "$(declare -f shell_loop); shell_loop \"\$work/ten\"")"; loop_outside+=("$o"); encode_ms+=("$e")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "LOW-HIGH" of the rounds' ratios: how far one round strays, beside the
# median, so a figure near a target is read with its spread.
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.3f-%.3f", low, high }'; }


# The other converter, at the settings the mp4_h264_aac profile gives x264
# and AAC by default.
hb_lines=()
if [[ "${HANDBRAKE_BENCH:-1}" != 0 ]]; then
  if ! command -v HandBrakeCLI >/dev/null; then
    echo "installing handbrake-cli for the comparison"
    apt-get install -y -qq handbrake-cli >/dev/null
  fi
  ffmpeg -nostdin -loglevel error -y \
    -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=60" \
    -c:v mpeg4 -q:v 3 -c:a mp2 -b:a 192k "$work/long.avi"
  mkdir -p "$work/long" && mv "$work/long.avi" "$work/long/"
  handbrake_batch() { # folder
    rm -rf "$work/out" && mkdir -p "$work/out"
    for clip in "$1"/*.avi; do
      HandBrakeCLI -i "$clip" -o "$work/out/$(basename "$clip" .avi).mp4" -f av_mp4 \
        -e x264 -q 23 --encoder-preset medium -E av_aac -B 128 --mixdown stereo \
        --crop 0:0:0:0 --no-comb-detect --no-deinterlace --no-decomb --no-detelecine
      # It exits with 0 even on an option it does not know.
      [[ -s "$work/out/$(basename "$clip" .avi).mp4" ]] || return 1
    done
  }
  hb_short_wall=(); hb_short_cpu=(); hb_long_wall=(); hb_long_cpu=()
  for ((r = 0; r < ${HANDBRAKE_BENCH_ROUNDS:-1}; r++)); do
    a="$(timed cli_run "$work/ten" 2)"; b="$(timed handbrake_batch "$work/ten")"
    read -r w c <<<"$(pair "$a" "$b")"; hb_short_wall+=("$w"); hb_short_cpu+=("$c")
    a="$(timed cli_run "$work/long" 2)"; b="$(timed handbrake_batch "$work/long")"
    read -r w c <<<"$(pair "$a" "$b")"; hb_long_wall+=("$w"); hb_long_cpu+=("$c")
    echo "HandBrakeCLI round $((r + 1)): 60 s 720p, cli -j 2/HandBrakeCLI $(cut -d' ' -f1 <<<"$a")/$(cut -d' ' -f1 <<<"$b") s"
  done
  hb_lines+=("zendrel-cli -j 2 / HandBrakeCLI, 10 clips of 4 s 360p: wall $(median "${hb_short_wall[@]}"), cpu $(median "${hb_short_cpu[@]}")")
  hb_lines+=("zendrel-cli -j 2 / HandBrakeCLI, one 60 s 720p clip: wall $(median "${hb_long_wall[@]}"), cpu $(median "${hb_long_cpu[@]}")")
fi

awk -v c="$(median "${cli_outside[@]}")" -v l="$(median "${loop_outside[@]}")" -v e="$(median "${encode_ms[@]}")" 'BEGIN {
  printf "time with no ffmpeg running, 10 clips of 4 s one at a time (median of 3): zendrel-cli %.0f ms, shell loop %.0f ms;", c, l
  printf " zendrel-cli adds %.1f ms a file, %.2f %% of the encodes'"'"' %.0f ms\n", (c - l) / 10, 100 * (c - l) / e, e
}'
echo "zendrel-cli / ffmpeg shell loop, 10 clips of 4 s (targets <= 1.02 wall, <= 1.05 cpu):" \
  "wall $(median "${ratios_ten[@]}") (rounds $(spread "${ratios_ten[@]}")), cpu $(median "${cpu_ten[@]}")"
echo "zendrel-cli -j 2 / ffmpeg by xargs -P 2, 20 clips of 2 s (target <= 1.02): $(median "${ratios_pool[@]}")" \
  "(rounds $(spread "${ratios_pool[@]}")) [cpu ratio $(median "${cpu_pool[@]}")]; -j 2 / -j 1: $(median "${ratios_j[@]}")"
for line in "${hb_lines[@]}"; do echo "$line"; done
