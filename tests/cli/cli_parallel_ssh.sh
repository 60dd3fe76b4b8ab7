#!/usr/bin/env bash
# Machines that share a folder, one file a job: the README's GNU parallel
# line run over two ssh logins to a real sshd on loopback and one job slot
# here. Names with a blank and a quote must reach each remote shell whole;
# every clip must come out as H.264/AAC, converted on each of the three.
# Usage: cli_parallel_ssh.sh PROGRAM_DIR LIBM9S (exit 77: sshd cannot run here)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/sshd_loopback.sh"
ssh_test_begin "${1:?usage: cli_parallel_ssh.sh PROGRAM_DIR LIBM9S}" "${2:?usage: cli_parallel_ssh.sh PROGRAM_DIR LIBM9S}"

mkdir "$work/shared"
for i in 1 2 3; do
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" \
    -f lavfi -i "sine=frequency=$((300 * i)):duration=1" -c:v mpeg4 -c:a mp2 "$work/shared/clip $i's.avi"
done

cd "$work/shared"
parallel --will-cite --ssh "$SSHD_LOOPBACK_SSH" --sshlogin 1/zendrel-a,1/zendrel-b,1/: --workdir "$PWD" \
  --joblog "$work/jobs.log" \
  "$cli" convert -f mp4_h264_aac --set size=160x120 --if-exists skip {} ::: *.avi \
  >"$work/run.log" 2>&1 || fail "a job failed: $(cat "$work/jobs.log" "$work/run.log"; tail -5 "$SSHD_LOOPBACK_LOG")"

hosts="$(awk 'NR > 1 { print $2 }' "$work/jobs.log" | sort -u | tr '\n' ' ')"
[[ "$hosts" == ": zendrel-a zendrel-b " ]] || fail "expected jobs on each login and here: $(cat "$work/jobs.log")"
for i in 1 2 3; do
  out="clip $i's.mp4"
  streams="$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$out" | tr '\n' ' ')" ||
    fail "no output for clip $i: $(ls)"
  [[ "$streams" == "h264 aac " ]] || fail "$out holds: $streams"
done
echo "PASS: 3 clips over two ssh logins and a slot here"
