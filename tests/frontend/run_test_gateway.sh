#!/usr/bin/env bash
# scripts/run.sh --test-gateway with a stand-in for the program (VELMARO_RUN_PROGRAM): while the
# stand-in runs, the test gateway answers /health on the loopback port the program probes first,
# only there, and signs `demo` / `demo-pass` in; once the stand-in exits the gateway is gone, and
# the stand-in's exit status and arguments are the script's.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
port=$(sed -n 's/^export const FIRST_GATEWAY_PORT = \([0-9]*\);$/\1/p' "$repo/frontend/src/gateway/health.ts")
# A gateway that run.sh failed to stop is stopped here, so a failing run leaves nothing behind.
cleanup() {
  for pid in $(ss -ltnpH "sport = :$port" | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u); do
    [ "$(readlink "/proc/$pid/cwd")" = "$repo" ] && kill "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cat >"$work/program.sh" <<STANDIN
#!/usr/bin/env bash
# The program's stand-in: asks the gateway what the program would, then exits with \$STANDIN_EXIT.
echo "\$*" >"$work/args"
curl -sS --max-time 10 "http://127.0.0.1:$port/health" >"$work/health" || true
curl -sS --max-time 10 -H 'Content-Type: application/json' \
  -d '{"username":"demo","password":"demo-pass"}' \
  "http://127.0.0.1:$port/api/v1/auth/login" >"$work/login" || true
ss -ltnH "sport = :$port" | awk '{print \$4}' >"$work/listening"
exit "\${STANDIN_EXIT:-0}"
STANDIN
chmod +x "$work/program.sh"

# Each case: the stand-in's exit status, then the script's expected one.
for exit_status in 0 3; do
  rm -f "$work/args" "$work/health" "$work/login" "$work/listening"
  status=0
  STANDIN_EXIT=$exit_status VELMARO_RUN_PROGRAM="$work/program.sh" \
    bash "$repo/scripts/run.sh" --test-gateway --verbose one 2>"$work/stderr" || status=$?
  [ "$status" = "$exit_status" ] || fail "run.sh exited $status, the program $exit_status: $(cat "$work/stderr")"
  [ "$(cat "$work/args")" = "--verbose one" ] || fail "program arguments: $(cat "$work/args")"
  grep -q '"status":"ok"' "$work/health" || fail "health: $(cat "$work/health")"
  grep -q '"success":true' "$work/login" || fail "demo login: $(cat "$work/login")"
  grep -q '"accessToken"' "$work/login" || fail "demo login gave no token: $(cat "$work/login")"
  [ "$(sort -u "$work/listening")" = "127.0.0.1:$port" ] ||
    fail "listening on: $(tr '\n' ' ' <"$work/listening") (expected 127.0.0.1:$port alone)"
  # The gateway is stopped before run.sh returns: nothing listens on the port any more.
  [ -z "$(ss -ltnH "sport = :$port")" ] || fail "the test gateway still listens after the program exited"
  echo "ok: program exit $exit_status"
done
echo "1 passed, 0 failed"
