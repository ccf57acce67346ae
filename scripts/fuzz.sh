#!/usr/bin/env bash
# Runs every libFuzzer target in fuzz/ for the given number of seconds each
# (default 30) on a copy of its committed corpus, with both sanitizers and
# bounded memory. A crash, leak, time-out or broken contract stops the run
# with a non-zero status; the input that did it is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${ZYL_FUZZ_BUILD:-build/fuzz}

ZYL_FUZZ=ON ./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZYL_FUZZ=ON -DZYL_BUILD_TESTS=ON -DZYL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target zyl_fuzz_all zyl_fec_tests

# The parity kernels are hand-written vector code whose bytes depend on the
# compiler; the ordinary build uses gcc, so check clang's build of them here.
echo "== fec unit tests (clang)"
"$build/fec/zyl_fec_tests" --gtest_brief=1

# The target list lives in one place: fuzz/CMakeLists.txt.
targets=$(sed -n '/^set(zyl_fuzz_targets/,/)/p' fuzz/CMakeLists.txt | sed 's/set(zyl_fuzz_targets//; s/)//')
findings="$build/findings"
mkdir -p "$findings"
status=0
started=$(date +%s)
for target in $targets; do
  work="$build/corpus/$target"
  rm -rf "$work"
  mkdir -p "$work"
  cp fuzz/corpus/"$target"/* "$work"/
  echo "== $target (${seconds} s)"
  if ! "$build/fuzz/zyl_fuzz_$target" "$work" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
      -artifact_prefix="$findings/$target-" -print_final_stats=1 2>"$build/$target.log"; then
    tail -n 40 "$build/$target.log"
    echo "!! $target failed; see $build/$target.log and $findings/" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/$target.log" || true
  fi
done
echo "Fuzzing finished in $(( $(date +%s) - started )) s"
exit $status
