#!/usr/bin/env bash
# Memory after a short session in the real program (see session_memory_bench.mjs), under Xvfb
# with openbox and a session bus. BUILD_DIR holds a built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
[ -d frontend/node_modules ] || (cd frontend && npm ci --no-audit --no-fund)
cmake --build "$BUILD_DIR" --target velmaro velmaro-xtool >/dev/null
VELMARO_BINARY="$BUILD_DIR/velmaro" VELMARO_XTOOL="$BUILD_DIR/tests/desktop/velmaro-xtool" \
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- tests/desktop/run-under-wm.sh \
  node bench/session_memory_bench.mjs
