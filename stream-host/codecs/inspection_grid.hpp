#pragma once
// The body of one device inspection: the fixed grid of profiles and the
// order in which each profile's probes run. Runs on the caller's thread
// (the inventory's worker) and blocks it for as long as the probes take.
#include <optional>
#include <vector>

#include "stream-host/codecs/codec_probe_runner.hpp"
#include "stream-host/codecs/device_report.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"

namespace zyl::host {

// The profiles to probe, in order: nine native base profiles (1280×720,
// 1920×1080, 3840×2160 at 30, 60, 120 fps), their rtp copies, the ladder
// profiles of the media routes' automatic bitrates (sizes at least 720
// high), then `selected` as native and as rtp; no profile twice.
std::vector<RuntimeCodecProfile> inspectionProfiles(const std::optional<RuntimeCodecProfile>& selected);

// Probes every profile (per codec H.264, HEVC, AV1: hardware-only encode,
// then decode; a native profile adds software-only H.264 and HEVC encodes)
// and the H.264 4:4:4 keys 1:0, 1:1, 0:0, 0:1, 2:0, 2:1, in that order.
DeviceReport runInspection(CodecProbeRunner& runner, const std::optional<RuntimeCodecProfile>& selected);

}  // namespace zyl::host
