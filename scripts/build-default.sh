#!/usr/bin/env bash
# Builds zyl-stream in the default configuration (RelWithDebInfo, without
# tests and benchmarks) into build/default: quiet when it works, the whole
# build log on standard error when it does not. CMAKE_BUILD_PARALLEL_LEVEL
# sets the number of jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if [[ ! -x build/default/app/zyl-stream ]]; then
  echo "run.sh: building zyl-stream (the default configuration; several minutes the first time)…" >&2
fi
if ! { cmake --preset default -DZYL_BUILD_TESTS=OFF -DZYL_BUILD_BENCHMARKS=OFF &&
       cmake --build --preset default --target zyl-stream; } > "$log" 2>&1; then
  cat "$log" >&2
  echo "The build of zyl-stream failed; the log is above." >&2
  exit 1
fi
