#!/usr/bin/env bash
# Builds Velmaro and starts it; without a display it runs under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
# The weather chip of the main window asks these public services. Installers are trusted only
# when signed by a key named in VELMARO_INSTALLER_KEYS (never the test key; see the README).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARO_WEATHER_GEOCODE_URL=https://nominatim.openstreetmap.org \
  -DVELMARO_WEATHER_IP_URL=https://ipapi.co \
  -DVELMARO_WEATHER_URL=https://wttr.in \
  -DVELMARO_INSTALLER_KEYS="${VELMARO_INSTALLER_KEYS:-}"
cmake --build "$BUILD_DIR" --target velmaro
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/velmaro" "$@"
fi
exec "$BUILD_DIR/velmaro" "$@"
