#pragma once
// One row of a settings summary: a gold symbol in a 30-wide column, the
// caption (20 bold, in the surrounding text colour) over the value (16
// bold, mist), both wrapping, then a spacer so the row fills its width.
#include <QWidget>

#include <string>

class QLabel;

namespace zyl::ui {

class ZYLSettingMetric : public QWidget {
 public:
  ZYLSettingMetric(std::string symbol, std::string label, std::string value, QWidget* parent = nullptr);

  QLabel* icon() const { return icon_; }
  QLabel* caption() const { return caption_; }
  QLabel* value() const { return value_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void applyFonts();
  std::string symbol_;
  QLabel* icon_;
  QLabel* caption_;
  QLabel* value_;
};

}  // namespace zyl::ui
