#!/usr/bin/env bash
# The git panel benchmark in headless chromium (see gitpanel_bench.mjs).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
export VELMARO_CALL="${VELMARO_CALL:-$build/velmaro-call}"
export VELMARO_FRONTEND_DIST="${VELMARO_FRONTEND_DIST:-$build/frontend-dist}"
cd "$here/../frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund
exec node ../bench/gitpanel_bench.mjs
