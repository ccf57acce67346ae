/*
 * Compares two page models by shape, meaning kinds, ids and order, and leaves texts, values and
 * callbacks out.
 */
#include "stream-ui/settings/rules/page_model.hpp"

#include <algorithm>

namespace zyl::ui {
namespace {

using namespace settings;

template <typename... Kinds>
const std::string& idOf(const std::variant<Kinds...>& value) {
  // The spelled-out return type keeps this a reference; a deduced one would copy the id and leave
  // the caller with a dangling reference.
  return std::visit([](const auto& kind) -> const std::string& { return kind.id; }, value);
}

template <typename... Kinds>
bool sameKindAndId(const std::variant<Kinds...>& a, const std::variant<Kinds...>& b) {
  return a.index() == b.index() && idOf(a) == idOf(b);
}

// Needs a and b to be of the same kind, or std::get throws; sameStructure makes sure of that first
// through the short-circuiting &&.
bool sameInside(const Block& a, const Block& b) {
  if (const auto* section = std::get_if<Section>(&a)) {
    const auto& other = std::get<Section>(b).items;
    return std::equal(section->items.begin(), section->items.end(), other.begin(), other.end(),
                      [](const Item& x, const Item& y) { return sameKindAndId(x, y); });
  }
  // Only the count matters: going from 2 lines to 3 is a difference, other line ids are not.
  if (const auto* card = std::get_if<Card>(&a)) return card->lines.size() == std::get<Card>(b).lines.size();
  if (const auto* stack = std::get_if<ButtonStack>(&a)) {
    const auto& other = std::get<ButtonStack>(b).buttons;
    return std::equal(stack->buttons.begin(), stack->buttons.end(), other.begin(), other.end(),
                      [](const PageButton& x, const PageButton& y) { return x.id == y.id; });
  }
  return true;
}

}  // namespace

bool sameStructure(const ZYLSettingsPageModel& drawn, const ZYLSettingsPageModel& next) {
  return std::equal(drawn.blocks.begin(), drawn.blocks.end(), next.blocks.begin(), next.blocks.end(),
                    [](const Block& a, const Block& b) { return sameKindAndId(a, b) && sameInside(a, b); });
}

}  // namespace zyl::ui
