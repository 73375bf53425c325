#!/usr/bin/env bash
# Builds and runs the preview scheme benchmarks and prints each ratio against its peer.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_preview >/dev/null
"$BUILD_DIR/bench/bench_preview" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$BUILD_DIR/preview.json"
python3 - "$BUILD_DIR/preview.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b["aggregate_name"] == "median"}
def t(name): return runs[name]["real_time"]
for ours, peer, goal in [("BM_Serve64MiB", "BM_Read64MiB", 1.2), ("BM_ServeGbkPage", "BM_ReadAndDecodeGbk", 1.2)]:
    r = t(ours) / t(peer)
    print(f"{ours}: {t(ours):.1f} ms vs {peer}: {t(peer):.1f} ms -> {r:.2f}x (goal <= {goal}x)")
PY
