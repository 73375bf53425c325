#!/usr/bin/env bash
# The K-line chart's update per round in chromium, against an innerHTML drawing of the same candles.
set -euo pipefail
cd "$(dirname "$0")/../frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund
exec node ../bench/kline_chart_bench.mjs
