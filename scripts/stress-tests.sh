#!/usr/bin/env bash
# Runs the whole suite (the ASan build of ./scripts/test.sh) RUNS times in a
# row (default 5), each time beside a second copy of itself, so the machine
# carries about twice as many tests as it has cores, as a shared machine
# does. No test is retried: every test that fails once is named, and each is
# a fault to fix. Extra arguments go to both ctest runs (-L, -R …).
#   ./scripts/stress-tests.sh [RUNS] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  runs=$1
  shift
fi
./scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
failures=0
for run in $(seq "$runs"); do
  start=$(date +%s)
  pids=()
  for copy in a b; do
    (cd build/asan && ctest --output-on-failure -j"$(nproc)" --timeout 900 --label-exclude bench "$@") \
      > "$logs/$run$copy.log" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  failed=$(grep -ahE 'Test +#[0-9]+: [^ ]+ \.*\*\*\*(Failed|Timeout|Exception|Not Run)' "$logs/$run"a.log "$logs/$run"b.log |
           sed -E 's/.*Test +#[0-9]+: ([^ ]+) .*/\1/' | sort | uniq -c || true)
  echo "run $run: $(( $(date +%s) - start )) s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  if [[ -n "$failed" ]]; then
    failures=$((failures + 1))
    echo "$failed" | sed 's/^/  failed: /'
    mkdir -p build/asan/stress
    cp "$logs/$run"a.log "$logs/$run"b.log build/asan/stress/
    echo "  logs: build/asan/stress/${run}a.log, ${run}b.log"
  fi
done
echo "runs with a failing test: $failures of $runs"
((failures == 0))
