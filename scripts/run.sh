#!/usr/bin/env bash
# Installs what is missing, builds and starts framelift with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${FRAMELIFT_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAMELIFT_TESTS=OFF -DFRAMELIFT_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target framelift
exec "$build/src/app/framelift" "$@"
