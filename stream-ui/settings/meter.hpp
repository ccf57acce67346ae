#pragma once
// A live reading's line (the gamepad test's sticks and triggers): the
// title and a gold value; a trigger's has its title 28 wide and centred, a
// gold bar of its fraction, and its value 42 wide at the trailing edge. At
// least 44 high, padded 16 at the sides. Main thread only.
#include <QWidget>

#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

class ZYLTokenLabel;

// The bar: a border-coloured track and the gold share of `fraction` (0..1).
class ZYLMeterBar : public QWidget {
 public:
  explicit ZYLMeterBar(QWidget* parent = nullptr);
  void setFraction(double fraction);
  double fraction() const { return fraction_; }
  QSize sizeHint() const override { return {120, 6}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_ = 0;
};

class ZYLSettingsMeter : public QWidget {
 public:
  explicit ZYLSettingsMeter(settings::Meter meter, QWidget* parent = nullptr);

  void setMeter(const settings::Meter& meter);
  ZYLTokenLabel* titleLabel() const { return title_; }
  ZYLTokenLabel* valueLabel() const { return value_; }
  ZYLMeterBar* bar() const { return bar_; }

 private:
  ZYLTokenLabel* title_;
  ZYLMeterBar* bar_;
  QWidget* spacer_;
  ZYLTokenLabel* value_;
};

}  // namespace zyl::ui
