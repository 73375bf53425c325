#!/usr/bin/env bash
# The legacy Word text benchmark: a ~20 MiB .doc made from the committed fixture, its text read by
# the preview's parser and by catdoc. Needs catdoc and python3-olefile (msoffcrypto's dependency).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_big_doc.py" "$here/../frontend/tests/fixtures/office/doc-chinese.doc" "$work/big.doc"
cd "$here/../frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund
npx vite-node --root . ../bench/doc_text_bench.ts "$work/big.doc"
