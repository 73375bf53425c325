#!/usr/bin/env bash
# The message list benchmark in WebKitGTK: the bare host (built here) on the list's test page,
# under Xvfb (see messages_webkit_bench.mjs). LONG_TURNS shrinks the long chat for development.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target s2-bare-host
HOST=$(realpath "$BUILD_DIR/bench/s2-bare-host")
cd frontend
[ -d node_modules ] || npm ci --no-audit --no-fund
exec xvfb-run -a -s "-screen 0 1920x1080x24" node ../bench/messages_webkit_bench.mjs "$HOST"
