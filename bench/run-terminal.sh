#!/usr/bin/env bash
# The terminal panel's benchmark in the real program under Xvfb with openbox (see
# terminal_bench.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target velmaro
xvfb-run -a -s "-screen 0 1920x1080x24" tests/desktop/run-under-wm.sh \
  node bench/terminal_bench.mjs "$BUILD_DIR/velmaro"
