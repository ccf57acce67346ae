#!/usr/bin/env bash
# Starts or stops the X server the capture tests draw on and grab from: an
# Xvfb that chooses a free display number and writes it to <folder>/display.
#   xvfb_server.sh start|stop <folder>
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
    stop
    mkdir -p "$folder"
    chmod 700 "$folder"
    exec 3>"$folder/number"
    setsid Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp >"$folder/log" 2>&1 </dev/null &
    echo $! >"$folder/pid"
    exec 3>&-
    for _ in $(seq 100); do
      if [[ -s "$folder/number" ]]; then
        echo ":$(tr -d '\n' <"$folder/number")" >"$folder/display"
        exit 0
      fi
      sleep 0.1
    done
    echo "Xvfb did not start:" >&2
    cat "$folder/log" >&2
    stop
    exit 1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start|stop <folder>" >&2
    exit 2
    ;;
esac
