#pragma once
// The dashboards' full-width "Trusted devices" / "Perangkat tepercaya"
// button: "checkmark.shield" and the title (14 semibold, white) at the
// leading edge, padded 12 by 8, at least 44 high, on the card colour at
// radius 12. A click calls the action it was made with (the root screen
// opens the trusted devices sheet with it). Object name
// "zyl.trusted-devices". Main thread only.
#include <QAbstractButton>

#include <functional>

class QLabel;

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLTrustedDevicesButton : public QAbstractButton {
 public:
  explicit ZYLTrustedDevicesButton(std::function<void()> action, QWidget* parent = nullptr);

  ZYLTokenLabel* titleLabel() const { return title_; }
  QLabel* iconLabel() const { return icon_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kMinimumHeight = 44;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyTexts();
  std::function<void()> action_;
  QLabel* icon_;
  ZYLTokenLabel* title_;
};

}  // namespace zyl::ui
