#pragma once
// An indeterminate progress indicator: twelve spokes of the tint, the
// brightest one turning. It stands still (all spokes shown) while the
// environment reduces motion. Its timer runs only while it is visible.
#include <QBasicTimer>
#include <QColor>
#include <QWidget>

namespace zyl::ui {

enum class ZYLSpinnerSize { small, regular, large };

class ZYLSpinner : public QWidget {
 public:
  explicit ZYLSpinner(ZYLSpinnerSize size = ZYLSpinnerSize::regular, QColor tint = Qt::white, QWidget* parent = nullptr);
  static int sideFor(ZYLSpinnerSize size);
  int phase() const { return phase_; }
  // Whether its timer runs (shown, and motion not reduced).
  bool turning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void follow();
  QColor tint_;
  QBasicTimer timer_;
  int phase_ = 0;
};

}  // namespace zyl::ui
