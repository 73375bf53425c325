#!/usr/bin/env bash
# Builds and runs the K-line engine benchmarks and prints decisions per second and the ratio of a
# decision to one pass of the same five indicators as plain loops, for 60 and 1,000 candles.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_kline_engine >/dev/null
"$BUILD_DIR/bench/bench_kline_engine" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$BUILD_DIR/kline_engine.json"
python3 - "$BUILD_DIR/kline_engine.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b["aggregate_name"] == "median"}
def t(name): return runs[name]["real_time"]
for n in (60, 1000):
    ours, peer = t(f"BM_Decide/{n}"), t(f"BM_PlainLoops/{n}")
    ind, cmd = t(f"BM_Indicators/{n}"), t(f"BM_DecideCommand/{n}")
    print(f"{n} candles: decide {ours:.0f} ns ({1e9 / ours:,.0f} decisions/s) vs plain loops {peer:.0f} ns"
          f" -> {ours / peer:.2f}x (goal <= 1.2x)")
    print(f"  indicator pass alone {ind:.0f} ns -> {ind / peer:.2f}x; the rest is the vote and the texts;"
          f" whole command with JSON {cmd:.0f} ns ({1e9 / cmd:,.0f}/s)")
PY
