#!/usr/bin/env bash
# How the native peer's received messages reach the page: raw bytes against base64 in events
# (rtc_transport_bench.mjs), in the real program under Xvfb. BUILD_DIR holds a built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake --build "$BUILD_DIR" --target velmaro >/dev/null
VELMARO_BINARY="$BUILD_DIR/velmaro" xvfb-run -a -s "-screen 0 1280x800x24" \
  node bench/rtc_transport_bench.mjs
