#pragma once
// The button style of the player's views: "Outfit-SemiBold" 16 for a
// primary button, else "Outfit-Regular" 16; padding 10 (compact) or 14;
// at least 36 high (compact), else 48 (primary) or 40; `accentInk` on
// `accent` with an `accent` outline, or `text` on `card` with a `border`
// outline, radius 4; opacity 0.45 disabled, 0.75 pressed, else 1.
// Main thread.
class QPushButton;

namespace zyl::player {

struct PlayerButtonStyle {
  bool primary = false;
  bool compact = false;

  void apply(QPushButton& button) const;
};

}  // namespace zyl::player
