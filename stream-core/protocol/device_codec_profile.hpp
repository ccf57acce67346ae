#pragma once
// One codec profile of this device's encode or decode probes, and one probe
// result, as the device codec inventory stores them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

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
  // The same profile with the two encoder-only fields neutral (no frame
  // delay, speed first): the form decode probes and decode results use.
  ZYLDeviceCodecProfile decoderProfile() const;
  // Width, height, frame rate, bit depth, HDR and 4:4:4 equal.
  bool sameDecodeMedia(const ZYLDeviceCodecProfile& other) const;

  // The ten-member object named after the fields.
  platform::Json json() const;
  // Exactly the ten members, integers (fitting 64 bits) and booleans where
  // the fields have them; nothing otherwise.
  static std::optional<ZYLDeviceCodecProfile> fromJson(const platform::Json& value);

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

  // One line for people: operation, codec, size, rate, depth and verdict,
  // e.g. "Encode · HEVC / H.265 · VideoToolbox · 1920 × 1080 · 60 FPS · 8-bit · Supported".
  std::string summary() const;
  // "rtpH264High" is written only when present.
  platform::Json json() const;
  // Every member but "rtpH264High" required, no other member, each of its
  // field's type; nothing otherwise. Values are not range-checked.
  static std::optional<ZYLDeviceCodecResult> fromJson(const platform::Json& value);

  friend bool operator==(const ZYLDeviceCodecResult&, const ZYLDeviceCodecResult&) = default;
};

}  // namespace zyl::core
