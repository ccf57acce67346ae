#!/bin/sh
# Runs a command in a network and mount namespace of its own (unshare -rnm)
# where the hosts file given first names the build's signaling host as
# 127.0.0.1: the real signaling library then reaches a room server the test
# starts on 127.0.0.1:443. Internet peers skip loopback adapters, so a veth
# pair inside the namespace gives them a private address to meet on
# (10.77.0.1, delivered locally). ZYL_PRIVATE_SIGNALING_HOST=1 tells the
# command it runs there, and ZYL_TEST_NETWORK_MADE=1 that a test process
# needs no network of its own. Fails loudly when the namespace cannot be made.
if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "private_signaling_host.sh: unshare (util-linux) and ip (iproute2) are needed" >&2
  exit 125
fi
hosts=$1
shift
exec unshare --map-root-user --net --mount -- sh -c '
  ip link set lo up || { echo "private_signaling_host.sh: cannot bring loopback up" >&2; exit 125; }
  { ip link add zyl0 type veth peer name zyl1 && ip address add 10.77.0.1/24 dev zyl0 &&
    ip link set zyl1 up && ip link set zyl0 up; } ||
    { echo "private_signaling_host.sh: cannot make the private veth pair" >&2; exit 125; }
  mount --bind "$0" /etc/hosts || { echo "private_signaling_host.sh: cannot replace the hosts file" >&2; exit 125; }
  export ZYL_PRIVATE_SIGNALING_HOST=1 ZYL_TEST_NETWORK_MADE=1
  exec "$@"' "$hosts" "$@"
