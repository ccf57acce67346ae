#!/bin/sh
# The WebRTC path's delay beside the native path's in one run: for 1080p60
# and 720p30, host_pipeline_bench (host timestamp -> decoded picture) and
# webrtc_video_bench (submission -> picture) take turns, each in a network
# namespace of its own, on the same pinned cores and priority, REPEAT times;
# then the medians of each side and their ratio (WebRTC / native) at p50 and
# p90, with the load average before and after.
# Usage: bench/webrtc_beside_native.sh BUILD_DIR [CPUS] [REPEAT]
set -eu
build=${1:?usage: $0 BUILD_DIR [CPUS] [REPEAT]}
cpus=${2:-8-14}
repeat=${3:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {  # name, then the command
  name=$1
  shift
  nice -n -10 taskset -c "$cpus" "$here/tests/support/private_network.sh" "$@" \
    --benchmark_repetitions=1 --benchmark_out="$out/$name.json" --benchmark_out_format=json > "$out/$name.log" 2>&1 ||
    { echo "$name failed:" >&2; tail -20 "$out/$name.log" >&2; exit 1; }
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for turn in $(seq "$repeat"); do
  for media in 1080p60 720p30; do
    case $media in
      1080p60) size=1920x1080 fps=60 ;;
      720p30) size=1280x720 fps=30 ;;
    esac
    run "native-$media-$turn" "$build/bench/host_pipeline_bench" --size=$size --fps=$fps --benchmark_filter=BM_Stream
    run "webrtc-$media-$turn" "$build/bench/webrtc_video_bench" --benchmark_filter="BM_WebRTCVideo/$media/loopback"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$out" "$repeat" << 'EOF'
import json, statistics, sys
folder, repeat = sys.argv[1], int(sys.argv[2])
def counter(name, key):
    values = []
    for turn in range(1, repeat + 1):
        with open(f"{folder}/{name}-{turn}.json") as file:
            for run in json.load(file)["benchmarks"]:
                if run.get("run_type") == "iteration" and key in run:
                    values.append(run[key])
    return statistics.median(values) if values else 0
print(f"{'stream':10} {'':4} {'native ms':>10} {'WebRTC ms':>10} {'ratio':>6}   encode native / WebRTC, WebRTC encoded -> decoder")
for media in ("1080p60", "720p30"):
    for share in ("p50", "p90"):
        native = counter(f"native-{media}", f"timestamp_to_picture_{share}_ms")
        webrtc = counter(f"webrtc-{media}", f"submit_to_picture_{share}_ms")
        extra = ""
        if share == "p50":
            extra = "   %.1f / %.1f, %.1f ms" % (counter(f"native-{media}", "engine:encodeAverageMs"),
                                               counter(f"webrtc-{media}", "stage_encode_ms"),
                                               counter(f"webrtc-{media}", "stage_encoded_to_decoder_ms"))
        print(f"{media:10} {share:4} {native:10.1f} {webrtc:10.1f} {webrtc / native if native else 0:6.2f}{extra}")
EOF
