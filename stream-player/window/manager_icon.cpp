#include "stream-player/window/manager_icon.hpp"

#include "stream-player/window/rules/player_assets.hpp"

namespace zyl::player {

ManagerIcon::ManagerIcon(std::string name, qreal size, std::optional<qreal> width, QWidget* parent)
    : IconView(name, load(name), QSizeF(width.value_or(size), size), WhenEmpty::takeNoSpace, parent) {}

PlayerImage ManagerIcon::load(const std::string& name) {
  const bool isTemplate = name != "android-quon";
  for (const auto& candidate : PlayerStyle::managerIconCandidates(name)) {
    if (auto image = PlayerImage::load(candidate, isTemplate); !image.isNull()) return image;
  }
  return {};
}

}  // namespace zyl::player
