#pragma once
// One codec profile of this device's encode or decode probes, and one probe
// result, as the device codec inventory stores them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zyl::core {

struct ZYLDeviceCodecNativeProfile;

struct ZYLDeviceCodecProfile {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  std::int64_t bitDepth = 0;
  std::int64_t bitrate = 0;
  bool lowLatency = false;
  bool hdr = false;
  bool chroma444 = false;
  std::int64_t maximumFrameDelayCount = 0;
  bool prioritizeEncodingSpeed = false;

  // The integer form of the C side.
  ZYLDeviceCodecNativeProfile native() const;

  friend bool operator==(const ZYLDeviceCodecProfile&, const ZYLDeviceCodecProfile&) = default;
};

// Each integer clamped to 0..4,294,967,295; the flags as 0 or 1.
struct ZYLDeviceCodecNativeProfile {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::uint32_t bitDepth = 0;
  std::uint32_t bitrate = 0;
  std::uint32_t lowLatency = 0;
  std::uint32_t hdr = 0;
  std::uint32_t chroma444 = 0;
  std::uint32_t maximumFrameDelayCount = 0;

  friend bool operator==(const ZYLDeviceCodecNativeProfile&, const ZYLDeviceCodecNativeProfile&) = default;
};

struct ZYLDeviceCodecResult {
  std::uint32_t codec = 0;  // 2 H.264, 3 HEVC, 4 AV1
  std::string operation;    // "Decode" for decode probes
  std::string support;      // "Supported" or "Unsupported"
  std::string reason;
  ZYLDeviceCodecProfile profile;
  std::vector<std::string> unavailableEncoderProperties;
  std::optional<bool> rtpH264High;

  friend bool operator==(const ZYLDeviceCodecResult&, const ZYLDeviceCodecResult&) = default;
};

}  // namespace zyl::core
