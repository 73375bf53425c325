#!/usr/bin/env bash
# Builds and runs the engine bridge benchmarks and prints each ratio against its peer in the same
# run: a move through engine_chess_move against the same stockfish over a bare pipe, and ZIP
# extraction against unzip.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_engine >/dev/null
"$BUILD_DIR/bench/bench_engine" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json 2>/dev/null >"$BUILD_DIR/engine.json"
python3 - "$BUILD_DIR/engine.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b["aggregate_name"] == "median"}
def find(prefix): return next(b for name, b in runs.items() if name.startswith(prefix))
for ours, peer, goal in [("BM_ChessMoveBridge", "BM_ChessMoveDirectPipe", 1.05),
                         ("BM_ZipExtractOurs", "BM_ZipExtractUnzip", 1.2)]:
    a, b = find(ours), find(peer)
    r = a["real_time"] / b["real_time"]
    extra = f" (archive {a['archive_MiB']:.0f} MiB)" if "archive_MiB" in a else ""
    print(f"{ours}: {a['real_time']:.1f} ms vs {peer}: {b['real_time']:.1f} ms -> {r:.2f}x (goal <= {goal}x){extra}")
PY
