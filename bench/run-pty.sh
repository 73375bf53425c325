#!/usr/bin/env bash
# Builds and runs the terminal benchmark: throughput, CPU time, memory with a slow page and echo
# latency of a session, each against the raw pty in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_pty >/dev/null
"$BUILD_DIR/bench/bench_pty" "$@"
