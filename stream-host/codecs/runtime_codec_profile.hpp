#pragma once
// A video profile the codec probes are asked about, and its C form.
// Plain value; callable from any thread.
#include <cstdint>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::host {

struct RuntimeCodecProfile {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  std::int64_t bitDepth = 8;  // 8 or 10
  std::int64_t bitrate = 0;   // bits per second
  bool lowLatency = false;
  bool hdr = false;
  bool chroma444 = false;
  bool rtp = false;  // meant for the smart engine's RTP path, not the native stream

  // The C record: each number held to 0..4,294,967,295, flags as 0 or 1;
  // `rtp` is not carried.
  ZYLCodecProfile native() const;

  friend bool operator==(const RuntimeCodecProfile&, const RuntimeCodecProfile&) = default;
};

// The nine keys, all required: numbers as JSON integers, flags as JSON
// Booleans; anything else throws platform::JsonError.
void to_json(platform::Json& json, const RuntimeCodecProfile& profile);
void from_json(const platform::Json& json, RuntimeCodecProfile& profile);

}  // namespace zyl::host
