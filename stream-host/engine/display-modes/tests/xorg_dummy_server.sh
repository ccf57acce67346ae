#!/usr/bin/env bash
# Starts or stops the X server the mode-switching tests change modes on: an
# Xorg with the dummy driver (no hardware) that chooses a free display
# number and writes it to <folder>/display.
#   xorg_dummy_server.sh start|stop <folder> <xorg.conf>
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
    config=$3
    stop
    mkdir -p "$folder"
    chmod 700 "$folder"
    exec 3>"$folder/number"
    setsid Xorg -displayfd 3 -config "$config" -noreset -nolisten tcp -sharevts -novtswitch \
      -logfile "$folder/log" >"$folder/output" 2>&1 </dev/null &
    echo $! >"$folder/pid"
    exec 3>&-
    for _ in $(seq 150); do
      if [[ -s "$folder/number" ]]; then
        echo ":$(tr -d '\n' <"$folder/number")" >"$folder/display"
        exit 0
      fi
      sleep 0.1
    done
    echo "Xorg with the dummy driver did not start:" >&2
    cat "$folder/output" >&2 || true
    stop
    exit 1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start <folder> <xorg.conf> | stop <folder>" >&2
    exit 2
    ;;
esac
