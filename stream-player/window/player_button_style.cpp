#include "stream-player/window/player_button_style.hpp"

#include "stream-player/window/metric_button_style.hpp"

namespace zyl::player {

void PlayerButtonStyle::apply(QPushButton& button) const {
  applyMetricButtonStyle(button, [primary = primary, compact = compact](bool enabled, bool pressed) {
    return playerButtonMetrics(primary, compact, enabled, pressed);
  });
}

}  // namespace zyl::player
