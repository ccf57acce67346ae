#pragma once
// The button style of the manager pages: "Outfit-Medium" 14, padding 12
// each side (none for a route choice), at least `height` high, `accentInk`
// on `accent` (primary) or `text` on `field`, radius 12, a 1-point `border`
// outline only for a route choice that is not primary; opacity 0.45
// disabled, 0.75 pressed, else 1. Main thread.
class QPushButton;
class QWidget;

namespace zyl::player {

struct ManagerButtonStyle {
  bool primary = false;
  double height = 0;
  bool routeChoice = false;

  // A style applied to the button itself wins over one applied to a
  // container it is in, in either order.
  void apply(QPushButton& button) const;
  // Every button inside `container` now, unless it has a style of its own.
  void applyToButtonsIn(QWidget& container) const;
};

}  // namespace zyl::player
