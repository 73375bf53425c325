#!/usr/bin/env bash
# Runs a command on the current X display with openbox managing its windows.
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
up=no
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && up=yes && break
  sleep 0.1
done
[ $up = yes ] || echo "run-under-wm: openbox has not taken the display after 5 s" >&2
"$@"
