#!/usr/bin/env bash
# Installs what is missing, builds the default configuration and runs
# zyl-stream with the given arguments: with none, it opens the host window
# on $DISPLAY (and says so plainly when no X display is reachable).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default -DZYL_BUILD_TESTS=OFF -DZYL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset default --target zyl-stream >/dev/null
exec ./build/default/app/zyl-stream "$@"
