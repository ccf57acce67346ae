#pragma once
// The rows of a settings sidebar and which one is selected, without a
// toolkit. The view shows `tableSelection` and reports the user's picks;
// only a pick of another row calls onSelection. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zyl::host {

struct SettingsSidebarItem {
  std::string title;
  std::string symbol;  // a symbol image name
  friend bool operator==(const SettingsSidebarItem&, const SettingsSidebarItem&) = default;
};

class SettingsSidebarModel {
 public:
  // Selects row 0 when there is one, without calling back.
  explicit SettingsSidebarModel(std::vector<SettingsSidebarItem> items);

  std::function<void(int index)> onSelection;

  const std::vector<SettingsSidebarItem>& items() const { return items_; }
  // Keeps selectedIndex; the table selects it when it is still a row, else
  // nothing.
  void setItems(std::vector<SettingsSidebarItem> items);

  int selectedIndex() const { return selectedIndex_; }
  // The row the table shows selected; absent for none.
  std::optional<int> tableSelection() const { return tableSelection_; }

  // The owner's selection: ignores an index outside the rows, never calls
  // back.
  void select(int index);
  // The table's selection changed by the user (absent: deselected). Calls
  // onSelection once for another row in range; ignores the rest, keeping
  // the last row.
  void userSelected(std::optional<int> row);

 private:
  bool inRange(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }

  std::vector<SettingsSidebarItem> items_;
  int selectedIndex_ = 0;
  std::optional<int> tableSelection_;
};

}  // namespace zyl::host
