#!/usr/bin/env bash
# Installs what is missing, builds the default configuration and runs
# zyl-stream with the given arguments: with none, it opens the main window
# on $DISPLAY (and says so plainly when no X display is reachable).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Quiet when it works; the whole build log when it does not. Nothing on
# standard output but what zyl-stream prints.
if [[ ! -x build/default/app/zyl-stream ]]; then
  echo "run.sh: building zyl-stream (the default configuration; several minutes the first time)…" >&2
fi
if ! { cmake --preset default -DZYL_BUILD_TESTS=OFF -DZYL_BUILD_BENCHMARKS=OFF &&
       cmake --build --preset default --target zyl-stream; } > "$log" 2>&1; then
  cat "$log" >&2
  echo "The build of zyl-stream failed; the log is above." >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec ./build/default/app/zyl-stream "$@"
