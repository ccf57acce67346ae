#!/bin/sh
# Runs a command in a network namespace of its own (unshare -rn) with only
# loopback up, so that the fixed ports it binds meet no other program's.
# ZYL_TEST_NETWORK_MADE=1 tells a test process it is already there.
# Fails loudly when the namespace cannot be made: a test must not pass
# unseen because it never ran.
if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "private_network.sh: unshare (util-linux) and ip (iproute2) are needed" >&2
  exit 125
fi
exec unshare --map-root-user --net -- sh -c '
  ip link set lo up || { echo "private_network.sh: cannot bring loopback up" >&2; exit 125; }
  export ZYL_TEST_NETWORK_MADE=1
  exec "$@"' private_network "$@"
