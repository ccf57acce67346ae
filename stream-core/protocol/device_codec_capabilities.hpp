#pragma once
// The current publication of this device's codec inventory: the generation
// text that native profiles name and the probe results behind it. The
// owner of the inventory publishes; the stream start and the receiver's
// capability records read. Thread-safe.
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
  // The published rows of one profile, in their order: "Decode" rows whose
  // profile is the decode form of `profile`, other rows whose profile is
  // `profile` itself; rows of the RTP High-profile test never. Empty without
  // a publication.
  static std::vector<ZYLDeviceCodecResult> results(const ZYLDeviceCodecProfile& profile);
};

}  // namespace zyl::core
