/*
 * Draws and measures a button whose height follows the wrapping of its title. heightForWidth() and
 * paintEvent() share titleSize(), labelFont() and iconSide(), so layout and drawing agree on the
 * line breaks. A new title or text size calls updateGeometry() so that the layout asks for the
 * height again, while setAvailable() alone only repaints. A click runs whichever action is stored
 * at that moment.
 */
#include "stream-ui/dashboards/mobile_action.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"

namespace zyl::ui {
namespace {

constexpr ZYLMobileActionMeasures kMeasures{};
constexpr int kTitleFlags = Qt::AlignLeft | Qt::TextWordWrap;

}  // namespace

ZYLMobileAction::ZYLMobileAction(std::string title, std::string symbol, bool enabled, std::function<void()> action,
                                 QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), action_(std::move(action)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setText(QString::fromStdString(title));
  setAccessibleName(text());
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
  setAvailable(enabled);
}

// The look comes from the argument, not from isEnabled(), which is also false inside a disabled
// parent.
void ZYLMobileAction::setAvailable(bool enabled) {
  enabled_ = enabled;
  look_ = mobileActionLook(enabled);
  // Clears only this button's own flag: a disabled parent still disables it.
  setEnabled(enabled);
  update();
}

void ZYLMobileAction::setContent(std::string title, std::string symbol, bool enabled, std::function<void()> action) {
  symbol_ = std::move(symbol);
  action_ = std::move(action);
  setText(QString::fromStdString(title));
  setAccessibleName(text());
  setAvailable(enabled);
  updateGeometry();
}

QFont ZYLMobileAction::labelFont() const { return qtFont(mobileActionFont(clientEnvironment(this).textSize)); }

qreal ZYLMobileAction::iconSide() const { return labelFont().pixelSize(); }

QSizeF ZYLMobileAction::titleSize(qreal width) const {
  // At least 1, so a button narrower than its paddings and icon still has a positive width to wrap
  // in.
  const qreal available = std::max<qreal>(1, width - 2 * kMeasures.horizontalPadding - iconSide() - kMeasures.labelSpacing);
  const QFontMetricsF metrics(labelFont());
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, available, 1e6), kTitleFlags, text());
  // A word too long to break can exceed the space, so the width is capped; the height is at least
  // one line, even for an empty title.
  return {std::min(bounds.width(), available), std::max(bounds.height(), metrics.height())};
}

int ZYLMobileAction::heightForWidth(int width) const {
  const qreal content = std::max(titleSize(width).height(), iconSide()) + 2 * kMeasures.verticalPadding;
  return static_cast<int>(std::ceil(std::max(content, kMeasures.minimumHeight)));
}

QSize ZYLMobileAction::sizeHint() const {
  const qreal natural = 2 * kMeasures.horizontalPadding + iconSide() + kMeasures.labelSpacing +
                        QFontMetricsF(labelFont()).horizontalAdvance(text());
  const int rounded = static_cast<int>(std::ceil(natural));
  // The height at the width it has: a fixed vertical policy then keeps the
  // button at its wrapped height, never stretched taller.
  return {rounded, heightForWidth(width() > 0 ? width() : rounded)};
}

void ZYLMobileAction::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // sizeHint() depends on the current width, so the layout must be told when the wrapped height
  // changes. Comparing the heights first avoids a new layout pass when the resize leaves them
  // equal.
  if (heightForWidth(event->size().width()) != heightForWidth(event->oldSize().width())) updateGeometry();
}

// Room for the paddings and the icon only, so a layout may shrink the button below its one-line
// width and let the title wrap.
QSize ZYLMobileAction::minimumSizeHint() const {
  const int width = static_cast<int>(std::ceil(2 * kMeasures.horizontalPadding + iconSide()));
  return {width, static_cast<int>(kMeasures.minimumHeight)};
}

bool ZYLMobileAction::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) {
    updateGeometry();
    update();
  }
  return QAbstractButton::event(event);
}

void ZYLMobileAction::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  painter.fillPath(continuousRoundedRect(bounds, kMeasures.cornerRadius), qtColor(look_.plate));
  const QColor foreground = qtColor(look_.foreground);
  const QSizeF title = titleSize(bounds.width());
  const qreal side = iconSide();
  // The label (icon, gap, title block) is centred in the plate.
  const qreal labelWidth = side + kMeasures.labelSpacing + title.width();
  const qreal left = (bounds.width() - labelWidth) / 2;
  const qreal top = (bounds.height() - title.height()) / 2;
  const QFontMetricsF metrics(labelFont());
  // Centres the icon on the first title line, not on the whole block: a line height of 20 and a
  // side of 14 put it 3 below top.
  const qreal iconTop = top + (metrics.height() - side) / 2;
  painter.drawImage(QPointF(left, iconTop), ZYLSymbolImage(symbol_, side, foreground, devicePixelRatioF()));
  painter.setPen(foreground);
  painter.setFont(labelFont());
  // The extra 1 in width keeps rounding from wrapping a line that was measured to fit.
  painter.drawText(QRectF(left + side + kMeasures.labelSpacing, top, title.width() + 1, title.height()), kTitleFlags,
                   text());
}

}  // namespace zyl::ui
