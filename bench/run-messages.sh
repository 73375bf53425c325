#!/usr/bin/env bash
# The message list benchmark in headless chromium (see messages_bench.mjs).
set -euo pipefail
cd "$(dirname "$0")/../frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund
exec node ../bench/messages_bench.mjs
