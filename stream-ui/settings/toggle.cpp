/*
 * Paints the switch and binds it to a model's value. Control runs two ways: a click goes through
 * the toggled handler, which writes the binding, reads it back and then tells the owner, while
 * setToggle brings a new model in with the switch's signals blocked and so never reaches that
 * handler.
 */
#include "stream-ui/settings/toggle.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {

ZYLSettingsSwitch::ZYLSettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void ZYLSettingsSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // At the hinted 51 by 31 the track is 50 by 30 starting at 0.5, and the knob is 30 - 4 = 26
  // across. Its left edge is at 2.5 when off and at 50.5 - 2 - 26 = 22.5 when on.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Off: a light track, as the platform's switch shows on a dark card.
  painter.fillPath(continuousCapsule(track), isChecked() ? qtColor(ZYLDesign::gold) : QColor(255, 255, 255, 46));
  const qreal inset = 2;
  const qreal knob = track.height() - 2 * inset;
  const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
  if (hasFocus()) {
    // The knob's white brush has to go first, or drawing the outline would fill the whole capsule
    // and hide the knob.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPath(continuousCapsule(track));
  }
}

ZYLSettingsToggle::ZYLSettingsToggle(settings::Toggle toggle, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 0, 16, 0);
  layout->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  title_ = new ZYLTokenLabel(15, ZYLFontWeight::medium, std::nullopt, this);
  note_ = new ZYLTokenLabel(12, ZYLFontWeight::regular, ZYLDesign::mist, this);
  texts->addWidget(title_);
  texts->addWidget(note_);
  layout->addLayout(texts, 1);
  switch_ = new ZYLSettingsSwitch(this);
  layout->addWidget(switch_, 0, Qt::AlignVCenter);
  layout->setAlignment(Qt::AlignVCenter);
  setMinimumHeight(58);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  opacity_ = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(opacity_);

  connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
    // toggled also fires when code calls setChecked on a disabled switch, so the model's own flag
    // decides whether the binding is written.
    if (!toggle_.enabled) return;
    toggle_.value.set(on);
    {
      // Shows what the owner kept, which may not be what was clicked.
      const QSignalBlocker quiet(switch_);
      // If the owner refuses a click from off to on, get returns false and the switch goes back to
      // off. Unblocked, that step would emit toggled again and write the binding a second time.
      switch_->setChecked(toggle_.value.get());
    }
    // Comes last, so an owner that builds again finds the new value already in the binding.
    if (changed_) changed_();
  });
  setToggle(std::move(toggle));
}

void ZYLSettingsToggle::setToggle(settings::Toggle toggle) {
  toggle_ = std::move(toggle);
  title_->setShownText(toggle_.title);
  // A missing note and an empty one give the same text here; only the optional passed on the next
  // line tells them apart.
  note_->setShownText(toggle_.note.value_or(""));
  note_->setVisible(controlShowsNote(toggle_.note));
  {
    const QSignalBlocker quiet(switch_);
    // A model without a getter shows as off.
    switch_->setChecked(toggle_.value.get ? toggle_.value.get() : false);
  }
  switch_->setAccessibleName(QString::fromStdString(toggle_.title));
  // Disabling the row disables the child switch with it, which stops clicks and keyboard focus
  // there.
  setEnabled(toggle_.enabled);
  opacity_->setOpacity(toggle_.enabled ? 1.0 : kDisabledOpacity);
  // The effect is dropped at full opacity so the row draws as it is.
  opacity_->setEnabled(!toggle_.enabled);
}

qreal ZYLSettingsToggle::shownOpacity() const { return opacity_->isEnabled() ? opacity_->opacity() : 1.0; }

}  // namespace zyl::ui
