#!/usr/bin/env bash
# Builds and runs the file viewer's file-system benchmark (listing, import, deletion, watching)
# against ls, cp, rm and inotifywait, and prints each ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_fv_fs >/dev/null
"$BUILD_DIR/bench/bench_fv_fs" "$@"
