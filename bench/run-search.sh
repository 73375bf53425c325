#!/usr/bin/env bash
# The message search benchmark in headless chromium (see search_bench.mjs). Needs the built
# front end (frontend/dist, or $VELMARO_FRONTEND_DIST).
set -euo pipefail
cd "$(dirname "$0")/../frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund
exec node ../bench/search_bench.mjs
