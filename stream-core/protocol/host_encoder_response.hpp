#pragma once
// The four encoder response settings of the client's settings screens and
// the encode profile each gives for a size and frame rate. A plain value.
#include <array>
#include <cstdint>
#include <optional>

#include "stream-core/protocol/device_codec_profile.hpp"

namespace zyl::core {

class ZYLHostEncoderResponse {
 public:
  enum Case : int { lowestLatency = 0, balanced = 1, capped = 2, smoothest = 3 };

  constexpr ZYLHostEncoderResponse(Case value) : value_(value) {}  // NOLINT: a case is a response

  // Nothing for a raw value other than 0..3.
  static std::optional<ZYLHostEncoderResponse> fromRawValue(int rawValue);
  static constexpr std::array<Case, 4> allCases() { return {lowestLatency, balanced, capped, smoothest}; }

  constexpr int rawValue() const { return value_; }
  constexpr Case value() const { return value_; }

  // 8-bit SDR 4:2:0 of that size and rate; (7, or 12 from 1920 wide or 1080
  // high) x max(fps, 30) / 30 Mbit/s, at most 35; low latency only for
  // lowestLatency within 1920 x 1080 in either orientation; a frame delay of
  // the raw value; speed first for lowestLatency and balanced.
  ZYLDeviceCodecProfile profile(std::int64_t width, std::int64_t height, std::int64_t fps) const;

  friend constexpr bool operator==(ZYLHostEncoderResponse, ZYLHostEncoderResponse) = default;

 private:
  Case value_;
};

}  // namespace zyl::core
