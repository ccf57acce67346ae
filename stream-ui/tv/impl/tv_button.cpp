/*
 * Turns the button's state (enabled, focused, gold, pressed) into colours, dimming and a ring, and
 * runs its action when a press ends in a release. Changes of state end in restyle, which hands the
 * label colour and dimming to the children, while paintEvent asks look() again for the plate and
 * ring. Mouse events and outside callers share press, release and cancelPress, so pressed_ is the
 * one record of a press under way.
 */
#include "stream-ui/tv/impl/tv_button.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

#include "stream-ui/look/painted_dimming.hpp"
#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {

ZYLTVButton::ZYLTVButton(std::function<void()> action, bool gold, QWidget* content, QWidget* parent)
    : QWidget(parent), action_(std::move(action)), gold_(gold), content_(content) {
  // Qt's own keyboard focus never lands here; focused_ is a separate flag, changed through
  // setFocused alone.
  setFocusPolicy(Qt::NoFocus);
  setFont(qtFont(ZYLDesign::font(30, ZYLFontWeight::medium)));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kTVButtonMargin, kTVButtonMargin, kTVButtonMargin, kTVButtonMargin);
  layout->setSpacing(0);
  if (content_) {
    content_->setParent(this);
    // Clicks on the content are the button's.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(content_);
  }
  restyle();
}

void ZYLTVButton::setGold(bool gold) {
  if (gold_ == gold) return;
  gold_ = gold;
  restyle();
}

void ZYLTVButton::setFocused(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  restyle();
}

// Multiplied with the look's opacity, not put in its place: 0.5 over a look of 0.5 paints at 0.25.
void ZYLTVButton::setExtraOpacity(double opacity) {
  extraOpacity_ = opacity;
  restyle();
}

double ZYLTVButton::paintedOpacity() const { return look().opacity * extraOpacity_; }

ZYLTVButtonLook ZYLTVButton::look() const { return tvButtonLook(isEnabled(), focused_, gold_, pressed_); }

QRectF ZYLTVButton::plateRect() const {
  return QRectF(rect()).adjusted(kTVButtonMargin, kTVButtonMargin, -kTVButtonMargin, -kTVButtonMargin);
}

// A repeated press while one is held changes nothing, so one release gives one action.
void ZYLTVButton::press() {
  if (!isEnabled() || pressed_) return;
  pressed_ = true;
  restyle();
}

void ZYLTVButton::release() {
  if (!pressed_) return;
  pressed_ = false;
  restyle();
  if (isEnabled() && action_) {
    // The action may rebuild or delete what holds this button.
    auto action = action_;
    // Nothing may touch the members after this call, as the button may be gone; the local copy
    // keeps the callable alive while it runs. The press was cleared and restyled beforehand for
    // the same reason.
    action();
  }
}

void ZYLTVButton::cancelPress() {
  if (!pressed_) return;
  pressed_ = false;
  restyle();
}

void ZYLTVButton::restyle() {
  const auto current = look();
  QPalette palette = this->palette();
  const QColor label = qtColor(current.label);
  // setColor without a group covers the disabled group too, so the look decides the label colour,
  // not Qt's greying.
  for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) palette.setColor(role, label);
  setPalette(palette);
  // Painted by the plate and by each child, not by an opacity effect: the
  // stage is drawn through a scaled graphics proxy, where an effect at any
  // scale but 1 draws nothing.
  setPaintedDimming(*this, current.opacity * extraOpacity_);
}

// Disabling drops a press under way, so the release that follows runs no action. setPalette in
// restyle comes back here as another event type, so it does not recurse.
void ZYLTVButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) pressed_ = false;
    restyle();
  }
}

void ZYLTVButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  QPointer<ZYLTVButton> alive(this);
  // The hook may delete the button, so the guard is checked before the press begins.
  if (clickedHook_) clickedHook_(this);
  if (alive) press();
}

void ZYLTVButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // rect() includes the ring's margin, so a release just outside the plate still counts.
  if (rect().contains(event->position().toPoint())) release();
  else cancelPress();
}

void ZYLTVButton::paintEvent(QPaintEvent*) {
  const auto current = look();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(paintedDimming(*this));
  const QRectF plate = plateRect();
  painter.fillPath(continuousRoundedRect(plate, kTVPlateRadius), qtColor(current.plate));
  if (current.ring.opacity > 0) {
    QPen pen(qtColor(current.ring), kTVRingWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path: the ring reaches kTVRingOutset plus half of kTVRingWidth beyond
    // the plate, and that must stay within kTVButtonMargin or it is clipped.
    const QRectF ring = plate.adjusted(-kTVRingOutset, -kTVRingOutset, kTVRingOutset, kTVRingOutset);
    painter.drawPath(continuousRoundedRect(ring, kTVRingRadius));
  }
}

// The inverse of plateRect: with a margin of 6, a frame of 100x50 at (20, 10) gives a widget of
// 112x62 at (14, 4), whose plate is the frame again.
void placeTVButton(ZYLTVButton& button, const QRect& frame) {
  button.setGeometry(frame.adjusted(-kTVButtonMargin, -kTVButtonMargin, kTVButtonMargin, kTVButtonMargin));
}

}  // namespace zyl::ui
