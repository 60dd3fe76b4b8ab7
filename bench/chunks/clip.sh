# Sourced by bench/chunks/run.sh and bench/resume/run.sh: the program they
# run and the clip they convert.

# Sets cli to zendrel-cli in BUILD_DIR, building it when it is missing.
bench_program() {
  cli="$1/Zendrel/zendrel-cli"
  [[ -x "$cli" ]] || cmake --build "$1" --target zendrel-cli libm9s plug_exe zendrel_data >/dev/null
}

# make_clip PATH SECONDS WIDTHxHEIGHT: moving, detailed pictures with grain
# at 25 fps (the encoders have real work, and chunk edges would show in the
# figures), a key frame every 4 s, and a stereo sine.
make_clip() {
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=$3:rate=25:duration=$2,noise=alls=12:allf=t" \
    -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=$2" -ac 2 \
    -c:v libx264 -preset ultrafast -crf 14 -g 100 -c:a aac -b:a 192k "$1"
}
