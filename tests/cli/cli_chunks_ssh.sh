#!/usr/bin/env bash
# One file's chunks spread over machines that share its folder: the README's
# plan, GNU parallel --sshlogin over two ssh logins to a real sshd on
# loopback and a slot here, then the join. A name with a blank and a quote
# must reach each remote shell whole; the joined file must hold every frame
# of the input with its sound, and the work folder must be gone.
# Usage: cli_chunks_ssh.sh PROGRAM_DIR LIBM9S (exit 77: sshd cannot run here)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/sshd_loopback.sh"
ssh_test_begin "${1:?usage: cli_chunks_ssh.sh PROGRAM_DIR LIBM9S}" "${2:?usage: cli_chunks_ssh.sh PROGRAM_DIR LIBM9S}"

mkdir "$work/shared"
cd "$work/shared"
film="my film's cut.mp4"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=160x120:rate=25:duration=25" \
  -f lavfi -i "sine=frequency=440:duration=25" -c:v libx264 -g 50 -c:a aac "$film"

"$cli" chunks plan -f mp4_h264_aac --chunk-length 8 -o out "$film" >chunks.txt 2>plan.log ||
  fail "plan: $(cat plan.log)"
chunkdir="$(sed -n 's/^work folder: //p' plan.log)"
[[ -d "$chunkdir" ]] || fail "no work folder named: $(cat plan.log)"
(($(wc -l <chunks.txt) == 4)) || fail "expected three chunks and the sound: $(cat chunks.txt)"

parallel --will-cite --ssh "$SSHD_LOOPBACK_SSH" --sshlogin 1/zendrel-a,1/zendrel-b,1/: \
  --joblog "$work/jobs.log" <chunks.txt >run.log 2>&1 ||
  fail "a piece failed: $(cat "$work/jobs.log" run.log; tail -5 "$SSHD_LOOPBACK_LOG")"
hosts="$(awk 'NR > 1 { print $2 }' "$work/jobs.log" | sort -u | tr '\n' ' ')"
[[ "$hosts" == ": zendrel-a zendrel-b " ]] || fail "expected pieces on each login and here: $(cat "$work/jobs.log")"

output="$("$cli" chunks join "$chunkdir" 2>join.log)" || fail "join: $(cat join.log)"
[[ "$output" == "$PWD/out/my film's cut.mp4" ]] || fail "the join names $output"
frames() { ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
[[ "$(frames "$output")" == "$(frames "$film")" ]] || fail "$(frames "$output") frames instead of $(frames "$film")"
streams="$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$output" | tr '\n' ' ')"
[[ "$streams" == "h264 aac " ]] || fail "$output holds: $streams"
[[ ! -e "$chunkdir" ]] || fail "the work folder is still there: $(ls -a "$chunkdir")"
echo "PASS: the chunks of one file over two ssh logins and a slot here, joined"
