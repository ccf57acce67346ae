#!/bin/sh
# Runs a command in a network and mount namespace of its own (unshare -rnm)
# with only loopback up, where the hosts file given first names the
# build's signaling host as 127.0.0.1: the real signaling library then
# reaches a room server the test starts on 127.0.0.1:443. Fails loudly
# when the namespace cannot be made.
if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "private_signaling_host.sh: unshare (util-linux) and ip (iproute2) are needed" >&2
  exit 125
fi
hosts=$1
shift
exec unshare --map-root-user --net --mount -- sh -c '
  ip link set lo up || { echo "private_signaling_host.sh: cannot bring loopback up" >&2; exit 125; }
  mount --bind "$0" /etc/hosts || { echo "private_signaling_host.sh: cannot replace the hosts file" >&2; exit 125; }
  exec "$@"' "$hosts" "$@"
