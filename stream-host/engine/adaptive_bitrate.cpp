/*
 * Turns network reports into a new bitrate or capture size by counting good and bad reports in a
 * row and waiting out a cool-down after a change. Time is measured in calls, so each report must
 * be passed in exactly once. A returned value is already stored as the current one; an empty
 * result means nothing changed.
 */
#include "stream-host/engine/adaptive_bitrate.hpp"

#include <algorithm>

namespace zyl::host {
namespace {

// These four steer the resolution only; the bitrate has its own limits in the controller.
constexpr std::int64_t kBadReportsToShrink = 4;
constexpr std::int64_t kGoodReportsToGrow = 30;
constexpr std::int64_t kCooldownAfterShrink = 8;
constexpr std::int64_t kCooldownAfterGrowth = 15;

}  // namespace

bool AdaptiveBitrateController::healthy(const ReceiverConditions& c) {
  return c.thermalStatus <= 1 && c.lossPercent < 1.0 && c.decoderQueue <= 2 && c.mediaQueue <= 7 &&
         (c.availableMemoryMB == 0 || c.availableMemoryMB >= 256) && c.pressure == HostTransportPressure::none;
}

std::optional<std::int64_t> AdaptiveBitrateController::report(const ReceiverConditions& conditions, bool warm) {
  if (healthy(conditions)) {
    ++healthyReports;
    pressureReports = 0;
  } else {
    ++pressureReports;
    healthyReports = 0;
  }
  // Counted down before it is tested, so with a cool-down of 3 the third report after a change can
  // already act. The good and bad runs go on counting meanwhile.
  if (cooldownReports > 0) --cooldownReports;

  if (warm) {
    if (cooldownReports != 0) return std::nullopt;
    // Severe send pressure also makes the report unhealthy, so the bad run is at least 1 here and
    // the step down comes at once.
    const std::int64_t needed = conditions.pressure == HostTransportPressure::severe ? 1 : 2;
    if (pressureReports >= needed) {
      // The fraction is cut off: 12 becomes 9, not 9.6. At the floor of 3 the result is 3 again,
      // and the test below keeps that from counting as a change.
      const auto lower = std::max(static_cast<std::int64_t>(static_cast<double>(currentMbps) * 0.8), kFloorMbps);
      pressureReports = 0;
      if (lower < currentMbps) return apply(lower);
      return std::nullopt;
    }
  }
  // The last step is cut to the base: 19 of 20 rises to 20, not 21. apply clears the good run, so
  // each further step needs 15 more good reports.
  if (cooldownReports == 0 && healthyReports >= kHealthyReportsToRise && currentMbps < baseMbps)
    return apply(std::min(currentMbps + kStepUpMbps, baseMbps));
  return std::nullopt;
}

std::int64_t AdaptiveBitrateController::apply(std::int64_t mbps) {
  currentMbps = mbps;
  healthyReports = 0;
  cooldownReports = kCooldownReports;
  return mbps;
}

// Looser than `healthy`: a loss of 2 % holds the bitrate back but counts as a good report for the
// resolution.
bool resolutionPressure(const ReceiverConditions& c) {
  return c.thermalStatus > 2 || c.lossPercent >= 3.0 || c.decoderQueue > 4 || c.mediaQueue > 11 ||
         (c.availableMemoryMB != 0 && c.availableMemoryMB < 192);
}

std::optional<StreamDimensions> adaptResolution(AdaptiveResolutionController& controller,
                                                const ReceiverConditions& conditions, bool warm) {
  if (!warm) return std::nullopt;
  if (controller.cooldownReports > 0) --controller.cooldownReports;
  if (resolutionPressure(conditions)) {
    ++controller.pressureReports;
    controller.healthyReports = 0;
    // Under lasting pressure the bad run passes four during the cool-down, so the next step down
    // comes on the eighth report.
    if (controller.cooldownReports != 0 || controller.pressureReports < kBadReportsToShrink) return std::nullopt;
    controller.pressureReports = 0;
    const auto next = controller.nextLower(controller.current);
    if (next == controller.current) return std::nullopt;  // the smallest size: no cool-down either
    controller.current = next;
    controller.cooldownReports = kCooldownAfterShrink;
    return next;
  }
  ++controller.healthyReports;
  controller.pressureReports = 0;
  if (controller.cooldownReports != 0 || controller.healthyReports < kGoodReportsToGrow ||
      controller.current == controller.base)
    return std::nullopt;
  controller.healthyReports = 0;
  controller.current = controller.nextHigher(controller.current);
  // Growing again takes 30 good reports anyway, so this cool-down matters for shrinking, which it
  // holds off for the next 14 reports.
  controller.cooldownReports = kCooldownAfterGrowth;
  return controller.current;
}

}  // namespace zyl::host
