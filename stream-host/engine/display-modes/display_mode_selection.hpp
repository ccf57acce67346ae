#pragma once
// Which display mode carries a stream: a pure choice over plain mode
// descriptors, so the rules are tested without a display.
#include <cstdint>
#include <optional>
#include <vector>

#include "stream-host/profile/stream_enumerations.hpp"

namespace zyl::host {

struct MacDisplayModeDescriptor {
  std::int32_t id = 0;  // the display's own mode identifier
  std::int64_t width = 0;
  std::int64_t height = 0;
  double refreshRate = 0;  // Hz; 0 when the display reports none
  bool usableForDesktop = false;

  friend bool operator==(const MacDisplayModeDescriptor&, const MacDisplayModeDescriptor&) = default;
};

struct MacDisplayModeSelection {
  MacDisplayModeSelection() = delete;

  // The desktop-usable mode of the requested aspect ratio (within 0.01)
  // that is exact, else closest in pixel count, then closest in refresh
  // rate (to `fps` with matchStreamFPS, which also drops modes slower than
  // `fps`; to `currentRefreshRate` with keepCurrent), then of the lower
  // identifier; among equals the one listed first. Nothing without a
  // candidate. `modes` in the order the system lists them.
  static std::optional<MacDisplayModeDescriptor> choose(const std::vector<MacDisplayModeDescriptor>& modes,
                                                        std::int64_t width, std::int64_t height, std::int64_t fps,
                                                        StreamDisplayRefreshPolicy refreshPolicy,
                                                        double currentRefreshRate);
};

}  // namespace zyl::host
