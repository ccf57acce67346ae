#pragma once
// A line icon of the player's views: PlayerStyle::image(name) in a square
// of `size` points, in the foreground colour. An unknown name draws
// nothing but keeps its square. Main thread.
#include <string>

#include "stream-player/window/icon_view.hpp"

namespace zyl::player {

class Lucide : public IconView {
  Q_OBJECT

 public:
  Lucide(std::string name, qreal size, QWidget* parent = nullptr);
};

}  // namespace zyl::player
