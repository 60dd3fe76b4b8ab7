#!/usr/bin/env bash
# How close `zendrel-cli convert --target-size` lands to the size asked for:
# 20 generated clips (a talking head, noise, animation, stills, fast motion;
# 240p to 1080p; 6 to 20 s; H.264, H.265, VP9 and SVT-AV1) each at two
# targets, a tight one and one three times larger. Each conversion's size is
# printed as a share of its target; the summary counts those within 95-100 %,
# those under 95 %, those over (goal: at least 19 of 20 within, none over)
# and those refused or failed. Nothing is padded: a still picture needs
# fewer bits than any rate it is given and stays under, so the still clips
# are counted apart, against "none over" only. The sound is pink noise, which
# like speech and music takes the rate it is given (a pure tone would leave
# AAC well under it, and the file under its target with it).
# Usage: run.sh BUILD_DIR   (TARGETSIZE_BENCH_CLIPS=N runs the first N clips)
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)"
cmake --build "$build" --target zendrel-cli libm9s zendrel_data plug_exe >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/Zendrel" "$work/Zendrel"
rm -f "$work/Zendrel/config.ini" "$work/Zendrel/logFile.txt" "$work/Zendrel/zendrel"
cp "$build/libm9s/libm9s.exe" "$work/Zendrel/libm9s.exe"
cli="$work/Zendrel/zendrel-cli"
mkdir -p "$work/in" "$work/out"

# name content width height seconds format
clips=(
  "head-240    head      426  240 20 mp4_h264_aac"
  "noise-240   noise     426  240 10 mp4_h264_aac"
  "anim-240    animation 426  240 15 webm_vp9_opus"
  "still-240   still     426  240 15 mp4_h264_aac"
  "fast-240    fast      426  240 10 mp4_h265_aac"
  "head-360    head      640  360 15 mp4_h265_aac"
  "noise-360   noise     640  360  6 mp4_h264_aac"
  "life-360    life      640  360 10 mkv_av1_opus"
  "still-360   still     640  360 10 webm_vp9_opus"
  "fast-360    fast      640  360  7 webm_vp9_opus"
  "head-480    head      854  480 10 mkv_av1_opus"
  "noise-480   noise     854  480  6 mp4_h264_aac"
  "anim-480    animation 854  480  6 mp4_h265_aac"
  "fast-480    fast      854  480  6 mp4_h264_aac"
  "head-720    head     1280  720  6 mp4_h264_aac"
  "anim-720    animation 1280 720  6 mp4_h264_aac"
  "still-720   still    1280  720  6 mp4_h264_aac"
  "fast-720    fast     1280  720  6 mp4_h264_aac"
  "head-1080   head     1920 1080  6 mp4_h264_aac"
  "fast-1080   fast     1920 1080  6 mp4_h264_aac"
)
count="${TARGETSIZE_BENCH_CLIPS:-${#clips[@]}}"

# The lavfi graph of a kind of picture at a size and length.
picture() { # content width height seconds
  local s="$2x$3" d="$4"
  case "$1" in
    # A still background and a face-sized patch that moves a little.
    head) echo "gradients=s=$s:r=25:d=$d:speed=0.002:c0=0x304050:c1=0x506070,drawbox=x='iw*0.4+iw*0.03*sin(t*1.7)':y='ih*0.25+ih*0.02*sin(t*2.3)':w=iw/5:h=ih/2:c=0xd0a080:t=fill,noise=alls=6:allf=t" ;;
    noise) echo "color=c=gray:s=$s:r=25:d=$d,noise=alls=60:allf=t+u" ;;
    animation) echo "testsrc2=s=$s:r=25:d=$d" ;;
    life) echo "life=s=$s:r=25:ratio=0.3:mold=10:death_color=#203040:life_color=#e0c040,trim=duration=$d" ;;
    still) echo "smptehdbars=s=$s:r=25:d=$d" ;;
    fast) echo "testsrc2=s=$s:r=25:d=$d,scroll=h=0.013:v=0.007,hue=H=t*3" ;;
  esac
}

# A target in bytes: the tight one about 0.04 bits a pixel and frame for
# the picture (0.02 for noise, which no rate makes look good) and 96 kbit/s
# for the sound.
tight_target() { # content width height seconds
  awk -v c="$1" -v w="$2" -v h="$3" -v s="$4" 'BEGIN {
    bpp = c == "noise" ? 0.02 : 0.04
    printf "%d", (w * h * 25 * bpp + 96000) * s / 8
  }'
}

printf '%-10s %-13s %9s %5s %11s %11s %7s  %s\n' clip format size secs target output share verdict
within=0; under=0; over=0; failed=0; total=0; clips_within=0; moving=0; stills=0; stills_over=0
for ((i = 0; i < count; i++)); do
  read -r name content width height seconds format <<<"${clips[$i]}"
  in="$work/in/$name.mkv"
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "$(picture "$content" "$width" "$height" "$seconds")" \
    -f lavfi -i "anoisesrc=c=pink:r=48000:a=0.1:seed=$i:d=$seconds" \
    -c:v libx264 -qp 0 -preset ultrafast -c:a flac -shortest "$in"
  tight="$(tight_target "$content" "$width" "$height" "$seconds")"
  both=1
  for target in "$tight" "$((tight * 3))"; do
    rm -rf "$work/out"/*
    verdict=""
    if "$cli" convert -f "$format" --set abitrate=96 --target-size "$target" -o "$work/out" "$in" \
      >"$work/said.txt" 2>&1; then
      out="$(ls "$work/out"/* 2>/dev/null | head -n 1)"
      bytes="$(stat -c %s "$out")"
      verdict="$(awk -v b="$bytes" -v t="$target" 'BEGIN {
        r = b / t; print (r > 1 ? "over" : r >= 0.95 ? "within" : "under") }')"
    else
      bytes=0
      verdict="failed: $(grep -m1 FAILED "$work/said.txt" | cut -c1-100)"
    fi
    total=$((total + 1))
    case "$verdict" in
      within) within=$((within + 1)) ;;
      under) under=$((under + 1)); both=0 ;;
      over) over=$((over + 1)); both=0; [[ "$content" == still ]] && stills_over=$((stills_over + 1)) ;;
      *) failed=$((failed + 1)); both=0 ;;
    esac
    printf '%-10s %-13s %9s %5s %11s %11s %6.1f%%  %s\n' "$name" "$format" "${width}x$height" "$seconds" \
      "$target" "$bytes" "$(awk -v b="$bytes" -v t="$target" 'BEGIN { printf "%.1f", 100 * b / t }')" "$verdict"
  done
  if [[ "$content" == still ]]; then
    stills=$((stills + 1))
  else
    moving=$((moving + 1))
    clips_within=$((clips_within + both))
  fi
done
echo "target size: $within of $total conversions within 95-100 % of the target, $under under, $over over, $failed failed"
echo "target size: $clips_within of $moving moving clips within 95-100 % at both targets (goal: all but one at most; none over)"
echo "target size: $stills still clips counted apart, against \"none over\" only (a still picture needs fewer bits" \
  "than it is given and nothing pads it): $stills_over of their $((stills * 2)) conversions over"
echo "machine load while it ran: $(cut -d' ' -f1-3 /proc/loadavg)"
