#!/usr/bin/env bash
# Builds and runs the file viewer's search benchmark (content search through rg and the built-in
# engine, replace in files, name search) against rg, grep, sed and find, and prints each ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_fv_search >/dev/null
"$BUILD_DIR/bench/bench_fv_search" "$@"
