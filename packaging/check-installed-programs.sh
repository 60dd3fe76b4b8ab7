#!/usr/bin/env bash
# Runs installed Zendrel programs the way a user would, from a folder of
# their own with HOME in a scratch folder, and checks that they find their
# data and encoder where they are installed and keep the user's files in
# the user's XDG folders:
# - zendrel-cli (when installed) lists the formats and converts a clip to
#   MP4, ffprobe finding H.264 and AAC in the result, with no encoder
#   extracted to ~/.cache/zendrel/;
# - the window starts on the offscreen platform, reads its splash, language,
#   skin and profiles from <bin>/../share/zendrel/ (seen with strace where
#   it may trace) and, at its first paint, stores its settings in
#   ~/.config/zendrel/config.ini.
# Both the install tree check and the package check use it.
#
#   packaging/check-installed-programs.sh <bin folder> <scratch folder>
set -euo pipefail
bin=$1
scratch=$2
window_pid=
# The window runs in a process group of its own (setsid), so that stopping
# it stops strace and the window together.
stop_window() {
  if [[ -n $window_pid ]]; then
    kill -- "-$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    window_pid=
  fi
}
trap stop_window EXIT
fail() { echo "installed programs: $*" >&2; exit 1; }

export HOME=$scratch/home
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_DATA_HOME
mkdir -p "$HOME" "$scratch/elsewhere" "$scratch/clips"
cd "$scratch/elsewhere"

if [[ -x $bin/zendrel-cli ]]; then
  "$bin/zendrel-cli" formats > "$scratch/formats.txt" || fail "zendrel-cli formats failed"
  grep -q '^mp4_h264_aac[[:space:]]' "$scratch/formats.txt" || fail "zendrel-cli formats lists no mp4_h264_aac"
  ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=160x120:rate=25:duration=1 \
    -f lavfi -i sine=duration=1 -c:v mpeg4 -c:a mp2 "$scratch/clips/clip.avi"
  "$bin/zendrel-cli" convert -f mp4_h264_aac -o "$scratch/out" "$scratch/clips/clip.avi" \
    > "$scratch/convert.log" 2>&1 || { cat "$scratch/convert.log"; fail "zendrel-cli convert failed"; }
  streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$scratch/out/clip.mp4" | sort | tr '\n' ' ')
  [[ $streams == "aac h264 " ]] || fail "the converted clip holds: $streams"
  [[ ! -e $HOME/.cache/zendrel/libm9s.exe ]] || fail "the encoder was extracted although one is installed"
else
  echo "installed programs: $bin/zendrel-cli is not there; the formats and the conversion are left out"
fi

# Under strace when it may trace (it needs ptrace), to see the window read
# its data from the installed share/zendrel/.
tracer=()
if command -v strace > /dev/null && strace -qq -e trace=none true 2> /dev/null; then
  tracer=(strace -f -qq -e trace=open,openat -e status=successful -o "$scratch/window.trace")
else
  echo "installed programs: strace cannot run here; which data the window reads is not checked"
fi
QT_QPA_PLATFORM=offscreen setsid "${tracer[@]}" "$bin/zendrel" > "$scratch/window.log" 2>&1 &
window_pid=$!
# The first paint, after the splash (about two seconds), reads the language
# and the skin and then stores the output folder. A slow machine gets twenty.
config=$HOME/.config/zendrel/config.ini
for _ in $(seq 100); do
  [[ -s $config ]] && break
  kill -0 "$window_pid" 2>/dev/null || { cat "$scratch/window.log"; fail "the window ended at start"; }
  sleep 0.2
done
[[ -s $config ]] || { cat "$scratch/window.log"; fail "the window wrote no $config"; }
kill -0 "$window_pid" 2>/dev/null || { cat "$scratch/window.log"; fail "the window ended at start"; }
if ((${#tracer[@]})); then
  data=$(cd "$bin/../share/zendrel" && pwd -P)
  for read in "splash-en.bmp" "language/en.ini" "skins/[^/\"]*\.ssk" "profile/[^/\"]*\.pf"; do
    grep -q "\"$data/$read\"" "$scratch/window.trace" || fail "the window did not read $data/$read"
  done
fi
stop_window
echo "installed programs: they run from $bin and keep the user's files in $HOME"
