#pragma once
// The capability document this device declares as a host to receivers that
// may invite it, built from the published codec inventory: whether it can
// capture, the native stream version and latency mode, the inventory
// generation, the encode profiles its probes tried for the offered profile
// and which of the two codecs work. Thread-safe; never throws for a
// well-formed inventory.
#include <optional>

#include "platform/json.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"

namespace zyl::core {

// The six members "captureAvailable", "nativeIOSVersion" (1),
// "nativeIOSEncoderLowLatency", "codecInventoryGeneration" (empty without a
// publication), "mediaProfiles" and "encoders" (H.264, then HEVC). Encode
// rows count when their codec is `codec` (either when none) and their
// profile agrees with `profile` in size, rate, latency mode, frame delay and
// speed priority.
platform::Json declaredHostCapabilities(bool captureAvailable, const ZYLDeviceCodecProfile& profile,
                                        std::optional<ZYLVideoEncoderCodec> codec);

}  // namespace zyl::core
