#pragma once
// An on/off row: the title (15 medium) over a note (12, mist, shown when
// present, even empty), then a painted gold switch bound to the caller's
// Boolean; padded 16 at the sides, at least 58 high. Disabled, the row is
// inert and drawn at 0.52. The switch shows what the binding holds and is
// set with signals blocked, so drawing never writes; a click writes the
// binding once, then `changed` asks the owner to build again. Main thread.
#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "stream-ui/settings/rules/page_model.hpp"

class QGraphicsOpacityEffect;

namespace zyl::ui {

class ZYLTokenLabel;

// The switch itself: a white knob on a gold capsule when on, on a faint
// light one when off.
class ZYLSettingsSwitch : public QAbstractButton {
 public:
  explicit ZYLSettingsSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {51, 31}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ZYLSettingsToggle : public QWidget {
 public:
  ZYLSettingsToggle(settings::Toggle toggle, std::function<void()> changed, QWidget* parent = nullptr);

  void setToggle(settings::Toggle toggle);
  ZYLSettingsSwitch* switchButton() const { return switch_; }
  ZYLTokenLabel* titleLabel() const { return title_; }
  ZYLTokenLabel* noteLabel() const { return note_; }
  qreal shownOpacity() const;

  static constexpr qreal kDisabledOpacity = 0.52;

 private:
  settings::Toggle toggle_;
  std::function<void()> changed_;
  ZYLTokenLabel* title_;
  ZYLTokenLabel* note_;
  ZYLSettingsSwitch* switch_;
  QGraphicsOpacityEffect* opacity_;
};

}  // namespace zyl::ui
