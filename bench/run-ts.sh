#!/usr/bin/env bash
# Builds and runs the TypeScript declaration lookup benchmark against open + read of the answered
# files, and prints each ratio and the answers' sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_ts >/dev/null
"$BUILD_DIR/bench/bench_ts" "$@"
