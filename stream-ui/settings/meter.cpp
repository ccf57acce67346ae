#include "stream-ui/settings/meter.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {

namespace {

constexpr int kMinimumHeight = 44;
constexpr int kTriggerTitleWidth = 28;
constexpr int kTriggerValueWidth = 42;

}  // namespace

ZYLMeterBar::ZYLMeterBar(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(6);
}

void ZYLMeterBar::setFraction(double fraction) {
  const double next = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  if (next == fraction_) return;
  fraction_ = next;
  update();
}

void ZYLMeterBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF track(rect());
  const qreal radius = track.height() / 2;
  painter.setBrush(qtColor(ZYLDesign::border));
  painter.drawRoundedRect(track, radius, radius);
  if (fraction_ <= 0) return;
  painter.setBrush(qtColor(ZYLDesign::gold));
  painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction_, track.height()), radius, radius);
}

ZYLSettingsMeter::ZYLSettingsMeter(settings::Meter meter, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 0, 16, 0);
  layout->setSpacing(12);
  title_ = new ZYLTokenLabel(14, ZYLFontWeight::semibold, std::nullopt, this);
  bar_ = new ZYLMeterBar(this);
  spacer_ = new QWidget(this);
  spacer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  value_ = new ZYLTokenLabel(13, ZYLFontWeight::medium, ZYLDesign::gold, this);
  layout->addWidget(title_, 0, Qt::AlignVCenter);
  layout->addWidget(bar_, 1, Qt::AlignVCenter);
  layout->addWidget(spacer_, 1);
  layout->addWidget(value_, 0, Qt::AlignVCenter);
  setMinimumHeight(kMinimumHeight);
  setMeter(meter);
}

void ZYLSettingsMeter::setMeter(const settings::Meter& meter) {
  const bool trigger = meter.fraction.has_value();
  title_->setShownText(meter.title);
  value_->setShownText(meter.valueText);
  title_->setAlignment(trigger ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
  value_->setAlignment(trigger ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
  if (trigger) {
    title_->setFixedWidth(kTriggerTitleWidth);
    value_->setFixedWidth(kTriggerValueWidth);
  } else {
    title_->setMinimumWidth(0);
    title_->setMaximumWidth(QWIDGETSIZE_MAX);
    value_->setMinimumWidth(0);
    value_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  bar_->setVisible(trigger);
  spacer_->setVisible(!trigger);
  bar_->setFraction(meter.fraction.value_or(0));
  setAccessibleName(QString::fromStdString(meter.title + " " + meter.valueText));
}

}  // namespace zyl::ui
