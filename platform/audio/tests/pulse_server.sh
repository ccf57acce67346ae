#!/usr/bin/env bash
# Starts or stops the PulseAudio server the audio tests talk to: a private
# server on a unix socket in its own folder, with null sinks and one null
# source (a microphone) the tests know.
#   pulse_server.sh start|stop <folder>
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
    # Sinks before the socket: once the socket exists, every sink does.
    cat > "$folder/setup.pa" <<SCRIPT
load-module module-null-sink sink_name=zyl_zeta sink_properties=device.description=Zeta
update-sink-proplist zyl_zeta device.bus=usb
load-module module-null-sink sink_name=zyl_alpha rate=48000 channels=6 channel_map=front-left,front-right,front-center,lfe,rear-left,rear-right sink_properties=device.description=alpha
load-module module-null-sink sink_name=zyl_beta sink_properties=device.description=Beta
load-module module-null-sink sink_name=zyl_mute sink_properties=device.description=Mute
load-module module-null-sink sink_name=zyl_quiet sink_properties=device.description=Quiet
load-module module-null-sink sink_name=zyl_tap sink_properties=device.description=Tap
set-default-sink zyl_zeta
load-module module-null-source source_name=zyl_microphone description=Desk
set-default-source zyl_zeta.monitor
load-module module-native-protocol-unix auth-anonymous=1 socket=$folder/native
SCRIPT
    HOME="$folder" XDG_RUNTIME_DIR="$folder" XDG_CONFIG_HOME="$folder/config" setsid \
      pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -F "$folder/setup.pa" \
      >"$folder/log" 2>&1 </dev/null &
    echo $! >"$folder/pid"
    for _ in $(seq 100); do
      if [[ -S "$folder/native" ]]; then exit 0; fi
      sleep 0.1
    done
    echo "PulseAudio did not start:" >&2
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
