#!/usr/bin/env bash
# Starts or stops an X server for tests that picks a free display number and
# writes it to <folder>/display: an Xvfb, or, given an xorg.conf, an Xorg
# (the mode-switching tests use one with the dummy driver, no hardware).
#   x_server.sh start <folder> [xorg.conf] | stop <folder>
set -euo pipefail
action=$1
folder=$2

stop() {
  if [[ -f "$folder/pid" ]]; then
    kill "$(cat "$folder/pid")" 2>/dev/null || true
  fi
  rm -rf "$folder"
}

case "$action" in
  start)
    config=${3:-}
    stop
    mkdir -p "$folder"
    chmod 700 "$folder"
    exec 3>"$folder/number"
    if [[ -z "$config" ]]; then
      name=Xvfb
      setsid Xvfb -displayfd 3 -screen 0 1280x720x24 -noreset -nolisten tcp >"$folder/output" 2>&1 </dev/null &
    else
      name="Xorg with $config"
      setsid Xorg -displayfd 3 -config "$config" -noreset -nolisten tcp -sharevts -novtswitch \
        -logfile "$folder/log" >"$folder/output" 2>&1 </dev/null &
    fi
    echo $! >"$folder/pid"
    exec 3>&-
    for _ in $(seq 150); do
      if [[ -s "$folder/number" ]]; then
        echo ":$(tr -d '\n' <"$folder/number")" >"$folder/display"
        exit 0
      fi
      sleep 0.1
    done
    echo "$name did not start:" >&2
    cat "$folder/output" >&2 || true
    stop
    exit 1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start <folder> [xorg.conf] | stop <folder>" >&2
    exit 2
    ;;
esac
