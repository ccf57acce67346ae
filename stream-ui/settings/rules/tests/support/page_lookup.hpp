#pragma once
// Finding a page description's sections and items by id, as tests read a
// screen. A missing one fails the test's assertion with its id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui::test {

inline const settings::Section* findSection(const ZYLSettingsPageModel& page, const std::string& id) {
  for (const auto& block : page.blocks) {
    if (const auto* section = std::get_if<settings::Section>(&block); section != nullptr && section->id == id) {
      return section;
    }
  }
  ADD_FAILURE() << "no section " << id;
  return nullptr;
}

// The item of kind T with `id` anywhere on the page.
template <typename T>
const T* findItem(const ZYLSettingsPageModel& page, const std::string& id) {
  for (const auto& block : page.blocks) {
    const auto* section = std::get_if<settings::Section>(&block);
    if (section == nullptr) continue;
    for (const auto& item : section->items) {
      if (const auto* kind = std::get_if<T>(&item); kind != nullptr && kind->id == id) return kind;
    }
  }
  ADD_FAILURE() << "no item " << id << " of that kind";
  return nullptr;
}

// The ids of a section's items in order, "-" for a divider.
inline std::vector<std::string> itemIds(const settings::Section& section) {
  std::vector<std::string> ids;
  for (const auto& item : section.items) {
    ids.push_back(std::holds_alternative<settings::Divider>(item)
                      ? "-"
                      : std::visit([](const auto& kind) { return kind.id; }, item));
  }
  return ids;
}

}  // namespace zyl::ui::test
