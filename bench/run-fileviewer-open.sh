#!/usr/bin/env bash
# Opening a large picture, PDF and text file and typing in a 600,000-byte file, in the real
# program's file viewer against the libraries alone in the bare WebKitGTK host, under Xvfb with
# openbox (see fileviewer_open_bench.mjs). Arguments choose cases (png pdf text keys); VELMARO
# names an already built program to measure instead of building one.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
targets=(s2-bare-host velmaro-xtool)
[ -n "${VELMARO:-}" ] || targets+=(velmaro)
cmake --build "$BUILD_DIR" --target "${targets[@]}"
VELMARO_XTOOL="$BUILD_DIR/tests/desktop/velmaro-xtool" \
  xvfb-run -a -s "-screen 0 1920x1080x24" tests/desktop/run-under-wm.sh \
  node bench/fileviewer_open_bench.mjs "${VELMARO:-$BUILD_DIR/velmaro}" "$BUILD_DIR/bench/s2-bare-host" "$@"
