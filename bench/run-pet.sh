#!/usr/bin/env bash
# The pet's idle cost against a bare page that only draws its model, under Xvfb with openbox:
# first in chromium (the front end in frontend/dist or $VELMARO_FRONTEND_DIST; build it first),
# then in the program itself against the bare WebKitGTK host (both built here).
#   bench/run-pet.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_IDLE=${1:-30}
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target velmaro s2-bare-host velmaro-xtool
VELMARO_FRONTEND_DIST=${VELMARO_FRONTEND_DIST:-$BUILD_DIR/frontend-dist} \
  xvfb-run -a -s "-screen 0 1920x1080x24" tests/desktop/run-under-wm.sh \
  node bench/pet_idle_bench.mjs "$SECONDS_IDLE"
# No GPU: WebGL drawn in software, as in a virtual machine or a remote session.
LIBGL_ALWAYS_SOFTWARE=1 VELMARO_XTOOL=$BUILD_DIR/tests/desktop/velmaro-xtool \
  xvfb-run -a -s "-screen 0 1920x1080x24" tests/desktop/run-under-wm.sh \
  node bench/pet_desktop_bench.mjs "$BUILD_DIR/velmaro" "$BUILD_DIR/bench/s2-bare-host" "$SECONDS_IDLE"
