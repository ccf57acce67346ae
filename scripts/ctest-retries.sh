#!/usr/bin/env bash
# Reads the output of `ctest --repeat until-pass:N` and names the tests that
# failed at least once and then passed: each is a flaky test to fix.
set -euo pipefail
log=$1
# Result lines look like "12/345 Test #67: name ....***Failed  1.2 sec" (or
# "Test #67: name ...   Passed" for a repeated run, without the count).
result='Test +#[0-9]+: ([^ ]+) \.*'
failed=$(grep -aE "$result *\*\*\*(Failed|Timeout|Exception|Not Run)" "$log" | sed -E "s/.*$result.*/\1/" | sort -u || true)
passed=$(grep -aE "$result +Passed" "$log" | sed -E "s/.*$result.*/\1/" | sort -u || true)
retried=$(comm -12 <(printf '%s\n' "$failed") <(printf '%s\n' "$passed") | sed '/^$/d')
count=$(printf '%s' "$retried" | grep -c . || true)
echo "Tests that needed a retry: $count"
if ((count > 0)); then
  printf '  %s\n' $retried
fi
