#!/usr/bin/env bash
# Regenerates the key frames in stream-core/receiver/samples/ with libavcodec's encoders
# (libx264, libx265, SVT-AV1 / libaom). Run from anywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -I"$root" \
  "$root/scripts/codec-samples/generate_codec_samples.cpp" "$root/codec-preparation/av1_configuration.cpp" \
  $(pkg-config --cflags --libs libavcodec libavutil) -o "$work/generate_codec_samples"
"$work/generate_codec_samples" "$root/stream-core/receiver/samples"
