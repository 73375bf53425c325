#!/usr/bin/env bash
# Search time of the built-in "hard" Chinese chess player in chromium, against the bot's think delay.
set -euo pipefail
cd "$(dirname "$0")/../frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund
exec node ../bench/xiangqi_player_bench.mjs
