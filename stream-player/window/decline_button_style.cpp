/*
 * Replaces how one push button is drawn and measured, while other controls and sizes stay with the
 * base style. apply() gives the button its own style object and the font, which the painting takes
 * from the widget and the measuring from the style option.
 */
#include "stream-player/window/decline_button_style.hpp"

#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionButton>

#include <algorithm>

#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {
namespace {

constexpr int kPadding = 12;
constexpr int kMinimumHeight = 40;
constexpr double kRadius = 10;
const QColor kFill(197, 47, 63);
const QColor kPressed(174, 38, 54);

class DeclineStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // Taking over CE_PushButton whole means the base style draws no bevel, label or focus frame of
    // its own here.
    if (element != CE_PushButton || !button) return QProxyStyle::drawControl(element, option, painter, widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto shape = roundedShape(option->rect, kRadius).shape;
    painter->setClipPath(shape);
    painter->fillPath(shape, (option->state & State_Sunken) ? kPressed : kFill);
    if (widget) painter->setFont(widget->font());
    painter->setPen(Qt::white);
    painter->drawText(option->rect.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter, button->text);
    painter->restore();
  }
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button) return QProxyStyle::sizeFromContents(type, option, contents, widget);
    // A text 60 wide and 17 high gives 84 by 40: 60 plus 12 on each side, and the minimum height.
    return {button->fontMetrics.horizontalAdvance(button->text) + 2 * kPadding,
            std::max(button->fontMetrics.height(), kMinimumHeight)};
  }
};

}  // namespace

void DeclineButtonStyle::apply(QPushButton& button) const {
  auto* style = new DeclineStyle;
  // setStyle() does not take ownership, so the button as parent is what deletes the style.
  style->setParent(&button);
  button.setStyle(style);
  button.setFont(PlayerStyle::font("Outfit-Medium", 14));
  button.setMinimumHeight(kMinimumHeight);
}

}  // namespace zyl::player
