#include "stream-player/window/child_of_type.hpp"
#include "stream-player/window/metric_button_style.hpp"

#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

#include "stream-host/window/symbols.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {
namespace {

constexpr int kIconSpacing = 8;

// The label's width: the icon, the spacing and the text.
int labelWidth(const QStyleOptionButton& option) {
  const int text = option.text.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(option.text);
  const int icon = option.icon.isNull() ? 0 : option.iconSize.width();
  return icon + text + (icon > 0 && text > 0 ? kIconSpacing : 0);
}

void drawLabel(const QStyleOptionButton& option, const QRect& area, const QColor& foreground, QPainter& painter) {
  const int width = labelWidth(option);
  int x = area.left() + (area.width() - width) / 2;
  if (!option.icon.isNull()) {
    const QSize size = option.iconSize;
    const QImage mask = option.icon.pixmap(size, painter.device()->devicePixelRatioF()).toImage();
    painter.drawImage(QPoint(x, area.top() + (area.height() - size.height()) / 2), host::tinted(mask, foreground));
    x += size.width() + (option.text.isEmpty() ? 0 : kIconSpacing);
  }
  if (option.text.isEmpty()) return;
  painter.setPen(foreground);
  painter.drawText(QRect(x, area.top(), area.right() - x + 1, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   option.text);
}

}  // namespace

MetricButtonStyle::MetricButtonStyle(Metrics metrics) : metrics_(std::move(metrics)) {}

void MetricButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (element != CE_PushButton || !button || !widget) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const auto metrics = metrics_(option->state & State_Enabled, option->state & State_Sunken);
  const bool dark = PlayerStyle::isDark(*widget);
  painter->save();
  painter->setOpacity(metrics.opacity);
  painter->setRenderHint(QPainter::Antialiasing);
  const auto [shape, outline] = roundedShape(option->rect, metrics.cornerRadius);
  painter->setClipPath(shape);
  painter->fillPath(shape, PlayerStyle::color(metrics.fill, dark));
  if (metrics.outline) painter->strokePath(outline, QPen(PlayerStyle::color(*metrics.outline, dark), 1));
  const int padding = int(std::lround(metrics.horizontalPadding));
  painter->setFont(widget->font());
  drawLabel(*button, option->rect.adjusted(padding, 0, -padding, 0), PlayerStyle::color(metrics.foreground, dark),
            *painter);
  painter->restore();
}

QSize MetricButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                          const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (type != CT_PushButton || !button) return QProxyStyle::sizeFromContents(type, option, contents, widget);
  const auto metrics = metrics_(true, false);
  const int padding = int(std::lround(metrics.horizontalPadding));
  const int labelHeight = std::max(button->fontMetrics.height(), button->icon.isNull() ? 0 : button->iconSize.height());
  return {labelWidth(*button) + 2 * padding, std::max(labelHeight, int(std::ceil(metrics.minimumHeight)))};
}

void applyMetricButtonStyle(QPushButton& button, MetricButtonStyle::Metrics metrics) {
  const auto shape = metrics(true, false);
  auto* previous = childOfType<MetricButtonStyle>(button);
  auto* style = new MetricButtonStyle(std::move(metrics));
  style->setParent(&button);
  button.setStyle(style);
  delete previous;
  button.setFont(host::ZYLStyle::font(shape.fontSize, host::faceWeight(shape.face)));
  button.setMinimumHeight(int(std::ceil(shape.minimumHeight)));
  keepTokenColors(button, {{QPalette::ButtonText, shape.foreground}, {QPalette::WindowText, shape.foreground}});
}

}  // namespace zyl::player
