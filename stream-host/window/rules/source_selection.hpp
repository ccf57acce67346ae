#pragma once
// The source menu's choices without a toolkit: which listed source the
// stored choice selects again, and the capture region read from its four
// fields. Plain functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

// The stored choice (nothing for a stored number that is no 32-bit
// identifier: it matches no entry).
struct StoredSource {
  std::optional<std::uint32_t> displayID = 0;
  std::optional<std::uint32_t> windowID = 0;
  std::optional<std::string> applicationBundleID;
};

// The index of the first item the stored choice matches under the source
// mode index `mode`, else 0 (also for an empty list).
int restoreSelectionIndex(const std::vector<StreamSourceDescriptor>& items, int mode, const StoredSource& stored);

// x and y raised to 0, width and height to 2.
StreamRegion selectedRegion(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

}  // namespace zyl::host
