#!/usr/bin/env bash
# The native suites under ThreadSanitizer (terminal pump, engine manager, pools, dispatcher,
# desktop log and the rest) in their own clang tree. Not part of every CI run: slower, and a
# second full native build. Extra arguments go to ctest (e.g. -R pty).
set -euo pipefail
cd "$(dirname "$0")/.."
TSAN_DIR=${TSAN_DIR:-build-tsan}
bash scripts/sanitize-tree.sh "$TSAN_DIR" thread
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$TSAN_DIR"
# The clipboard and opener suite runs GTK and GIO, which hand work between their threads through
# GLib locks the sanitizer cannot see (GLib is not built with it): every report there is about
# that hand-over, so the suite is left to the other builds.
ctest --output-on-failure -j "$(nproc)" -L cpp -E '^fileviewer_desktop_tests$' "$@"
