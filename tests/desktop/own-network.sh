#!/bin/sh
# Runs a command in a network namespace of its own where one may be made (root, `unshare -n`),
# else as it is. The program's pages look for their gateway on the loopback ports 3001-3011: in
# a namespace of its own a test finds there only the gateway it serves itself, never one that a
# test of another run on the same machine serves (one that refuses the page's requests signs it
# out, which hides the pet and game windows). Within one CTest run the tests also take turns on
# those ports (RESOURCE_LOCK gateway_ports). Besides `lo` the namespace has a veth pair whose ends
# both stay inside, an address of the documentation range and the default route over it: with
# no route the web view counts the network as unavailable and loads nothing by name, not even
# this machine's own name in /etc/hosts. Nothing can leave the namespace.
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c '
    ip link set lo up &&
    ip link add own0 type veth peer name own1 &&
    ip addr add 192.0.2.1/24 dev own0 &&
    ip link set own0 up &&
    ip link set own1 up &&
    ip route add default dev own0 &&
    exec "$@"' sh "$@"
fi
exec "$@"
