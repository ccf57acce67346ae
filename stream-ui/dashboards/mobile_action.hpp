#pragma once
// The dashboards' action button: a symbol and a title (14 bold) on a
// rounded plate filling the width it is given. The title wraps and the
// button grows to fit it, never below 44. Gold with ink text while
// `enabled`, `border` with mist text otherwise; the colours follow
// `enabled` alone, so inside a disabled container the gold look stays and
// only the tap is ignored. Main thread only.
#include <QAbstractButton>

#include <functional>
#include <string>

#include "stream-ui/dashboards/rules/mobile_action_look.hpp"

namespace zyl::ui {

class ZYLMobileAction : public QAbstractButton {
 public:
  ZYLMobileAction(std::string title, std::string symbol, bool enabled, std::function<void()> action,
                  QWidget* parent = nullptr);

  void setAvailable(bool enabled);
  // Another title, symbol and action on the same button (its identity stays).
  void setContent(std::string title, std::string symbol, bool enabled, std::function<void()> action);
  bool available() const { return enabled_; }
  const ZYLMobileActionLook& look() const { return look_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QFont labelFont() const;
  qreal iconSide() const;
  // The title's block at `width`: as wide as its longest line.
  QSizeF titleSize(qreal width) const;

  std::string symbol_;
  bool enabled_;
  std::function<void()> action_;
  ZYLMobileActionLook look_;
};

}  // namespace zyl::ui
