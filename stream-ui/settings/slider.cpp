#include "stream-ui/settings/slider.hpp"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {

ZYLSettingsSlider::ZYLSettingsSlider(settings::Slider slider, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(8);
  auto* header = new QHBoxLayout;
  title_ = new ZYLTokenLabel(15, ZYLFontWeight::medium, std::nullopt, this);
  value_ = new ZYLTokenLabel(13, ZYLFontWeight::semibold, ZYLDesign::gold, this);
  value_->setWordWrap(false);
  header->addWidget(title_, 1);
  header->addWidget(value_, 0);
  layout->addLayout(header);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setPageStep(1);
  // The platform's slider: a gold track up to a round white thumb.
  slider_->setStyleSheet(QString("QSlider { min-height: 28px; }"
                                 "QSlider::groove:horizontal { height: 4px; border-radius: 2px;"
                                 " background: rgba(255, 255, 255, 46); }"
                                 "QSlider::sub-page:horizontal { border-radius: 2px; background: %1; }"
                                 "QSlider::handle:horizontal { width: 24px; margin: -10px 0; border-radius: 12px;"
                                 " background: white; }")
                             .arg(qtColor(ZYLDesign::gold).name()));
  layout->addWidget(slider_);
  note_ = new ZYLTokenLabel(12, ZYLFontWeight::regular, ZYLDesign::mist, this);
  layout->addWidget(note_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

  connect(slider_, &QSlider::valueChanged, this, [this](int position) {
    if (!model_.value.set) return;
    model_.value.set(sliderValue(position, model_.range, model_.step));
    if (changed_) changed_();
  });
  setSlider(std::move(slider));
}

void ZYLSettingsSlider::setSlider(settings::Slider slider) {
  model_ = std::move(slider);
  title_->setShownText(model_.title);
  value_->setShownText(model_.valueText);
  note_->setShownText(model_.note.value_or(""));
  note_->setVisible(controlShowsNote(model_.note));
  slider_->setAccessibleName(QString::fromStdString(model_.title));
  const QSignalBlocker quiet(slider_);
  slider_->setRange(0, sliderStepCount(model_.range, model_.step));
  slider_->setValue(sliderPosition(model_.value.get ? model_.value.get() : model_.range.lower, model_.range, model_.step));
}

}  // namespace zyl::ui
