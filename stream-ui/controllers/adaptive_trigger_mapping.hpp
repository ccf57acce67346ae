#pragma once
// A host's adaptive-trigger effect as the DualSense trigger effect of the
// platform layer. Positional forms carry exactly ten zones by their type.
// Pure; any thread.
#include "platform/gamepad/trigger_effect.hpp"
#include "stream-core/protocol/adaptive_trigger_effect.hpp"

namespace zyl::ui {

platform::gamepad::TriggerEffect platformTriggerEffect(const core::ZYLAdaptiveTriggerEffect& effect);

}  // namespace zyl::ui
