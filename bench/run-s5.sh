#!/usr/bin/env bash
# Frame gaps of an animating page while a long synchronous command runs, against none, under
# Xvfb with openbox. VELMARO=<path> measures another build of the program instead.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
if [[ -z "${VELMARO:-}" ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
  cmake --build "$BUILD_DIR" --target velmaro
  VELMARO="$BUILD_DIR/velmaro"
fi
xvfb-run -a -s "-screen 0 1920x1080x24" tests/desktop/run-under-wm.sh \
  node bench/s5_sync_bench.mjs "$VELMARO" "${ROUNDS:-3}"
