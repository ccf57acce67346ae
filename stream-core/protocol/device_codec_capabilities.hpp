#pragma once
// The current publication of this device's codec inventory: the generation
// text that native profiles name and the decode results behind it. The
// owner of the inventory publishes; the stream start reads. Thread-safe.
#include <optional>
#include <string>
#include <vector>

#include "stream-core/protocol/device_codec_profile.hpp"

namespace zyl::core {

struct ZYLDeviceCodecCapabilities {
  struct Snapshot {
    std::string generation;
    std::vector<ZYLDeviceCodecResult> rows;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };

  ZYLDeviceCodecCapabilities() = delete;

  // Absent until something was published.
  static std::optional<Snapshot> snapshot();
  // Replaces the publication; nothing withdraws it.
  static void publish(std::optional<Snapshot> snapshot);
};

}  // namespace zyl::core
