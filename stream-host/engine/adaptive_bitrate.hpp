#pragma once
// How a native session follows the player's network reports: the bitrate
// steps down under pressure and back up when the link is healthy, and,
// when the profile allows it, the capture size steps along its ladder.
// Plain values used by one thread at a time (the sender's feedback handler).
#include <cstdint>
#include <optional>

#include "stream-host/profile/stream_dimensions.hpp"
#include "stream-host/sender/host_transport_pressure.hpp"

namespace zyl::host {

// What one network report and the latest other figures say.
struct ReceiverConditions {
  double lossPercent = 0;
  std::int64_t decoderQueue = 0;
  std::int64_t mediaQueue = 0;
  std::uint32_t thermalStatus = 0;      // from the latest performance report
  std::uint32_t availableMemoryMB = 0;  // 0: unknown
  HostTransportPressure pressure = HostTransportPressure::none;
};

struct AdaptiveBitrateController {
  static constexpr std::int64_t kFloorMbps = 3;
  static constexpr std::int64_t kStepUpMbps = 2;
  static constexpr std::int64_t kHealthyReportsToRise = 15;
  static constexpr std::int64_t kCooldownReports = 3;

  std::int64_t baseMbps;  // the profile's; never exceeded
  std::int64_t currentMbps;
  std::int64_t pressureReports = 0;
  std::int64_t healthyReports = 0;
  std::int64_t cooldownReports = 0;

  explicit AdaptiveBitrateController(std::int64_t profileMbps) : baseMbps(profileMbps), currentMbps(profileMbps) {}

  // Thermal at most 1, loss under 1 %, decoder queue at most 2, media queue
  // at most 7, memory unknown or at least 256 MB, and no send pressure.
  static bool healthy(const ReceiverConditions& conditions);
  // One network report; `warm` once 5 s of the session have passed (no step
  // down before). The new total bitrate when it changed.
  std::optional<std::int64_t> report(const ReceiverConditions& conditions, bool warm);

 private:
  std::int64_t apply(std::int64_t mbps);
};

// Thermal above 2, loss of 3 % or more, decoder queue above 4, media queue
// above 11, or memory known and under 192 MB.
bool resolutionPressure(const ReceiverConditions& conditions);
// One network report for the resolution (nothing before `warm`): four bad
// reports step one size down, thirty good ones one size up to the base,
// with cool-downs of 8 and 15 reports. The new size when it changed.
std::optional<StreamDimensions> adaptResolution(AdaptiveResolutionController& controller,
                                                const ReceiverConditions& conditions, bool warm);

}  // namespace zyl::host
