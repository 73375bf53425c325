#!/usr/bin/env bash
# Runs a command on the current X display with openbox managing its windows.
#
# On a loaded machine openbox can take several seconds to claim the display, or give up on its
# first try; it is started again if it exits, for up to 30 s. Its own messages are shown only
# when it never managed to take the display.
set -euo pipefail
log=$(mktemp)
wm=
# openbox may have gone already: a failed kill must not become the script's status.
trap 'if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi; rm -f "$log"' EXIT
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
up=no
for _ in $(seq 300); do
  if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null; then
    openbox --sm-disable >>"$log" 2>&1 &
    wm=$!
  fi
  managed && up=yes && break
  sleep 0.1
done
if [ $up = no ]; then
  echo "run-under-wm: openbox has not taken the display after 30 s; it said:" >&2
  cat "$log" >&2
fi
"$@"
