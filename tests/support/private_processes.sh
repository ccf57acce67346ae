#!/bin/sh
# Runs a command in a process table of its own (unshare -rpf with /proc
# mounted anew), so a test that looks at "every process of this user" sees
# only what it started, never another test's processes running beside it.
# Whatever the command leaves running ends with it. Fails loudly when the
# namespace cannot be made: a test must not pass unseen because it never ran.
if ! command -v unshare >/dev/null 2>&1; then
  echo "private_processes.sh: unshare (util-linux) is needed" >&2
  exit 125
fi
exec unshare --map-root-user --pid --fork --mount-proc -- "$@"
