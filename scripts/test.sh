#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (benchmarks excluded).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
werror=OFF
[[ "${CI:-}" == "true" || "${ZYL_WERROR:-}" == "ON" ]] && werror=ON
cmake --preset asan -DZYL_WERROR="$werror"
cmake --build --preset asan
cd build/asan
ctest --output-on-failure -j"$(nproc)" --timeout 900 --label-exclude bench "$@"
