/*
 * Keeps a copy of the described button and shows it through child labels and its own painting.
 * setButton is the single way new content gets in: it stores the model first, then pushes title,
 * enabled state and colours from it. Clicks, painting and colours read button_ later, so a change
 * made anywhere else would leave them out of step.
 */
#include "stream-ui/settings/primary_button.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

constexpr qreal kRadius = 12;
constexpr qreal kSymbolSize = 17;

// The title asks for its whole line: a wrapping label would ask for about
// half of a longer title and break it even where the line fits. It still
// wraps once the button is narrower than the line.
class TitleLabel : public ZYLTokenLabel {
 public:
  using ZYLTokenLabel::ZYLTokenLabel;
  // One pixel is added to the measured line so that rounding does not make it wrap. The height is
  // asked for that same width, so a one-line title reports a one-line height.
  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    const int line = fontMetrics().horizontalAdvance(text()) + 2 * margin() + margins.left() + margins.right() + 1;
    return {std::max(line, ZYLTokenLabel::sizeHint().width()), heightForWidth(line)};
  }
};

}  // namespace

ZYLPrimaryButton::ZYLPrimaryButton(settings::PrimaryButton button, QWidget* parent) : QAbstractButton(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 8, 16, 8);
  layout->setSpacing(8);
  layout->addStretch(1);
  icon_ = new QLabel(this);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(icon_, 0, Qt::AlignVCenter);
  title_ = new TitleLabel(15, ZYLFontWeight::bold, std::nullopt, this);
  title_->setAlignment(Qt::AlignCenter);
  layout->addWidget(title_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  setMinimumHeight(kMinimumHeight);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!button_.enabled || !button_.action) return;
    // The action runs from a copy because it may lead to setButton, which replaces the function
    // being executed. The check above also keeps an empty function from being called, which would
    // throw.
    const auto action = button_.action;
    action();
  });
  setButton(std::move(button));
}

void ZYLPrimaryButton::setButton(settings::PrimaryButton button) {
  button_ = std::move(button);
  title_->setShownText(button_.title);
  setAccessibleName(QString::fromStdString(button_.title));
  setEnabled(button_.enabled);
  applyColours();
  updateGeometry();
  update();
}

void ZYLPrimaryButton::applyColours() {
  const QColor text = qtColor(button_.enabled ? ZYLDesign::ink : ZYLDesign::mist);
  QPalette palette = title_->palette();
  // All three groups get the same colour, since button_.enabled has already chosen it and Qt must
  // not swap in its own disabled shade.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, text);
  }
  title_->setPalette(palette);
  icon_->setPixmap(QPixmap::fromImage(ZYLSymbolImage(button_.symbol, kSymbolSize, text, devicePixelRatioF())));
}

QSize ZYLPrimaryButton::sizeHint() const {
  const QSize hint = layout()->sizeHint();
  return {hint.width(), std::max(kMinimumHeight, hint.height())};
}

QSize ZYLPrimaryButton::minimumSizeHint() const { return {layout()->minimumSize().width(), kMinimumHeight}; }

int ZYLPrimaryButton::heightForWidth(int width) const {
  // The layout's height includes the margins of 8 above and below: content of 20 gives 36 and
  // yields 48, content of 40 yields 56.
  return std::max(kMinimumHeight, layout()->totalHeightForWidth(width));
}

void ZYLPrimaryButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto shape = continuousRoundedRect(QRectF(rect()), kRadius);
  painter.fillPath(shape, qtColor(button_.enabled ? ZYLDesign::gold : ZYLDesign::border));
  // The 1.5 pen is centred on a path inset by 1, so it reaches 0.75 outwards and is not clipped.
  // The radius shrinks by the same 1 to stay parallel with the edge.
  if (hasFocus()) {
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1));
  }
}

}  // namespace zyl::ui
