#pragma once
// The host sheet's "Performance benchmark" / "Benchmark performa" card:
// the section title (as every section shows it), the row "Measure capture
// readiness" with the current runtime response as its note, a divider and
// the plain "Run benchmark" button (14 semibold, gold, full width, at least
// 48 high), inert and dimmed while disabled. Main thread only.
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <string>

#include "stream-ui/look/card_frame.hpp"

class QGraphicsOpacityEffect;

namespace zyl::ui {

class ZYLSettingsRowLabel;
class ZYLTokenLabel;

class ZYLBenchmarkButton : public QAbstractButton {
 public:
  explicit ZYLBenchmarkButton(QWidget* parent = nullptr);

  ZYLTokenLabel* titleLabel() const { return title_; }
  // The title in the language chosen now.
  void applyTitle();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kMinimumHeight = 48;
  static constexpr qreal kDisabledOpacity = 0.52;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  ZYLTokenLabel* title_;
  QGraphicsOpacityEffect* opacity_;
};

class ZYLHostBenchmarkSection : public ZYLCardFrame {
 public:
  explicit ZYLHostBenchmarkSection(std::function<void()> run, QWidget* parent = nullptr);

  // The note's response text and whether the button takes clicks.
  void setState(const std::string& runtimeResponse, bool enabled);

  ZYLTokenLabel* headerLabel() const { return header_; }
  ZYLSettingsRowLabel* row() const { return row_; }
  ZYLBenchmarkButton* button() const { return button_; }

 private:
  std::function<void()> run_;
  ZYLTokenLabel* header_;
  ZYLSettingsRowLabel* row_;
  ZYLBenchmarkButton* button_;
};

}  // namespace zyl::ui
