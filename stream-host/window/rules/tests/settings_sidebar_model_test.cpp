/*
 * Checks a sidebar model that keeps two views of its selection: an index that is always a number,
 * and a table selection that is empty when no row matches that index. A wrapper records every
 * callback, so the tests can tell selections made by the owner, which stay silent, from picks made
 * by the user.
 */
#include "stream-host/window/rules/settings_sidebar_model.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zyl::host {
namespace {

std::vector<SettingsSidebarItem> rows(int count) {
  std::vector<SettingsSidebarItem> items;
  for (int i = 0; i < count; ++i) items.push_back({"Page " + std::to_string(i), "cpu"});
  return items;
}

// The sidebar with its callback counted.
struct Sidebar {
  explicit Sidebar(int count) : model(rows(count)) {
    // The callback captures this, so a Sidebar must stay where it was built; a copy would still
    // report to the old object.
    model.onSelection = [this](int index) { calls.push_back(index); };
  }
  SettingsSidebarModel model;
  std::vector<int> calls;
};

TEST(SettingsSidebarModel, CreationSelectsTheFirstRowQuietly) {
  Sidebar three(3);
  EXPECT_EQ(three.model.selectedIndex(), 0);
  EXPECT_EQ(three.model.tableSelection(), 0);
  // With no rows the index is still 0, but there is no row to highlight.
  Sidebar none(0);
  EXPECT_EQ(none.model.selectedIndex(), 0);
  EXPECT_EQ(none.model.tableSelection(), std::nullopt);
}

TEST(SettingsSidebarModel, TheOwnersSelectionNeverCallsBack) {
  struct Case {
    int index;
    int selected;
  };
  // An index outside 0 to 2 selects the first row.
  for (const auto& c : std::vector<Case>{{2, 2}, {3, 0}, {-1, 0}, {0, 0}}) {
    Sidebar sidebar(3);
    sidebar.model.select(c.index);
    EXPECT_EQ(sidebar.model.selectedIndex(), c.selected) << c.index;
    EXPECT_EQ(sidebar.model.tableSelection(), c.selected) << c.index;
    EXPECT_TRUE(sidebar.calls.empty()) << c.index;
  }
}

TEST(SettingsSidebarModel, OnlyAUserPickOfAnotherRowCallsBack) {
  struct Case {
    std::optional<int> row;
    std::vector<int> calls;
    int selected;
  };
  const std::vector<Case> cases = {
      {0, {}, 0},               // the selected row again
      {2, {2}, 2},              // another row
      {std::nullopt, {}, 0},    // deselected: the last row stays
      {5, {}, 0},               // out of range
  };
  for (const auto& c : cases) {
    Sidebar sidebar(3);
    sidebar.model.userSelected(c.row);
    EXPECT_EQ(sidebar.calls, c.calls) << c.row.value_or(-9);
    EXPECT_EQ(sidebar.model.selectedIndex(), c.selected) << c.row.value_or(-9);
  }
}

TEST(SettingsSidebarModel, ReplacingRowsKeepsTheIndexAndShowsItWhileItIsARow) {
  Sidebar sidebar(3);
  sidebar.model.select(2);
  sidebar.model.setItems(rows(3));
  EXPECT_EQ(sidebar.model.tableSelection(), 2);

  // Index 2 is no row among two, so nothing is highlighted, yet the index is kept. With four rows
  // it shows again without a new selection.
  sidebar.model.setItems(rows(2));
  EXPECT_EQ(sidebar.model.selectedIndex(), 2);
  EXPECT_EQ(sidebar.model.tableSelection(), std::nullopt);

  sidebar.model.setItems(rows(4));
  EXPECT_EQ(sidebar.model.tableSelection(), 2);
  EXPECT_TRUE(sidebar.calls.empty());
}

}  // namespace
}  // namespace zyl::host
