#!/usr/bin/env bash
# Builds and runs the file viewer benchmarks and prints each ratio against its peer.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_fileviewer >/dev/null
"$BUILD_DIR/bench/bench_fileviewer" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$BUILD_DIR/fileviewer.json"
python3 - "$BUILD_DIR/fileviewer.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b["aggregate_name"] == "median"}
def t(name): return runs[name]["real_time"]
for ours, peer, goal in [("BM_FvReadFile", "BM_ReadAndGUtf8Validate", 1.2),
                         ("BM_GbkDecode", "BM_IconvGb18030", 1.0),
                         ("BM_FvWriteFile/real_time", "BM_WriteFsync/real_time", 2.0)]:
    r = t(ours) / t(peer)
    print(f"{ours}: {t(ours):.0f} us vs {peer}: {t(peer):.0f} us -> {r:.2f}x (goal <= {goal}x)")
PY
