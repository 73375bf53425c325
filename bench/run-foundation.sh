#!/usr/bin/env bash
# Builds and runs the foundation benchmarks and prints each ratio against its peer.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_foundation >/dev/null
"$BUILD_DIR/bench/bench_foundation" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$BUILD_DIR/foundation.json"
python3 - "$BUILD_DIR/foundation.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b["aggregate_name"] == "median"}
def t(name): return runs[name]["real_time"]
for ours, peer, goal in [("BM_DispatchSync", "BM_JsonAlone", 1.5), ("BM_DesktopLogAppend", "BM_PlainWrite", 1.5)]:
    r = t(ours) / t(peer)
    print(f"{ours}: {t(ours):.0f} ns ({1e9 / t(ours):,.0f} calls/s) vs {peer}: {t(peer):.0f} ns -> {r:.2f}x (goal <= {goal}x)")
PY
