#!/usr/bin/env bash
# The update installer's download against curl -o of the same loopback URL: time and peak memory.
#   bench/run-update.sh [MiB, default 256] [rounds, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target velmaro-call >/dev/null
python3 bench/update_download_bench.py "$BUILD_DIR/velmaro-call" "$@"
