#!/bin/bash
# A resting host: the built zyl-stream started with a fresh HOME on an Xvfb
# of its own, in a network namespace of its own (its fixed ports meet no
# other program), with no peer at all. Samples the RSS and CPU of the
# application, of its engine worker and of its codec probe worker (while the
# inspection runs) every few seconds for the whole run, notes when the first
# window appears and when the codec inspection stored its report, then
# starts the application a second time on the same HOME to show that it
# takes the stored inventory instead of probing again.
#
#   bench/resting_host.sh [zyl-stream] [seconds] [sample-seconds]
#
# Defaults: build/default/app/zyl-stream (a release build: cmake --preset
# default; cmake --build --preset default --target zyl-stream), 600 s, 5 s.
# The samples go to $ZYL_RESTING_HOST_CSV (default: a file in the run's
# folder, named in the summary); the summary goes to standard output.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${ZYL_RESTING_HOST_INSIDE:-}" ]; then
  export ZYL_RESTING_HOST_INSIDE=1
  exec "$here/tests/support/private_network.sh" "$0" "$@"
fi

program=$(realpath "${1:-$here/build/default/app/zyl-stream}")
seconds=${2:-600}
every=${3:-5}
ticks=$(getconf CLK_TCK)
[ -x "$program" ] || { echo "resting_host.sh: no executable at $program" >&2; exit 2; }

run=$(mktemp -d /tmp/zyl-resting-host-XXXXXX)
csv=${ZYL_RESTING_HOST_CSV:-$run/samples.csv}
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  [ -n "${ZYL_RESTING_HOST_KEEP:-}" ] || rm -rf "$run"
}
trap cleanup EXIT

# An X server on a display number it picks itself.
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp >"$run/display" 2>"$run/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
[ -s "$run/display" ] || { echo "resting_host.sh: Xvfb reported no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$run/display")"

home="$run/home"
mkdir -p "$home"
inventory="$home/data/ZYL Stream/codec/device-inventory-v1.json"

now() { date +%s.%N; }
# utime + stime of a process, in clock ticks; 0 once it is gone.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
threads() { awk '/^Threads:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
worker_of() { pgrep -P "$1" -f -- '--engine-worker' | head -n1 || true; }
prober_of() { pgrep -P "$1" -f -- '--codec-probe-worker' | head -n1 || true; }
inventory_state() { [ -f "$inventory" ] && jq -r '"\(.state) \(.generation)"' "$inventory" 2>/dev/null || echo "none 0"; }
window_shown() { xwininfo -root -children 2>/dev/null | grep -q '"ZYL Stream"'; }

start_app() {
  env -u ZYL_KEYCHAIN_DIR HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" "$program" >>"$run/app.log" 2>&1 &
  app_pid=$!
}

# Samples one launch for `$1` seconds; sets first_window_s, window_rss_kb,
# inspected_s, and the last samples' figures.
sample_launch() {
  local duration=$1 label=$2
  local started last_app last_worker last_prober last_t worker prober t app_ticks worker_ticks prober_ticks state
  started=$(now)
  first_window_s= window_rss_kb= inspected_s=
  last_t=$started last_app=0 last_worker=0 last_prober=0 worker= prober=
  while :; do
    t=$(now)
    kill -0 "$app_pid" 2>/dev/null || { echo "resting_host.sh: zyl-stream ended (see $run/app.log)" >&2; exit 1; }
    if [ -z "$first_window_s" ] && window_shown; then
      first_window_s=$(echo "$t - $started" | bc)
      window_rss_kb=$(rss_kb "$app_pid")
    fi
    state=$(inventory_state)
    if [ -z "$inspected_s" ] && [ "${state%% *}" = Complete ]; then inspected_s=$(echo "$t - $started" | bc); fi
    [ -n "$worker" ] && [ -d "/proc/$worker" ] || { worker=$(worker_of "$app_pid"); last_worker=$(cpu_ticks "${worker:-0}"); }
    # A probe worker lives only while the inspection runs; its CPU counts from its start.
    [ -n "$prober" ] && [ -d "/proc/$prober" ] || { prober=$(prober_of "$app_pid"); last_prober=0; }
    if [ "$(echo "$t - $last_t >= $every" | bc)" = 1 ] ; then
      app_ticks=$(cpu_ticks "$app_pid")
      worker_ticks=$(cpu_ticks "${worker:-0}")
      prober_ticks=$(cpu_ticks "${prober:-0}")
      local span
      span=$(echo "$t - $last_t" | bc)
      app_cores=$(echo "scale=3; ($app_ticks - $last_app) / $ticks / $span" | bc)
      worker_cores=$(echo "scale=3; ($worker_ticks - $last_worker) / $ticks / $span" | bc)
      prober_cores=$(echo "scale=3; ($prober_ticks - $last_prober) / $ticks / $span" | bc)
      [ "$(echo "$prober_cores < 0" | bc)" = 1 ] && prober_cores=0
      app_rss_kb=$(rss_kb "$app_pid")
      worker_rss_kb=$(rss_kb "${worker:-0}")
      printf '%s,%.1f,%s,%s,%s,%s,%s,%s,%s,%s\n' "$label" "$(echo "$t - $started" | bc)" "$app_rss_kb" "$app_cores" \
        "$(threads "$app_pid")" "$worker_rss_kb" "$worker_cores" "$(rss_kb "${prober:-0}")" "$prober_cores" \
        "$state" >>"$csv"
      last_t=$t last_app=$app_ticks last_worker=$worker_ticks last_prober=$prober_ticks
    fi
    [ "$(echo "$t - $started >= $duration" | bc)" = 1 ] && break
    sleep 0.2
  done
}

echo "launch,seconds,app_rss_kb,app_cores,app_threads,worker_rss_kb,worker_cores,probes_rss_kb,probes_cores,inventory" >"$csv"

start_app
sample_launch "$seconds" first
first_window=$first_window_s first_window_rss=$window_rss_kb inspection=$inspected_s
end_rss=$app_rss_kb end_worker_rss=$worker_rss_kb
generation_after_first=$(inventory_state)
# CPU once the inspection has finished: the mean of the samples after it,
# the application's and its engine worker's together.
idle_cores=$(awk -F, -v from="${inspection:-1e9}" '$1 == "first" && $2 > from + '"$every"' { s += $4 + $7; n++ }
  END { if (n) printf "%.3f", s / n; else print "n/a" }' "$csv")
inspecting_cores=$(awk -F, -v to="${inspection:-1e9}" '$1 == "first" && $2 <= to { s += $4 + $9; n++ }
  END { if (n) printf "%.2f", s / n; else print "n/a" }' "$csv")
peak_rss=$(awk -F, '$1 == "first" && $3 > m { m = $3 } END { print m }' "$csv")
peak_probes_rss=$(awk -F, '$1 == "first" && $8 > m { m = $8 } END { print m + 0 }' "$csv")
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=

# The second start on the same HOME.
start_app
sample_launch 60 second
second_window=$first_window_s second_window_rss=$window_rss_kb
second_cores=$(awk -F, '$1 == "second" && $2 > 15 { s += $4 + $7 + $9; n++ }
  END { if (n) printf "%.3f", s / n; else print "n/a" }' "$csv")
second_checking=$(awk -F, '$1 == "second" && $10 ~ /^Checking/ { n++ } END { print n + 0 }' "$csv")
generation_after_second=$(inventory_state)
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=

mb() { echo "scale=1; ${1:-0} / 1024" | bc; }
cat <<EOF
zyl-stream: $program
first launch, ${seconds} s:
  first window after ${first_window:-never} s, RSS then $(mb "$first_window_rss") MB
  inspection stored its report after ${inspection:-never} s (inventory: $generation_after_first)
  RSS at the end $(mb "$end_rss") MB (ratio to the first window $(echo "scale=2; ${end_rss:-0} / ${first_window_rss:-1}" | bc)), peak $(mb "$peak_rss") MB; engine worker $(mb "$end_worker_rss") MB
  codec probe worker while inspecting: peak RSS $(mb "$peak_probes_rss") MB; application and probe worker $inspecting_cores cores
  CPU after the inspection: $idle_cores cores (application and engine worker, mean of the later samples)
second launch, same HOME, 60 s:
  first window after ${second_window:-never} s, RSS then $(mb "$second_window_rss") MB
  samples that saw "Checking": $second_checking; inventory afterwards: $generation_after_second
  CPU after 15 s: $second_cores cores (application, engine worker, any probe worker)
samples: $csv
EOF
