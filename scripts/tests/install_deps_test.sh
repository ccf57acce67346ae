#!/usr/bin/env bash
# install-deps.sh is quiet: one line when everything is in place, a few
# lines and no apt output while it installs, and on a failing step the
# step's output, the package it was on and a non-zero status. apt-get and
# dpkg-query are stand-ins on PATH in the last two cases, so nothing is
# installed.
set -uo pipefail
script="$(cd "$(dirname "$0")/.." && pwd)/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# run <case>: runs the script, standard output and error apart.
run() {
  status=0
  ZYL_INSTALL_LOG="$work/$1.log" PATH="${stubs:+$stubs:}$PATH" "$script" > "$work/$1.out" 2> "$work/$1.err" ||
    status=$?
}

# Everything installed (the suite runs after ./scripts/install-deps.sh).
stubs=
run installed
[[ $status -eq 0 ]] || fail "with everything installed the status is $status"
[[ ! -s "$work/installed.out" ]] || fail "it wrote to standard output: $(cat "$work/installed.out")"
lines=$(wc -l < "$work/installed.err")
[[ $lines -eq 1 ]] || fail "with everything installed it printed $lines lines: $(cat "$work/installed.err")"

# One package missing; apt-get says what apt says, then ends as told.
stubs="$work/stubs"
mkdir -p "$stubs"
cat > "$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for word; do package=$word; done
[ "$package" = libisal-dev ] && exit 1
printf 'install ok installed'
STUB
cat > "$stubs/apt-get" <<'STUB'
#!/bin/sh
for word; do last=$word; done
case " $* " in
  *" update "*) for i in $(seq 40); do echo "Hit:$i http://deb.example bookworm InRelease"; done; exit 0 ;;
esac
echo "Get:1 http://deb.example bookworm/main amd64 $last amd64 2.30.0-1 [95.2 kB]"
echo "Preparing to unpack .../${last}_2.30.0-1_amd64.deb ..."
echo "Unpacking $last (2.30.0-1) ..."
if [ "${APT_STUB_FAILS:-}" = 1 ]; then
  echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"
  exit 100
fi
echo "Setting up $last (2.30.0-1) ..."
STUB
printf '#!/bin/sh\nexec "$@"\n' > "$stubs/sudo"
chmod +x "$stubs"/*

run installing
[[ $status -eq 0 ]] || fail "a working install ended with status $status: $(cat "$work/installing.err")"
[[ ! -s "$work/installing.out" ]] || fail "installing wrote to standard output: $(cat "$work/installing.out")"
grep -q "libisal-dev" "$work/installing.err" || fail "it never said what it installs: $(cat "$work/installing.err")"
! grep -qE "Hit:|Unpacking|Setting up" "$work/installing.err" || fail "apt's output was shown: $(cat "$work/installing.err")"
grep -q "Setting up libisal-dev" "$work/installing.log" || fail "apt's output is not in the log"
lines=$(wc -l < "$work/installing.err")
((lines <= 6)) || fail "installing one package printed $lines lines: $(cat "$work/installing.err")"

export APT_STUB_FAILS=1
run failing
[[ $status -ne 0 ]] || fail "a failing apt-get install ended with status 0"
[[ ! -s "$work/failing.out" ]] || fail "the failure went to standard output"
grep -q "E: Sub-process /usr/bin/dpkg returned an error code" "$work/failing.err" ||
  fail "the failing step's output was not shown: $(cat "$work/failing.err")"
tail -n 1 "$work/failing.err" | grep -q "apt-get install failed (status 100) while installing libisal-dev" ||
  fail "the last line does not name the step, status and package: $(tail -n 1 "$work/failing.err")"

if ((failures > 0)); then
  echo "$failures failed" >&2
  exit 1
fi
echo "install-deps.sh: every case passed"
