#include "stream-player/window/token_surface.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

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
    QPainter painter(&widget_);
    if (!look_.outline && look_.cornerRadius <= 0) {
      painter.fillRect(widget_.rect(), PlayerStyle::color(look_.fill, dark));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget_.rect()).adjusted(0.5, 0.5, -0.5, -0.5), look_.cornerRadius,
                         look_.cornerRadius);
    painter.fillPath(shape, PlayerStyle::color(look_.fill, dark));
    if (look_.outline) painter.strokePath(shape, QPen(PlayerStyle::color(*look_.outline, dark), 1));
  }

  QWidget& widget_;
  SurfaceLook look_;
};

}  // namespace

void paintTokenSurface(QWidget& widget, SurfaceLook look) {
  if (auto* painter = widget.findChild<TokenSurfacePainter*>(QString(), Qt::FindDirectChildrenOnly)) {
    painter->setLook(look);
    return;
  }
  new TokenSurfacePainter(widget, look);
}

}  // namespace zyl::player
