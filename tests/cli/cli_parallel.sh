#!/usr/bin/env bash
# GNU parallel spreads a folder of real clips over two job slots, each job a
# `zendrel-cli convert --if-exists skip` of one file. Every clip must come
# out as a real H.264/AAC file, and a second run must convert nothing.
# Usage: cli_parallel.sh PROGRAM_DIR LIBM9S
set -euo pipefail
program="${1:?usage: cli_parallel.sh PROGRAM_DIR LIBM9S}"
encoder="${2:?usage: cli_parallel.sh PROGRAM_DIR LIBM9S}"
command -v parallel >/dev/null || { echo "GNU parallel is missing (scripts/packages.txt installs it)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$program" "$work/Zendrel"
rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt" "$work/Zendrel/zendrel"
cp "$encoder" "$work/Zendrel/libm9s.exe"
cli="$work/Zendrel/zendrel-cli"

# Names with a blank and a quote: the arguments must reach the program whole.
mkdir "$work/clips"
names=()
for i in 1 2 3 4 5; do
  name="clip $i's.avi"
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" \
    -f lavfi -i "sine=frequency=$((300 * i)):duration=1" -c:v mpeg4 -c:a mp2 "$work/clips/$name"
  names+=("$name")
done

run() {
  parallel --will-cite -j 2 --joblog "$work/jobs$1.log" \
    "$cli" convert -f mp4_h264_aac --set size=160x120 --if-exists skip --json {} \
    ::: "$work"/clips/*.avi >"$work/events$1.json"
}
count() { grep -c "\"state\":\"$2\"" "$work/events$1.json" || true; }
fail() { echo "FAIL: $*"; exit 1; }

run 1
[[ "$(count 1 done)" == 5 ]] || fail "first run converted $(count 1 done) of 5"
# Every job exited 0 (column 7 of the job log).
[[ "$(awk 'NR > 1 && $7 != 0' "$work/jobs1.log" | wc -l)" == 0 ]] || fail "a job failed: $(cat "$work/jobs1.log")"
for name in "${names[@]}"; do
  out="$work/clips/${name%.avi}.mp4"
  [[ -f "$out" ]] || fail "no output for $name"
  streams="$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$out" | tr '\n' ' ')"
  [[ "$streams" == "h264 aac " ]] || fail "$out has streams: $streams"
done
stamps1="$(stat -c '%n %Y %s' "$work"/clips/*.mp4)"

run 2
[[ "$(count 2 done)" == 0 ]] || fail "second run converted $(count 2 done) files"
[[ "$(count 2 skipped)" == 5 ]] || fail "second run skipped $(count 2 skipped) of 5"
[[ "$(stat -c '%n %Y %s' "$work"/clips/*.mp4)" == "$stamps1" ]] || fail "second run changed outputs"
[[ "$(ls "$work/clips" | wc -l)" == 10 ]] || fail "unexpected files: $(ls "$work/clips")"
echo "PASS: 5 clips over 2 job slots, second run converted nothing"
