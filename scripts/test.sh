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
# The long tests first (ctest orders by the times it has seen): a fresh
# build folder has seen none and would start them last, each then alone
# at the end of the run.
costs=build/asan/Testing/Temporary/CTestCostData.txt
if [[ ! -f "$costs" ]]; then
  mkdir -p "$(dirname "$costs")"
  cp scripts/ctest-costs.txt "$costs"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
(cd build/asan &&
  ctest --output-on-failure -j"$(nproc)" --timeout 900 --label-exclude bench \
    --repeat until-pass:3 "$@") 2>&1 | tee "$log" || status=$?
./scripts/ctest-retries.sh "$log"
exit "$status"
