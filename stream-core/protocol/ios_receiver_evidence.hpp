#pragma once
// A receiver's proof of what it decodes, as it publishes it in its
// capabilities, and the strict reader for it. A plain value; may cross
// threads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"

namespace zyl::core {

struct ZYLIOSReceiverEvidence {
  static constexpr std::size_t kMaximumRows = 4096;
  static constexpr std::size_t kMaximumGenerationBytes = 4096;
  static constexpr std::size_t kMaximumReasonBytes = 1024;
  static constexpr std::size_t kMaximumJSONBytes = 4'194'304;

  std::int64_t version = 1;
  std::string generation;  // of the receiver's codec inventory
  std::vector<ZYLDeviceCodecResult> rows;  // decode results
  std::string selectedCodec;  // "auto", "h264", "hevc" or "av1"

  // The four-member object; rows without "rtpH264High". An empty object
  // when it cannot be encoded.
  platform::Json json() const;

  // Nothing unless `value` is an object of exactly "version" (1),
  // "generation" (1..4096 UTF-8 bytes), "rows" (at most 4096 "Decode" rows
  // of codec 2, 3 or 4, support "Supported" or "Unsupported", a reason of at
  // most 1024 bytes, exactly the six row members with a ten-member profile
  // and no unavailable properties) and "selectedCodec", no larger than 4 MiB
  // as compact JSON. Never throws.
  static std::optional<ZYLIOSReceiverEvidence> parse(const std::optional<platform::Json>& value);

  friend bool operator==(const ZYLIOSReceiverEvidence&, const ZYLIOSReceiverEvidence&) = default;
};

}  // namespace zyl::core
