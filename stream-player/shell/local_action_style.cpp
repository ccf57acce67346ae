#include "stream-player/shell/local_action_style.hpp"

#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionButton>

#include <algorithm>

#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {
namespace {

constexpr int kPadding = 16;
constexpr int kMinimumHeight = 40;
constexpr double kRadius = 10;
constexpr double kPressedOpacity = 0.8;
const QColor kPrimaryInk(23, 19, 0);
const QColor kPrimaryFill(255, 187, 0);

class ActionStyle : public QProxyStyle {
 public:
  explicit ActionStyle(LocalActionStyle look) : look_(look) {}

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button || !widget) {
      return QProxyStyle::drawControl(element, option, painter, widget);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option->state & State_Sunken) painter->setOpacity(kPressedOpacity);
    if (!(option->state & State_Enabled)) painter->setOpacity(painter->opacity() * 0.5);
    const auto shape = roundedShape(option->rect, kRadius);
    painter->setClipPath(shape.shape);
    QColor ink;
    if (look_.primary) {
      painter->fillPath(shape.shape, kPrimaryFill);
      ink = kPrimaryInk;
    } else {
      painter->fillPath(shape.shape, PlayerStyle::color(PlayerToken::card, *widget));
      painter->strokePath(shape.outline, QPen(PlayerStyle::color(PlayerToken::border, *widget), 1));
      ink = PlayerStyle::color(look_.danger ? PlayerToken::error : PlayerToken::text, *widget);
    }
    painter->setFont(widget->font());
    painter->setPen(ink);
    painter->drawText(option->rect.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter, button->text);
    painter->restore();
  }
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button) return QProxyStyle::sizeFromContents(type, option, contents, widget);
    return {button->fontMetrics.horizontalAdvance(button->text) + 2 * kPadding,
            std::max(button->fontMetrics.height(), kMinimumHeight)};
  }

 private:
  LocalActionStyle look_;
};

}  // namespace

void LocalActionStyle::apply(QPushButton& button) const {
  auto* style = new ActionStyle(*this);
  style->setParent(&button);
  button.setStyle(style);
  button.setFont(PlayerStyle::font("Outfit-Medium", 14));
  button.setMinimumHeight(kMinimumHeight);
  button.setCursor(Qt::PointingHandCursor);
}

}  // namespace zyl::player
