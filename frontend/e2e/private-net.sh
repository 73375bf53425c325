#!/bin/sh
# Runs a command inside a private network namespace: `lo` up and a veth pair whose ends both stay
# inside (192.0.2.1/24 on rd0, the default route over it), so WebRTC peers find a host candidate
# and nothing can leave. The command sees VELMARO_RD_NETNS=1. Without the right to make a
# namespace (root, `unshare -n`) it says so and exits 77, which CTest counts as skipped.
if ! unshare -n true 2>/dev/null; then
  echo "SKIP: the WebRTC suites need a private network namespace (unshare -n, as root); not allowed here"
  exit 77
fi
exec unshare -n sh -c '
  ip link set lo up &&
  ip link add rd0 type veth peer name rd1 &&
  ip addr add 192.0.2.1/24 dev rd0 &&
  ip link set rd0 up &&
  ip link set rd1 up &&
  ip route add default dev rd0 &&
  VELMARO_RD_NETNS=1 exec "$@"' sh "$@"
