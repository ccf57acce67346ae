/*
 * Turns a button's state flags into drawing values, one function for each style. Both styles take
 * their opacity from buttonOpacity(), so pressed and disabled buttons fade alike. The functions
 * keep no state: equal arguments give equal metrics.
 */
#include "stream-player/window/rules/button_metrics.hpp"

namespace zyl::player {

double buttonOpacity(bool enabled, bool pressed) {
  if (!enabled) return 0.45;
  return pressed ? 0.75 : 1.0;
}

ButtonMetrics playerButtonMetrics(bool primary, bool compact, bool enabled, bool pressed) {
  ButtonMetrics metrics;
  metrics.face = primary ? host::TypefaceFace::semibold : host::TypefaceFace::regular;
  metrics.fontSize = 16;
  metrics.horizontalPadding = compact ? 10 : 14;
  // Compact outranks primary: a compact button is 36 high even when primary, otherwise primary
  // gives 48 and plain 40.
  metrics.minimumHeight = compact ? 36 : (primary ? 48 : 40);
  metrics.foreground = primary ? PlayerToken::accentInk : PlayerToken::text;
  metrics.fill = primary ? PlayerToken::accent : PlayerToken::card;
  metrics.outline = primary ? PlayerToken::accent : PlayerToken::border;
  metrics.cornerRadius = 4;
  metrics.opacity = buttonOpacity(enabled, pressed);
  return metrics;
}

ButtonMetrics managerButtonMetrics(bool primary, double height, bool routeChoice, bool enabled, bool pressed) {
  ButtonMetrics metrics;
  metrics.face = host::TypefaceFace::medium;
  metrics.fontSize = 14;
  metrics.horizontalPadding = routeChoice ? 0 : 12;
  metrics.minimumHeight = height;
  metrics.foreground = primary ? PlayerToken::accentInk : PlayerToken::text;
  metrics.fill = primary ? PlayerToken::accent : PlayerToken::field;
  // Only a neutral choice tile gets a stroke here; for the others `outline` stays empty, which
  // means none is drawn.
  if (routeChoice && !primary) metrics.outline = PlayerToken::border;
  metrics.cornerRadius = 12;
  metrics.opacity = buttonOpacity(enabled, pressed);
  return metrics;
}

}  // namespace zyl::player
