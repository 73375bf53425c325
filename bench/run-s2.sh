#!/usr/bin/env bash
# The desktop framework's benchmarks: builds them, then runs the embedded-assets benchmark and,
# under Xvfb with openbox, the page benchmarks against the bare WebKitGTK host. Both run on a
# session bus, as on a desktop: without one, every D-Bus client in the program (the application's
# own name, notifications) first tries to launch a bus, which a desktop never pays.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target velmaro bench_s2_assets s2-bare-host
"$BUILD_DIR/bench/bench_s2_assets"
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- tests/desktop/run-under-wm.sh \
  node bench/s2_desktop_bench.mjs "$BUILD_DIR/velmaro" "$BUILD_DIR/bench/s2-bare-host"
