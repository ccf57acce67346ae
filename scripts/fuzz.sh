#!/usr/bin/env bash
# Runs every libFuzzer target in fuzz/ for the given number of seconds each
# (default 30) on a copy of its committed corpus, with both sanitizers and
# bounded memory. A crash, leak, time-out or broken contract stops the run
# with a non-zero status; the input that did it is left in build/fuzz/findings/.
# ZYL_FUZZ_JOBS runs that many targets at once (default 1: one after another).
# `fuzz.sh --build-only` builds the targets and runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
if [[ "${1:-}" == "--build-only" ]]; then
  build_only=true
  shift
fi
seconds=${1:-30}
build=${ZYL_FUZZ_BUILD:-build/fuzz}
parallel=${ZYL_FUZZ_JOBS:-1}
if ! [[ "$parallel" =~ ^[1-9][0-9]*$ ]]; then
  echo "ZYL_FUZZ_JOBS must be a positive whole number, not '$parallel'" >&2
  exit 2
fi

ZYL_FUZZ=ON ./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZYL_FUZZ=ON -DZYL_BUILD_TESTS=ON -DZYL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target zyl_fuzz_all zyl_fec_tests
if $build_only; then exit 0; fi

# The parity kernels are hand-written vector code whose bytes depend on the
# compiler; the ordinary build uses gcc, so check clang's build of them here.
echo "== fec unit tests (clang)"
"$build/fec/zyl_fec_tests" --gtest_brief=1

# The target lists live in one place: fuzz/CMakeLists.txt.
list_of() { sed -n "/^set($1\$/,/)/p" fuzz/CMakeLists.txt | sed "s/set($1//; s/)//"; }
targets=$(list_of zyl_fuzz_targets)
json_targets=" $(echo $(list_of zyl_fuzz_json_targets)) "
findings="$build/findings"
mkdir -p "$findings"

# Prints its report in one piece, so targets run side by side do not interleave.
run_target() {
  local target=$1 work="$build/corpus/$1" report options=()
  # JSON readers get inputs deep enough to pass the reader's nesting limit.
  [[ "$json_targets" == *" $target "* ]] && options+=(-max_len=65536)
  rm -rf "$work"
  mkdir -p "$work"
  cp fuzz/corpus/"$target"/* "$work"/ || return 1
  report="== $target (${seconds} s)"$'\n'
  if (( parallel == 1 )); then
    echo -n "$report"
    report=""
  fi
  if ! "$build/fuzz/zyl_fuzz_$target" "$work" "${options[@]}" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
      -artifact_prefix="$findings/$target-" -print_final_stats=1 2>"$build/$target.log"; then
    echo "$report$(tail -n 40 "$build/$target.log")"
    echo "!! $target failed; see $build/$target.log and $findings/" >&2
    return 1
  fi
  echo "$report$(grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/$target.log" || true)"
}

status=0
started=$(date +%s)
pids=()
# Waits until fewer than $1 targets run, keeping the status of each that ended.
settle() {
  while true; do
    local still=() pid
    for pid in "${pids[@]}"; do
      if kill -0 "$pid" 2>/dev/null; then still+=("$pid"); else wait "$pid" || status=1; fi
    done
    pids=("${still[@]}")
    (( ${#pids[@]} < $1 )) && return
    sleep 1
  done
}
for target in $targets; do
  if (( parallel == 1 )); then
    run_target "$target" || status=1
  else
    settle "$parallel"
    run_target "$target" &
    pids+=($!)
  fi
done
settle 1
echo "Fuzzing finished in $(( $(date +%s) - started )) s"
exit $status
