#!/usr/bin/env bash
# One long 1080p clip converted whole and in chunks, with libx265
# (mp4_h265_aac) and SVT-AV1 (mkv_av1_opus) at each format's own quality:
#  - wall and CPU time of the single piece and of the chunked run, its
#    chunks two at a time (GNU parallel -j 2 over the printed commands);
#  - the chunked file's size against the single piece's (goal: within 3 %);
#  - SSIM and PSNR of both against the source;
#  - the work that cannot be spread (planning, the sound, the join) as a
#    share of the single piece's time, and the speed-up N machines would
#    give with it (Amdahl: single / (serial + (single - serial) / N)).
# The clip is 10 minutes in 60 s chunks; --short makes it 1 minute in 10 s
# chunks. --speed faster|smaller converts both at that encoder speed (the
# 10-minute clip at the default speed takes hours on two cores). Figures
# depend on what else the machine runs: the load is printed.
# Usage: run.sh BUILD_DIR [--short] [--speed SPEED]
set -euo pipefail
usage="usage: run.sh BUILD_DIR [--short] [--speed faster|balanced|smaller]"
build="${1:?$usage}"
shift
seconds=600 chunk=60 speed=balanced
while (($#)); do
  case "$1" in
    --short) seconds=60 chunk=10 ;;
    --speed) speed="${2:?$usage}"; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
settings=(--set "speed=$speed")
source "$(dirname "${BASH_SOURCE[0]}")/clip.sh"
bench_program "$build"
command -v parallel >/dev/null || { echo "GNU parallel is missing (scripts/packages.txt installs it)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "clip: ${seconds} s of 1920x1080 at 25 fps, chunks of ${chunk} s, speed $speed; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
make_clip "$work/source.mp4" "$seconds" 1920x1080

# "WALL CPU" seconds of a command, children included.
timed() {
  local TIMEFORMAT="%R %U %S" r
  r=$( { time "$@" >/dev/null 2>"$work/last.err"; } 2>&1 ) || { cat "$work/last.err" >&2; return 1; }
  awk '{ printf "%.2f %.2f", $1, $2 + $3 }' <<<"$r"
}
# "SSIM PSNR" of a file's picture against the source's.
quality() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$work/source.mp4" \
    -lavfi "[0:v]split[a][b];[1:v]split[c][d];[a][c]ssim;[b][d]psnr" -f null - 2>&1 |
    awk '/SSIM .*All:/ { for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { sub("All:", "", $i); s = $i } }
         /PSNR .*average:/ { for (i = 1; i <= NF; i++) if ($i ~ /^average:/) { sub("average:", "", $i); p = $i } }
         END { printf "%.4f %.2f", s, p }'
}

for format in mp4_h265_aac mkv_av1_opus; do
  ext="${format%%_*}"
  mkdir -p "$work/$format/single" "$work/$format/chunked"
  single="$(timed "$cli" convert -f "$format" "${settings[@]}" -o "$work/$format/single" "$work/source.mp4")"

  plan="$(timed "$cli" chunks plan -f "$format" "${settings[@]}" --chunk-length "$chunk" -o "$work/$format/chunked" "$work/source.mp4")"
  "$cli" chunks plan -f "$format" "${settings[@]}" --chunk-length "$chunk" -o "$work/$format/chunked" "$work/source.mp4" \
    >"$work/pieces.txt" 2>"$work/plan.log"
  dir="$(sed -n 's/^work folder: //p' "$work/plan.log")"
  sound="$(timed "$cli" chunks encode "$dir" audio)"
  grep -v ' audio$' "$work/pieces.txt" >"$work/chunks.txt"
  chunks="$(timed parallel --will-cite -j 2 --halt now,fail=1 <"$work/chunks.txt")"
  join="$(timed "$cli" chunks join "$dir")"

  a="$work/$format/single/source.$ext" b="$work/$format/chunked/source.$ext"
  read -r qa_ssim qa_psnr <<<"$(quality "$a")"
  read -r qb_ssim qb_psnr <<<"$(quality "$b")"
  awk -v f="$format" -v n="$(wc -l <"$work/chunks.txt")" -v single="$single" -v plan="$plan" -v sound="$sound" \
      -v chunks="$chunks" -v join="$join" -v sa="$(stat -c %s "$a")" -v sb="$(stat -c %s "$b")" \
      -v qa="$qa_ssim $qa_psnr" -v qb="$qb_ssim $qb_psnr" 'BEGIN {
    split(single, s, " "); split(plan, p, " "); split(sound, a, " "); split(chunks, c, " "); split(join, j, " ")
    split(qa, x, " "); split(qb, y, " ")
    serial = p[1] + a[1] + j[1]; wall = serial + c[1]; cpu = p[2] + a[2] + c[2] + j[2]
    printf "%s, %d chunks\n", f, n
    printf "  single piece:      wall %8.1f s  cpu %8.1f s  %10d bytes  SSIM %s  PSNR %s dB\n", s[1], s[2], sa, x[1], x[2]
    printf "  chunked, -j 2:     wall %8.1f s  cpu %8.1f s  %10d bytes  SSIM %s  PSNR %s dB\n", wall, cpu, sb, y[1], y[2]
    printf "    plan %.1f s, sound %.1f s, chunks %.1f s (cpu %.1f s), join %.1f s\n", p[1], a[1], c[1], c[2], j[1]
    printf "  size chunked / single: %.4f (goal within 3 %%)\n", sb / sa
    printf "  speed-up on this machine: %.2f\n", s[1] / wall
    printf "  work that cannot be spread (plan, sound, join): %.1f s = %.2f %% of the single piece\n", serial, 100 * serial / s[1]
    # The rest of the single piece spreads over N machines.
    printf "  Amdahl, speed-up on N machines like this one:"
    split("1 2 4 8 16 32", ns, " ")
    for (i = 1; i <= 6; i++) printf "  N=%d: %.1fx", ns[i], s[1] / (serial + (s[1] - serial) / ns[i])
    printf "\n"
  }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
