#pragma once
// One codec profile of this device's encode or decode probes, and one probe
// result, as the device codec inventory stores them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::core {

// The video backend that summaries name: people reading them should learn
// what really encodes and decodes here.
inline constexpr std::string_view kCodecSummaryBackend = "FFmpeg";

// Every field starts at zero (the readers fill each one); standard() is the
// profile a probe or an offer starts from.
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

  // 1920 x 1080 at 60 fps, 8-bit, 20,000,000 bit/s, low latency, SDR 4:2:0,
  // no frame delay, speed first.
  static ZYLDeviceCodecProfile standard();

  // The C record of the media policy: each integer clamped to
  // 0..4,294,967,295 (negative gives 0), the flags as 0 or 1. The two
  // encoder-only fields have no place there.
  ZYLCodecProfile native() const;
  // The same profile with the two encoder-only fields neutral (no frame
  // delay, speed first): the form decode probes and decode results use.
  ZYLDeviceCodecProfile decoderProfile() const;
  // Width, height, frame rate, bit depth, bitrate, HDR and 4:4:4 equal (low
  // latency and the encoder-only fields may differ).
  bool sameMedia(const ZYLDeviceCodecProfile& other) const;
  // As sameMedia, the bitrate left out too.
  bool sameDecodeMedia(const ZYLDeviceCodecProfile& other) const;

  // The ten-member object named after the fields.
  platform::Json json() const;
  // Exactly the ten members, integers (fitting 64 bits) and booleans where
  // the fields have them; nothing otherwise.
  static std::optional<ZYLDeviceCodecProfile> fromJson(const platform::Json& value);

  friend bool operator==(const ZYLDeviceCodecProfile&, const ZYLDeviceCodecProfile&) = default;
};

struct ZYLDeviceCodecResult {
  std::uint32_t codec = 0;  // 2 H.264, 3 HEVC, 4 AV1
  std::string operation;    // "Decode" for decode probes
  std::string support;      // "Supported" or "Unsupported"
  std::string reason;
  ZYLDeviceCodecProfile profile;
  std::vector<std::string> unavailableEncoderProperties;
  std::optional<bool> rtpH264High;

  // `support` is exactly "Supported".
  bool supported() const { return support == "Supported"; }
  // One line for people: operation, codec, size, rate, depth and verdict,
  // e.g. "Encode · HEVC / H.265 · FFmpeg · 1920 × 1080 · 60 FPS · 8-bit · Supported".
  std::string summary() const;
  // "rtpH264High" is written only when present.
  platform::Json json() const;
  // Every member but "rtpH264High" required, no other member, each of its
  // field's type; nothing otherwise. Values are not range-checked.
  static std::optional<ZYLDeviceCodecResult> fromJson(const platform::Json& value);

  friend bool operator==(const ZYLDeviceCodecResult&, const ZYLDeviceCodecResult&) = default;
};

}  // namespace zyl::core
