#pragma once
// The button style of the trusted devices window and its request cards:
// "Outfit-Medium" 14, padding 16 each side, at least 40 high, clipped to a
// rectangle rounded by 10; primary (23, 19, 0) on (255, 187, 0) without an
// outline, otherwise the text colour (the error colour when `danger`) on the
// card colour with a 1-point border; 0.8 opacity while pressed. Main thread.
class QPushButton;

namespace zyl::player {

struct LocalActionStyle {
  bool primary = false;
  bool danger = false;
  void apply(QPushButton& button) const;
};

}  // namespace zyl::player
