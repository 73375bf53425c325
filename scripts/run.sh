#!/usr/bin/env bash
# Builds Velmaro and starts it; without a display it runs under a virtual X server.
#
#   scripts/run.sh [--test-gateway] [program arguments…]
#
# --test-gateway: try the whole program without a gateway of your own. The test gateway of the
# browser suites (frontend/e2e/fake-gateway: loopback only, in memory, one account `demo` with the
# password `demo-pass` and a short seeded conversation) answers on the port the program probes
# first, and stops when the program exits. It is never part of the built program.
# VELMARO_RUN_PROGRAM: a command run in place of the built program, which is then not built
# (for the check of this script).
set -euo pipefail
cd "$(dirname "$0")/.."

test_gateway=0
args=()
for arg in "$@"; do
  if [ "$arg" = --test-gateway ]; then test_gateway=1; else args+=("$arg"); fi
done

BUILD_DIR=${BUILD_DIR:-build}
if [ -n "${VELMARO_RUN_PROGRAM:-}" ]; then
  program=("$VELMARO_RUN_PROGRAM")
else
  bash scripts/install-deps.sh
  # The weather chip of the main window asks these public services. Installers are trusted only
  # when signed by a key named in VELMARO_INSTALLER_KEYS (never the test key; see the README).
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMARO_WEATHER_GEOCODE_URL=https://nominatim.openstreetmap.org \
    -DVELMARO_WEATHER_IP_URL=https://ipapi.co \
    -DVELMARO_WEATHER_URL=https://wttr.in \
    -DVELMARO_INSTALLER_KEYS="${VELMARO_INSTALLER_KEYS:-}"
  cmake --build "$BUILD_DIR" --target velmaro
  program=("$BUILD_DIR/velmaro")
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    program=(xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/velmaro")
  fi
fi

if [ "$test_gateway" = 0 ]; then
  exec "${program[@]}" ${args[@]+"${args[@]}"}
fi

# The port the program probes first, as the front end names it.
port=$(sed -n 's/^export const FIRST_GATEWAY_PORT = \([0-9]*\);$/\1/p' frontend/src/gateway/health.ts)
if [ -z "$port" ]; then
  echo "run.sh: the gateway port was not found in frontend/src/gateway/health.ts" >&2
  exit 1
fi
ready=$(mktemp)
node frontend/e2e/fake-gateway/index.mjs --port "$port" >"$ready" &
gateway=$!
stop_gateway() {
  kill -TERM "$gateway" 2>/dev/null || true
  wait "$gateway" 2>/dev/null || true
  rm -f "$ready"
}
trap stop_gateway EXIT
# It prints its addresses once it listens: up to 30 s for that.
for _ in $(seq 300); do
  [ -s "$ready" ] && break
  if ! kill -0 "$gateway" 2>/dev/null; then
    echo "run.sh: the test gateway did not start (is port $port taken?)" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$ready" ]; then
  echo "run.sh: the test gateway did not answer within 30 s" >&2
  exit 1
fi
echo "run.sh: test gateway on http://127.0.0.1:$port (sign in as demo / demo-pass)" >&2
status=0
"${program[@]}" ${args[@]+"${args[@]}"} || status=$?
exit "$status"
