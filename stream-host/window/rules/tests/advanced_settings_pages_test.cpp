#include <gtest/gtest.h>

#include "stream-host/window/rules/advanced_settings_pages.hpp"

namespace zyl::host {
namespace {

TEST(AdvancedSettingsPages, SidebarRowsAndPagesMapBothWays) {
  // The stream engine page (7) sits in the fifth row; the rest follow.
  const std::array<std::pair<int, int>, 8> rowPage = {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 7}, {5, 4}, {6, 5}, {7, 6}}};
  for (const auto& [row, page] : rowPage) {
    EXPECT_EQ(advancedPageOfRow(row), page) << "row " << row;
    EXPECT_EQ(advancedRowOfPage(page), row) << "page " << page;
  }
  for (const int outside : {-1, 8}) {
    EXPECT_EQ(advancedPageOfRow(outside), std::nullopt);
    EXPECT_EQ(advancedRowOfPage(outside), std::nullopt);
  }
}

}  // namespace
}  // namespace zyl::host
