#!/usr/bin/env bash
# The remote desktop latency benchmark (see rtc_latency_bench.mjs): the real program and chromium
# receiving one stream from a chromium peer, inside a private network namespace (as root), under
# Xvfb with openbox. BUILD_DIR holds a built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
[ -d frontend/node_modules ] || (cd frontend && npm ci --no-audit --no-fund)
cmake --build "$BUILD_DIR" --target velmaro velmaro-xtool >/dev/null
VELMARO_FRONTEND_DIST="$BUILD_DIR/frontend-dist" VELMARO_BINARY="$BUILD_DIR/velmaro" \
  VELMARO_XTOOL="$BUILD_DIR/tests/desktop/velmaro-xtool" \
  frontend/e2e/private-net.sh xvfb-run -a -s "-screen 0 1920x1080x24" tests/desktop/run-under-wm.sh \
  node bench/rtc_latency_bench.mjs
