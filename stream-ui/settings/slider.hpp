#pragma once
// A number row: a header of the title (15 medium) and the caller's value
// text (13 semibold, gold), a gold slider over the range in its step, and
// a note (12, mist) when present; padded 16 at the sides and 12 above and
// below. A bound value outside the range is shown at the nearest end and
// never written back; a user's move writes the binding once per step and
// asks the owner to build again. Main thread only.
#include <QWidget>

#include <functional>

#include "stream-ui/settings/rules/page_model.hpp"

class QSlider;

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLSettingsSlider : public QWidget {
 public:
  ZYLSettingsSlider(settings::Slider slider, std::function<void()> changed, QWidget* parent = nullptr);

  void setSlider(settings::Slider slider);
  QSlider* slider() const { return slider_; }
  ZYLTokenLabel* titleLabel() const { return title_; }
  ZYLTokenLabel* valueLabel() const { return value_; }
  ZYLTokenLabel* noteLabel() const { return note_; }

 private:
  settings::Slider model_;
  std::function<void()> changed_;
  ZYLTokenLabel* title_;
  ZYLTokenLabel* value_;
  ZYLTokenLabel* note_;
  QSlider* slider_;
};

}  // namespace zyl::ui
