#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (benchmarks excluded).
# A test that fails is run again, at most twice; the run fails only when a
# test fails all three times, and the tests that needed a retry are named at
# the end, since each of them is a fault to fix.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
werror=OFF
[[ "${CI:-}" == "true" || "${ZYL_WERROR:-}" == "ON" ]] && werror=ON
# A CI machine starts with an empty compiler cache: filling it only costs
# the disk the build needs.
[[ "${CI:-}" == "true" ]] && export CCACHE_DISABLE=1
cmake --preset asan -DZYL_WERROR="$werror"
cmake --build --preset asan
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
(cd build/asan &&
  ctest --output-on-failure -j"$(nproc)" --timeout 900 --label-exclude bench \
    --repeat until-pass:3 "$@") 2>&1 | tee "$log" || status=$?
./scripts/ctest-retries.sh "$log"
exit "$status"
