#pragma once
// The button style of declining an incoming request: white "Outfit-Medium"
// 14 on (197, 47, 63), (174, 38, 54) while pressed, padding 12 each side,
// at least 40 high, clipped to a rectangle rounded by 10. Fixed colours in
// both appearances. Main thread.
class QPushButton;

namespace zyl::player {

struct DeclineButtonStyle {
  void apply(QPushButton& button) const;
};

}  // namespace zyl::player
