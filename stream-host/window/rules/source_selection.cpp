/*
 * Scans the listed sources in order for the one the stored choice names, and raises region fields
 * to usable minimums.
 */
#include "stream-host/window/rules/source_selection.hpp"

#include <algorithm>

namespace zyl::host {
namespace {

bool matches(const StreamSourceDescriptor& item, int mode, const StoredSource& stored) {
  switch (mode) {
    case 1:
      return item.applicationBundleID == stored.applicationBundleID;
    case 2:
    case 4:
    case 5:
      // Both ids must be present: two absent optionals would compare equal and pick an item
      // without a window.
      return item.windowID && stored.windowID && *item.windowID == *stored.windowID;
    default:  // display, region, and any index outside the modes
      return stored.displayID && item.displayID == *stored.displayID;
  }
}

}  // namespace

int restoreSelectionIndex(const std::vector<StreamSourceDescriptor>& items, int mode, const StoredSource& stored) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (matches(items[i], mode, stored)) return static_cast<int>(i);
  }
  // 0 also means no match, so check for an empty list before indexing with it.
  return 0;
}

StreamRegion selectedRegion(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  return {std::max<std::int64_t>(x, 0), std::max<std::int64_t>(y, 0), std::max<std::int64_t>(width, 2),
          std::max<std::int64_t>(height, 2)};
}

}  // namespace zyl::host
