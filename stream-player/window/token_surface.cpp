/*
 * Fills a widget's background from an event filter that sees each paint event first. The filter is
 * a child of the widget and holds only the look; colours are looked up at each paint, so a new
 * look needs just an update().
 */
#include "stream-player/window/child_of_type.hpp"
#include "stream-player/window/token_surface.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

#include "stream-player/window/player_style.hpp"

namespace zyl::player {
namespace {

class TokenSurfacePainter : public QObject {
 public:
  TokenSurfacePainter(QWidget& widget, SurfaceLook look) : QObject(&widget), widget_(widget), look_(look) {
    widget.installEventFilter(this);
    widget.update();
  }
  void setLook(SurfaceLook look) {
    look_ = look;
    widget_.update();
  }

 protected:
  // Runs inside the widget's paint event, before its own paintEvent.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &widget_ && event->type() == QEvent::Paint) paint();
    return false;
  }

 private:
  void paint() {
    const bool dark = PlayerStyle::isDark(widget_);
    // A widget takes one active painter at a time. This one ends when the function returns, before
    // the widget's own painting starts.
    QPainter painter(&widget_);
    if (!look_.outline && look_.cornerRadius <= 0) {
      painter.fillRect(widget_.rect(), PlayerStyle::color(look_.fill, dark));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [shape, outline] = roundedShape(widget_.rect(), look_.cornerRadius);
    painter.fillPath(shape, PlayerStyle::color(look_.fill, dark));
    if (look_.outline) painter.strokePath(outline, QPen(PlayerStyle::color(*look_.outline, dark), 1));
  }

  QWidget& widget_;
  SurfaceLook look_;
};

}  // namespace

RoundedShape roundedShape(const QRect& rect, double radius) {
  RoundedShape shapes;
  shapes.shape.addRoundedRect(QRectF(rect), radius, radius);
  // A pen of width 1 reaches 0.5 to each side of its path. For a 100 x 40 rectangle with radius 8
  // the path runs from 0.5 to 99.5 with radius 7.5, so the stroke stays within 0 to 100.
  shapes.outline.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), std::max(radius - 0.5, 0.0),
                                std::max(radius - 0.5, 0.0));
  return shapes;
}

void paintTokenSurface(QWidget& widget, SurfaceLook look) {
  if (auto* painter = childOfType<TokenSurfacePainter>(widget)) {
    painter->setLook(look);
    return;
  }
  new TokenSurfacePainter(widget, look);
}

}  // namespace zyl::player
