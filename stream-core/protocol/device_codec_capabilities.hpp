#pragma once
// This device's codec capabilities, kept in the shared device codec
// inventory: a background run of the fixed probe plan stores its results
// under this device's context, and every reader looks at the stored report.
// The single decode and encode tests come from above (installProbes), as
// they need the decoder and the host's video encoder. Thread-safe; wait()
// blocks up to 90 s.
#include <cstdint>
#include <filesystem>
#include <functional>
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

  // The single tests of a run. Neither throws: a failure is "Unsupported".
  struct Probes {
    std::function<ZYLDeviceCodecResult(std::uint32_t codec, const ZYLDeviceCodecProfile&, bool rtpH264High)> decode;
    std::function<ZYLDeviceCodecResult(std::uint32_t codec, const ZYLDeviceCodecProfile&)> encode;
  };

  ZYLDeviceCodecCapabilities() = delete;

  static void installProbes(Probes probes);

  // Starts the probe plan in the background (nothing without probes, while
  // a run is pending, or without `force` when a complete report is stored).
  static void prepareStartup(bool force, const std::optional<ZYLDeviceCodecProfile>& selected = std::nullopt);
  static void recheck(const ZYLDeviceCodecProfile& profile);
  // Waits up to 90 s for a run, then results(profile).
  static std::vector<ZYLDeviceCodecResult> wait(const ZYLDeviceCodecProfile& profile);

  // Always present: "<context>|<generation>", the rows of a complete
  // report that reads back (none otherwise).
  static std::optional<Snapshot> snapshot();
  // A published value answers instead of the file; nullopt returns to it.
  static void publish(std::optional<Snapshot> snapshot);
  // The stored rows of one profile, in their order: "Decode" rows whose
  // profile is the decode form of `profile`, other rows whose profile is
  // `profile` itself; rows of the RTP High-profile test never.
  static std::vector<ZYLDeviceCodecResult> results(const ZYLDeviceCodecProfile& profile);

  static bool inspectionChecking();
  static std::optional<std::string> inspectionFailure();

  // "inventory-v1|apple-mobile-tv|<os>|<recipe>|<machine> libavcodec <version>".
  static std::string context();
};

// Points the shared inventory at another file (tests): no test reads the
// user's own inventory. operatingSystem replaces the system's version text
// in the context.
struct ZYLDeviceCodecCapabilitiesTestAccess {
  static void bind(const std::filesystem::path& file);
  static void setOperatingSystem(std::optional<std::string> text);
  static void uninstallProbes();
};

}  // namespace zyl::core
