#pragma once
// A plain text button inside a section: the title (15 medium) in gold on
// the card, padded 16 at the sides and 12 above and below, at least 44
// high. Disabled it is inert and drawn at 0.52, like the other controls.
// A click runs the action once; the owner then builds the page again.
// Main thread only.
#include <QAbstractButton>

#include "stream-ui/settings/rules/page_model.hpp"

class QGraphicsOpacityEffect;

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLSettingsTextButton : public QAbstractButton {
 public:
  explicit ZYLSettingsTextButton(settings::TextButton button, QWidget* parent = nullptr);

  void setButton(settings::TextButton button);
  ZYLTokenLabel* titleLabel() const { return title_; }
  qreal shownOpacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kMinimumHeight = 44;
  static constexpr qreal kDisabledOpacity = 0.52;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  settings::TextButton button_;
  ZYLTokenLabel* title_;
  QGraphicsOpacityEffect* opacity_;
};

}  // namespace zyl::ui
