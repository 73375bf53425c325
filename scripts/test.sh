#!/usr/bin/env bash
# Builds Velmaro and runs every test suite through CTest (C++, front end, browser, desktop).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
# No weather services: nothing in a test may reach an outside address.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARO_WERROR=ON \
  -DVELMARO_WEATHER_GEOCODE_URL= -DVELMARO_WEATHER_IP_URL= -DVELMARO_WEATHER_URL=
cmake --build "$BUILD_DIR"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
