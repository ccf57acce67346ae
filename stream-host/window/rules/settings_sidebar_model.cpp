/*
 * Keeps the owner's index apart from the row the table shows, so a reload or a deselection can
 * empty the latter while the former survives.
 */
#include "stream-host/window/rules/settings_sidebar_model.hpp"

#include <utility>

namespace zyl::host {

SettingsSidebarModel::SettingsSidebarModel(std::vector<SettingsSidebarItem> items) : items_(std::move(items)) {
  if (!items_.empty()) tableSelection_ = 0;
}

void SettingsSidebarModel::setItems(std::vector<SettingsSidebarItem> items) {
  items_ = std::move(items);
  // A reload drops the table's selection.
  tableSelection_.reset();
  if (inRange(selectedIndex_)) tableSelection_ = selectedIndex_;
}

void SettingsSidebarModel::select(int index) {
  if (!inRange(index)) return;
  selectedIndex_ = index;
  tableSelection_ = index;
}

void SettingsSidebarModel::userSelected(std::optional<int> row) {
  tableSelection_ = row;
  // The row already selected ends here, so picking it again after a deselection restores the
  // highlight without a second callback.
  if (!row || !inRange(*row) || *row == selectedIndex_) return;
  selectedIndex_ = *row;
  if (onSelection) onSelection(*row);
}

}  // namespace zyl::host
