#pragma once
// How the two button styles draw a button in a given state: the player's
// (primary or plain, compact or not) and the manager pages' (primary or
// neutral, a minimum height, the choice-tile variant).
#include <optional>

#include "stream-host/window/rules/typeface.hpp"
#include "stream-player/window/rules/player_tokens.hpp"

namespace zyl::player {

struct ButtonMetrics {
  host::TypefaceFace face = host::TypefaceFace::regular;
  double fontSize = 16;
  double horizontalPadding = 0;  // each side
  double minimumHeight = 0;
  PlayerToken foreground = PlayerToken::text;
  PlayerToken fill = PlayerToken::card;
  std::optional<PlayerToken> outline;  // 1 point; none: no stroke
  double cornerRadius = 0;
  double opacity = 1;
  friend bool operator==(const ButtonMetrics&, const ButtonMetrics&) = default;
};

// A disabled button is drawn at 0.45 whether pressed or not; an enabled
// one at 0.75 while pressed.
double buttonOpacity(bool enabled, bool pressed);

ButtonMetrics playerButtonMetrics(bool primary, bool compact, bool enabled, bool pressed);
ButtonMetrics managerButtonMetrics(bool primary, double height, bool routeChoice, bool enabled, bool pressed);

}  // namespace zyl::player
