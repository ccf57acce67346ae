#include "stream-player/window/lucide.hpp"

#include "stream-player/window/player_style.hpp"

namespace zyl::player {

Lucide::Lucide(std::string name, qreal size, QWidget* parent)
    : IconView(name, PlayerStyle::image(name), QSizeF(size, size), WhenEmpty::keepFrame, parent) {}

}  // namespace zyl::player
