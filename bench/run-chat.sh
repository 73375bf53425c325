#!/usr/bin/env bash
# The chat stream benchmark: a Session folding a 20,000-event turn from bytes against parsing the
# same bytes only, in one Node process (TypeScript through vite-node from the front end's modules).
set -euo pipefail
cd "$(dirname "$0")/../frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund
exec npx vite-node --root . ../bench/chat_stream_bench.ts
