/*
 * Narrows a mode list to the candidates for a stream and keeps the best in a single pass. choose
 * drops unusable modes, those of another aspect ratio and, when matching the stream's rate, the
 * slower ones. Each survivor is compared with the best so far by Request, which holds the wanted
 * size and target rate.
 */
#include "stream-host/engine/display-modes/display_mode_selection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zyl::host {
namespace {

double aspect(std::int64_t width, std::int64_t height) {
  // A height below 1 counts as 1, which avoids a division by zero: 1920×0 gets the aspect 1920.
  return static_cast<double>(width) / static_cast<double>(std::max<std::int64_t>(1, height));
}

struct Request {
  std::int64_t width;
  std::int64_t height;
  double targetRate;
  bool matchingFPS;

  bool exact(const MacDisplayModeDescriptor& mode) const { return mode.width == width && mode.height == height; }

  // In double: a requested size comes from outside and may be any integer.
  double pixelDistance(const MacDisplayModeDescriptor& mode) const {
    return std::fabs(static_cast<double>(mode.width) * static_cast<double>(mode.height) -
                     static_cast<double>(width) * static_cast<double>(height));
  }

  // While matching the stream's rate a mode without one is as far as can be.
  double rateDistance(const MacDisplayModeDescriptor& mode) const {
    // This matters at 0 fps, where a mode without a rate passes the filter and would otherwise
    // have distance 0, a perfect match.
    if (matchingFPS && mode.refreshRate == 0) return std::numeric_limits<double>::infinity();
    return std::fabs(mode.refreshRate - targetRate);
  }

  // Whether `challenger` beats `best` by the first rule that tells them apart.
  bool better(const MacDisplayModeDescriptor& challenger, const MacDisplayModeDescriptor& best) const {
    if (exact(challenger) != exact(best)) return exact(challenger);
    if (pixelDistance(challenger) != pixelDistance(best)) return pixelDistance(challenger) < pixelDistance(best);
    const double challengerRate = rateDistance(challenger);
    const double bestRate = rateDistance(best);
    // Two infinite distances compare equal, so modes without a rate go on to the identifier.
    if (challengerRate != bestRate) return challengerRate < bestRate;
    return challenger.id < best.id;
  }
};

}  // namespace

std::optional<MacDisplayModeDescriptor> MacDisplayModeSelection::choose(
    const std::vector<MacDisplayModeDescriptor>& modes, std::int64_t width, std::int64_t height, std::int64_t fps,
    StreamDisplayRefreshPolicy refreshPolicy, double currentRefreshRate) {
  const bool matchingFPS = refreshPolicy == StreamDisplayRefreshPolicy::matchStreamFPS;
  const double requestedAspect = aspect(width, height);
  const Request request{width, height, matchingFPS ? static_cast<double>(fps) : currentRefreshRate, matchingFPS};
  std::optional<MacDisplayModeDescriptor> best;
  for (const auto& mode : modes) {
    if (!mode.usableForDesktop) continue;
    // For 1920×1080 (1.7778), 1366×768 (1.7786) passes and 1280×800 (1.6) does not.
    if (std::fabs(aspect(mode.width, mode.height) - requestedAspect) > 0.01) continue;
    // The comparison has no tolerance: 59.94 Hz is dropped for 60 fps.
    if (matchingFPS && mode.refreshRate < static_cast<double>(fps)) continue;
    if (!best || request.better(mode, *best)) best = mode;
  }
  return best;
}

}  // namespace zyl::host
