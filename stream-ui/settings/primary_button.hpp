#pragma once
// The screen's main action: the symbol and title (15 bold) centred, ink on
// gold, or mist on the border colour while disabled; full width, at least
// 48 high (a long title wraps and the button grows), radius 12. Never runs
// its action while disabled. Main thread only.
#include <QAbstractButton>

#include "stream-ui/settings/rules/page_model.hpp"

class QLabel;

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLPrimaryButton : public QAbstractButton {
 public:
  explicit ZYLPrimaryButton(settings::PrimaryButton button, QWidget* parent = nullptr);

  void setButton(settings::PrimaryButton button);
  ZYLTokenLabel* titleLabel() const { return title_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr int kMinimumHeight = 48;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyColours();
  settings::PrimaryButton button_;
  QLabel* icon_;
  ZYLTokenLabel* title_;
};

}  // namespace zyl::ui
