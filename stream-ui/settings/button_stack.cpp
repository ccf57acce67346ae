#include "stream-ui/settings/button_stack.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

ZYLColor colourOf(settings::TextTone tone) {
  return tone == settings::TextTone::mist ? ZYLDesign::mist : ZYLDesign::gold;
}

}  // namespace

ZYLPageTextButton::ZYLPageTextButton(settings::PageButton button, QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 0, 8, 0);
  title_ = new ZYLTokenLabel(14, ZYLFontWeight::semibold, colourOf(button.tone), this);
  title_->setAlignment(Qt::AlignCenter);
  layout->addWidget(title_, 0, Qt::AlignCenter);
  setMinimumHeight(kMinimumHeight);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!button_.action) return;
    // A copy: the action may rebuild the page and replace this button's model.
    const auto action = button_.action;
    action();
  });
  setButton(std::move(button));
}

void ZYLPageTextButton::setButton(settings::PageButton button) {
  button_ = std::move(button);
  title_->setToken(14, ZYLFontWeight::semibold, colourOf(button_.tone));
  title_->setShownText(button_.title);
  setAccessibleName(QString::fromStdString(button_.title));
  updateGeometry();
}

QSize ZYLPageTextButton::sizeHint() const {
  const QSize hint = layout()->sizeHint();
  return {hint.width(), std::max(kMinimumHeight, hint.height())};
}

QSize ZYLPageTextButton::minimumSizeHint() const { return {layout()->minimumSize().width(), kMinimumHeight}; }

void ZYLPageTextButton::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

ZYLButtonStack::ZYLButtonStack(const settings::ButtonStack& stack, QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(static_cast<int>(stack.spacing));
  primary_ = new ZYLPrimaryButton(stack.primary, this);
  layout_->addWidget(primary_);
  for (const auto& button : stack.buttons) {
    buttons_.push_back(new ZYLPageTextButton(button, this));
    layout_->addWidget(buttons_.back(), 0, Qt::AlignHCenter);
  }
}

void ZYLButtonStack::setStack(const settings::ButtonStack& stack) {
  layout_->setSpacing(static_cast<int>(stack.spacing));
  primary_->setButton(stack.primary);
  for (std::size_t index = 0; index < buttons_.size() && index < stack.buttons.size(); ++index) {
    buttons_[index]->setButton(stack.buttons[index]);
  }
}

}  // namespace zyl::ui
