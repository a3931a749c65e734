#!/usr/bin/env bash
# Installs what is missing, builds and starts framelift with the given
# arguments; with none, it opens a sample video made here the first time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${FRAMELIFT_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAMELIFT_TESTS=OFF -DFRAMELIFT_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target framelift
if [ "$#" -eq 0 ]; then
  sample="${XDG_CACHE_HOME:-$HOME/.cache}/framelift/sample.mkv"
  if [ ! -s "$sample" ]; then
    mkdir -p "$(dirname "$sample")"
    # Ten seconds of a test picture with its frame counter, and a tone.
    ffmpeg -v error -y -f lavfi -i "testsrc=size=640x480:rate=25:duration=10" \
      -f lavfi -i "sine=frequency=440:duration=10" -c:v libx264 -pix_fmt yuv420p -c:a aac \
      -metadata title="Framelift sample" "$sample.part.mkv"
    mv "$sample.part.mkv" "$sample"
  fi
  set -- "$sample"
fi
exec "$build/src/app/framelift" "$@"
