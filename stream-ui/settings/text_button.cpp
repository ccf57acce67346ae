/*
 * Keeps a button in step with a stored model. setButton pushes the model's title, enabled state
 * and opacity into the label, the widget and the effect, and a click reads whichever model is
 * stored at that moment. The constructor makes the label and the effect first and calls setButton
 * last, because that method writes through both pointers.
 */
#include "stream-ui/settings/text_button.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {

ZYLSettingsTextButton::ZYLSettingsTextButton(settings::TextButton button, QWidget* parent) : QAbstractButton(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  title_ = new ZYLTokenLabel(15, ZYLFontWeight::medium, ZYLDesign::gold, this);
  layout->addWidget(title_, 1, Qt::AlignVCenter);
  setMinimumHeight(kMinimumHeight);
  opacity_ = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(opacity_);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A model without an action makes the click do nothing.
    if (!button_.enabled || !button_.action) return;
    // A copy: the action may rebuild the page and replace this button's model.
    const auto action = button_.action;
    action();
  });
  setButton(std::move(button));
}

void ZYLSettingsTextButton::setButton(settings::TextButton button) {
  button_ = std::move(button);
  title_->setShownText(button_.title);
  setAccessibleName(QString::fromStdString(button_.title));
  setEnabled(button_.enabled);
  opacity_->setOpacity(button_.enabled ? 1.0 : kDisabledOpacity);
  opacity_->setEnabled(!button_.enabled);
  updateGeometry();
}

qreal ZYLSettingsTextButton::shownOpacity() const { return opacity_->isEnabled() ? opacity_->opacity() : 1.0; }

QSize ZYLSettingsTextButton::sizeHint() const {
  const QSize hint = layout()->sizeHint();
  // A layout hint 38 high is raised to 44, while one 60 high, as when the title wraps, stays 60.
  return {hint.width(), std::max(kMinimumHeight, hint.height())};
}

QSize ZYLSettingsTextButton::minimumSizeHint() const { return {layout()->minimumSize().width(), kMinimumHeight}; }

void ZYLSettingsTextButton::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1));
  // The half-pixel inset centres the 1 wide pen on the outermost pixels: at 200 by 44 the frame
  // runs from 0.5 to 199.5 and 43.5. Without it half the stroke would fall outside the widget.
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace zyl::ui
