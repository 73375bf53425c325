#!/usr/bin/env bash
# Builds Velmaro and runs every test suite through CTest (C++, front end, browser, desktop), then
# the native suites again under ASan and UBSan in a clang tree, with every fuzz target over its
# corpus. SANITIZE=0 skips that second part.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
# No weather services: nothing in a test may reach an outside address. Installers signed with
# the test key count as trusted, in this build only.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARO_WERROR=ON \
  -DVELMARO_WEATHER_GEOCODE_URL= -DVELMARO_WEATHER_IP_URL= -DVELMARO_WEATHER_URL= \
  -DVELMARO_INSTALLER_KEYS="$PWD/tests/fixtures/installer-test-key.pub.pem"
cmake --build "$BUILD_DIR"
status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" "$@") || status=$?

if [ "${SANITIZE:-1}" != 0 ]; then
  SANITIZE_DIR=${SANITIZE_DIR:-$BUILD_DIR-sanitize}
  bash scripts/sanitize-tree.sh "$SANITIZE_DIR" address,undefined
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
  (cd "$SANITIZE_DIR" && ctest --output-on-failure -j "$(nproc)" -L 'cpp|fuzz') || status=$?
fi
exit $status
