#!/usr/bin/env bash
# Fuzzes every target (or the ones named) for a given time each with ASan and UBSan, at most
# JOBS at a time, and prints per target: executions, coverage (edges), corpus size and findings.
# New inputs go to a scratch corpus; a finding is saved as <scratch>/<target>/crash-* and belongs
# in tests/fuzz/corpus/<target>/ once its cause is fixed.
#   bench/run-fuzz.sh [-t SECONDS] [-j JOBS] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=600
jobs=2
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
BUILD_DIR=${BUILD_DIR:-build-sanitize}
bash scripts/sanitize-tree.sh "$BUILD_DIR" address,undefined >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$BUILD_DIR"/tests/fuzz/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi
root=$PWD
build=$(cd "$BUILD_DIR" && pwd)
scratch=${FUZZ_SCRATCH:-$build/fuzz-runs}
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

fuzz_one() {
  local t=$1 out=$scratch/$1
  mkdir -p "$out/corpus"
  (cd "$out" && nice -n 19 "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$out/" -rss_limit_mb=2048 -timeout=25 \
    "$out/corpus" "$root/tests/fuzz/corpus/$t" >"$out/log" 2>&1) || true
}
# The ZIP target writes files on every run: a memory file system keeps that off the disk.
[ -d /dev/shm ] && export TMPDIR=${FUZZ_TMPDIR:-/dev/shm}
export -f fuzz_one
export seconds scratch build root

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one {}'

printf '%-14s %12s %8s %8s %s\n' target executions edges corpus findings
for t in "${targets[@]}"; do
  log=$scratch/$t/log
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')
  corpus=$(ls "$scratch/$t/corpus" | wc -l)
  findings=$(ls "$scratch/$t" | grep -cE '^(crash|leak|timeout|oom|slow-unit)-' || true)
  printf '%-14s %12s %8s %8s %s\n' "$t" "$execs" "$edges" "$corpus" "$findings"
done
