#pragma once
// One supported "Decode" row of this device's codec inventory, at the
// standard decode profile resized to width × height.
#include <cstdint>
#include <optional>

#include "stream-core/protocol/device_codec_profile.hpp"

namespace zyl::core::test {

inline ZYLDeviceCodecResult decodeRow(std::uint32_t codec, std::int64_t width, std::int64_t height,
                                      std::optional<bool> rtpH264High = std::nullopt) {
  ZYLDeviceCodecResult row;
  row.codec = codec;
  row.operation = "Decode";
  row.support = "Supported";
  row.profile = ZYLDeviceCodecProfile::standard().decoderProfile();
  row.profile.width = width;
  row.profile.height = height;
  row.rtpH264High = rtpH264High;
  return row;
}

}  // namespace zyl::core::test
