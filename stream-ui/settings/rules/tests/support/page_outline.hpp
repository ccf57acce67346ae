#pragma once
// Reading a settings page description the way a person reads the page: the
// blocks and items by kind, the rows' titles and notes, the dividers.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui::test {

inline const settings::Section& sectionAt(const ZYLSettingsPageModel& page, std::size_t index) {
  return std::get<settings::Section>(page.blocks.at(index));
}

// The rows of a section in order, "-" for a divider, "[title]" for a
// toggle, "title>" for a navigation row.
inline std::vector<std::string> outline(const settings::Section& section) {
  std::vector<std::string> lines;
  for (const auto& item : section.items) {
    if (const auto* row = std::get_if<settings::RowLabel>(&item)) lines.push_back(row->title);
    else if (const auto* link = std::get_if<settings::NavigationRow>(&item)) lines.push_back(link->title + ">");
    else if (std::holds_alternative<settings::Divider>(item)) lines.push_back("-");
    else if (const auto* toggle = std::get_if<settings::Toggle>(&item)) lines.push_back("[" + toggle->title + "]");
    else lines.push_back("?");
  }
  return lines;
}

template <typename Kind>
std::vector<const Kind*> itemsOf(const settings::Section& section) {
  std::vector<const Kind*> found;
  for (const auto& item : section.items) {
    if (const auto* kind = std::get_if<Kind>(&item)) found.push_back(kind);
  }
  return found;
}

}  // namespace zyl::ui::test
