#!/usr/bin/env bash
# Configures and builds one clang sanitizer tree with the native suites, the command harness and
# (for address,undefined) the fuzz targets. Usage: scripts/sanitize-tree.sh <folder> <sanitizers>
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
sanitizers=$2
fuzz=OFF
[ "$sanitizers" = "address,undefined" ] && fuzz=ON
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARO_WERROR=ON -DVELMARO_SANITIZE="$sanitizers" -DVELMARO_FUZZ=$fuzz \
  -DVELMARO_WEATHER_GEOCODE_URL= -DVELMARO_WEATHER_IP_URL= -DVELMARO_WEATHER_URL= \
  -DVELMARO_INSTALLER_KEYS="$PWD/tests/fixtures/installer-test-key.pub.pem" >/dev/null
cmake --build "$dir" --target native_suites
