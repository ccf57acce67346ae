#pragma once
// The fixed probe plan of this device and the report it is stored as.
// Pure functions over the injected single tests; the plan runs them one
// after the other on the calling thread.
#include <optional>
#include <string>
#include <vector>

#include "stream-core/protocol/device_codec_capabilities.hpp"

namespace zyl::core {

struct DeviceCodecPlan {
  std::vector<ZYLDeviceCodecProfile> decodeProfiles;
  std::vector<ZYLDeviceCodecProfile> encodeProfiles;
};

// The decode list (grid, selection, decoder forms of the encode list) and
// the encode list (balanced responses, fixed-rate twins, selection).
DeviceCodecPlan deviceCodecPlan(const std::optional<ZYLDeviceCodecProfile>& selected);

// Decode and encode per decode profile and codec, the RTP High tests, then
// H.264 and HEVC for each encode-only profile.
std::vector<ZYLDeviceCodecResult> runDeviceCodecPlan(const ZYLDeviceCodecCapabilities::Probes& probes,
                                                     const std::optional<ZYLDeviceCodecProfile>& selected);

// The report the inventory stores: one record per run of equal profiles.
// Throws for results that cannot be stored.
std::string storedDeviceCodecData(const std::vector<ZYLDeviceCodecResult>& results);
// The results of a stored report; throws std::system_error
// fileReadCorruptFile (or the JSON parser's error) for anything it did not write.
std::vector<ZYLDeviceCodecResult> storedDeviceCodecResults(const std::string& report);

}  // namespace zyl::core
