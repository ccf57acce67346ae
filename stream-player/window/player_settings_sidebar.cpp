/*
 * Keeps a host sidebar widget in step with the settings categories. Rows come from the category
 * rules, once in the constructor and again on each follow(). A picked row index is turned into a
 * category by the same rules that turn the current category back into a row.
 */
#include "stream-player/window/player_settings_sidebar.hpp"

#include <QVBoxLayout>

#include <string>
#include <vector>

#include "stream-host/window/settings_sidebar.hpp"
#include "stream-player/window/rules/player_settings_rules.hpp"

namespace zyl::player {
namespace {

std::vector<host::SettingsSidebarItem> currentItems() {
  std::vector<host::SettingsSidebarItem> items;
  for (const auto& row : settingsCategoryRows()) {
    items.push_back({settingsCategoryTitle(row.category), std::string(row.symbol)});
  }
  return items;
}

// Symbols are not compared, so a change of symbol alone does not replace the rows. The size check
// comes first because b is indexed by a's length.
bool sameTitles(const std::vector<host::SettingsSidebarItem>& a, const std::vector<host::SettingsSidebarItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].title != b[i].title) return false;
  }
  return true;
}

}  // namespace

PlayerSettingsSidebar::PlayerSettingsSidebar(std::function<void(SettingsCategory)> selected, QWidget* parent)
    : QWidget(parent), sidebar(new host::ZYLSettingsSidebar(currentItems(), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(sidebar);
  sidebar->onSelection = [selected = std::move(selected)](int index) {
    if (selected) selected(settingsCategoryAt(index));
  };
}

void PlayerSettingsSidebar::follow(SettingsCategory current) {
  auto items = currentItems();
  if (!sameTitles(items, sidebar->items())) {
    sidebar->setItems(std::move(items));
    ++replacements_;
  }
  // Selected after any replacement, so the index refers to the rows now shown.
  sidebar->select(settingsCategoryRow(current));
}

}  // namespace zyl::player
