#pragma once
// Paints a widget's background in token colours of its window's appearance,
// read at every paint: a fill, optionally a 1-point outline on a rounded
// rectangle. The widget's own painting comes on top. Main thread; what it
// installs lives as long as the widget.
#include <QPainterPath>
#include <QRect>

#include <optional>

#include "stream-player/window/rules/player_tokens.hpp"

class QWidget;

namespace zyl::player {

struct SurfaceLook {
  PlayerToken fill = PlayerToken::background;
  std::optional<PlayerToken> outline;
  double cornerRadius = 0;
};

// The rounded rectangle of `rect` and the path of a 1-point outline drawn
// just inside it (so clipping to the shape keeps the whole outline).
struct RoundedShape {
  QPainterPath shape;
  QPainterPath outline;
};
RoundedShape roundedShape(const QRect& rect, double radius);

// A later call for the same widget replaces its look.
void paintTokenSurface(QWidget& widget, SurfaceLook look);

}  // namespace zyl::player
