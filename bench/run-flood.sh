#!/usr/bin/env bash
# Builds and runs the flood benchmark; prints each flood's outcome and peak RSS.
#   bench/run-flood.sh [seconds per flood, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_flood >/dev/null
"$BUILD_DIR/bench/bench_flood" "$@"
