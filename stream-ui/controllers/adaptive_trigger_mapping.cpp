#include "stream-ui/controllers/adaptive_trigger_mapping.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace zyl::ui {

namespace {

using Host = core::ZYLAdaptiveTriggerEffect;
using Platform = platform::gamepad::TriggerEffect;
static_assert(Host::zoneCount == Platform::zoneCount);

Platform::Zones zonesOf(const Host::ZoneStrengths& strengths) {
  Platform::Zones zones{};
  std::copy(strengths.begin(), strengths.end(), zones.begin());
  return zones;
}

}  // namespace

Platform platformTriggerEffect(const Host& effect) {
  return std::visit(
      [](const auto& mode) -> Platform {
        using Mode = std::decay_t<decltype(mode)>;
        if constexpr (std::is_same_v<Mode, Host::Feedback>) {
          return Platform::feedback(mode.start, mode.strength);
        } else if constexpr (std::is_same_v<Mode, Host::Weapon>) {
          return Platform::weapon(mode.start, mode.end, mode.strength);
        } else if constexpr (std::is_same_v<Mode, Host::Vibration>) {
          return Platform::vibration(mode.start, mode.amplitude, mode.frequency);
        } else if constexpr (std::is_same_v<Mode, Host::PositionalFeedback>) {
          return Platform::positionalFeedback(zonesOf(mode.strengths));
        } else if constexpr (std::is_same_v<Mode, Host::PositionalVibration>) {
          return Platform::positionalVibration(zonesOf(mode.strengths), mode.frequency);
        } else {
          return Platform::off();
        }
      },
      effect.effect);
}

}  // namespace zyl::ui
