/*
 * Translates between sidebar rows and page numbers through one order table, so both directions
 * agree: row 4 shows page 7, and page 7 is found at row 4.
 */
#include "stream-host/window/rules/advanced_settings_pages.hpp"

#include <algorithm>

namespace zyl::host {

std::optional<int> advancedPageOfRow(int row) {
  if (row < 0 || row >= kAdvancedPageCount) return std::nullopt;
  return kAdvancedSidebarOrder[static_cast<std::size_t>(row)];
}

std::optional<int> advancedRowOfPage(int page) {
  const auto found = std::find(kAdvancedSidebarOrder.begin(), kAdvancedSidebarOrder.end(), page);
  if (found == kAdvancedSidebarOrder.end()) return std::nullopt;
  return static_cast<int>(found - kAdvancedSidebarOrder.begin());
}

}  // namespace zyl::host
