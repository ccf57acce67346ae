#!/usr/bin/env bash
# Installs what is missing, builds the default configuration and runs
# zyl-stream with the given arguments: with none, it opens the main window
# on $DISPLAY (and says so plainly when no X display is reachable). Nothing
# on standard output but what zyl-stream prints: the set-up and the build
# report on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build-default.sh
exec ./build/default/app/zyl-stream "$@"
