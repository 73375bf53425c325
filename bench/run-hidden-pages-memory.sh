#!/usr/bin/env bash
# Memory at the first screen with the hidden windows' pages loaded on first show against preloaded
# (see hidden_pages_memory_bench.mjs), under Xvfb. BUILD_DIR holds a built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake --build "$BUILD_DIR" --target velmaro >/dev/null
VELMARO_BINARY="$BUILD_DIR/velmaro" VELMARO_FRONTEND_DIST="$BUILD_DIR/frontend-dist" \
  xvfb-run -a -s "-screen 0 1920x1080x24" node bench/hidden_pages_memory_bench.mjs
