#!/usr/bin/env bash
# Typing while a turn streams (see typing_workload.mjs): headless chromium on the built front end,
# then the real program (WebKitGTK) under Xvfb with openbox. BUILD_DIR holds a built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
[ -d frontend/node_modules ] || (cd frontend && npm ci --no-audit --no-fund)
cmake --build "$BUILD_DIR" --target velmaro velmaro-xtool >/dev/null
VELMARO_FRONTEND_DIST="$BUILD_DIR/frontend-dist" node bench/typing_bench.mjs
VELMARO_BINARY="$BUILD_DIR/velmaro" VELMARO_XTOOL="$BUILD_DIR/tests/desktop/velmaro-xtool" \
  xvfb-run -a -s "-screen 0 1920x1080x24" tests/desktop/run-under-wm.sh \
  node bench/typing_desktop_bench.mjs
