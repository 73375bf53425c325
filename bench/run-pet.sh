#!/usr/bin/env bash
# The pet's idle cost against a bare page that only draws its model, under Xvfb with openbox.
# Uses the front end in frontend/dist (or $VELMARO_FRONTEND_DIST); build it first.
set -euo pipefail
cd "$(dirname "$0")/.."
xvfb-run -a -s "-screen 0 1920x1080x24" tests/desktop/run-under-wm.sh \
  node bench/pet_idle_bench.mjs "${1:-30}"
