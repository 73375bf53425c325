#!/usr/bin/env bash
# The spreadsheet preview in the real program against the workbook library in the bare WebKitGTK
# host, under Xvfb with openbox (see sheet_page_bench.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target velmaro s2-bare-host
xvfb-run -a -s "-screen 0 1920x1080x24" tests/desktop/run-under-wm.sh \
  node bench/sheet_page_bench.mjs "$BUILD_DIR/velmaro" "$BUILD_DIR/bench/s2-bare-host"
