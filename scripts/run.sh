#!/usr/bin/env bash
# Installs what is missing, builds and starts framelift with the given
# arguments; with none (and no video reopened), it opens a sample DV
# recording made here the first time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${FRAMELIFT_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAMELIFT_TESTS=OFF -DFRAMELIFT_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target framelift
# The sample the program opens when it starts with nothing to open: a DV
# recording whose date and time code run with the picture, with sound.
sample="${XDG_CACHE_HOME:-$HOME/.cache}/framelift/sample.dv"
if [ ! -s "$sample" ]; then
  mkdir -p "$(dirname "$sample")"
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25:duration=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" -target pal-dv \
    -timecode 10:00:00:00 -metadata creation_time="2019-07-14T15:30:00" -f dv "$sample.part"
  mv "$sample.part" "$sample"
fi
export FRAMELIFT_SAMPLE="$sample"
exec "$build/src/app/framelift" "$@"
