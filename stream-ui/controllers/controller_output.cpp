// The host's output on the pad bound to its player slot: rumble and
// trigger rumble through the pad's haptics, its light, DualSense trigger
// effects and player lights shown as the pad's player index.
#include <chrono>
#include <optional>
#include <utility>

#include "stream-ui/controllers/adaptive_trigger_mapping.hpp"
#include "stream-ui/controllers/game_controller_runtime.hpp"

namespace zyl::ui {

namespace gamepad = platform::gamepad;
using Kind = core::ZYLGamepadOutputKind;

namespace {

// The time between two switches; a full on and off cycle takes one second.
constexpr platform::Nanoseconds kBlinkHalfPeriod = std::chrono::milliseconds(500);

// A pad shows one player index: the lowest lit LED decides.
std::optional<int> playerIndexOf(std::uint8_t mask) {
  // No lit LED clears the index. A mask of 0x06 gives 2, its lowest set bit; 0x08 and 0x10 alone
  // both give 4.
  if (mask == 0) return std::nullopt;
  if ((mask & 0x01) != 0) return 1;
  if ((mask & 0x02) != 0) return 2;
  if ((mask & 0x04) != 0) return 3;
  return 4;
}

}  // namespace

// Output for a slot that no attached pad holds is dropped without a reply.
void ZYLGameControllerRuntime::handleOutput(const core::ZYLGamepadOutput& output) {
  for (const auto& pad : platform_.system->sources()) {
    const ZYLControllerID id = pad->identityText();
    if (!holds(id, output.playerID)) continue;
    switch (output.kind) {
      case Kind::rumble:
        feedback(pad, id).playRumble(output.first, output.second);
        break;
      case Kind::rgbLED:
        if (pad->hasLight()) {
          // Scales 0..255 to 0..1: 51 becomes 0.2 and 255 becomes 1.
          pad->setLightColor(static_cast<float>(output.first) / 255.0F, static_cast<float>(output.second) / 255.0F,
                             static_cast<float>(output.third) / 255.0F);
        }
        break;
      case Kind::triggerRumble:
        feedback(pad, id).playTriggerRumble(output.first, output.second);
        break;
      case Kind::adaptiveTriggers:
        applyAdaptiveTriggers(output, *pad);
        break;
      case Kind::playerLEDs:
        applyPlayerLEDs(pad, id, static_cast<std::uint8_t>(output.first & 0xff),
                        static_cast<std::uint8_t>(output.second & 0xff));
        break;
    }
    return;  // a slot has one pad
  }
}

// The haptics are made at the first rumble and kept, since a held level lasts only as long as its
// player. The reference is good until removeController() or stopOutput() drops the entry.
ZYLControllerHaptics& ZYLGameControllerRuntime::feedback(const Pad& pad, const ZYLControllerID& id) {
  auto& haptics = haptics_[id];
  if (!haptics) haptics = std::make_shared<ZYLControllerHaptics>(pad);
  return *haptics;
}

// A side absent from the message keeps the effect it already has.
void ZYLGameControllerRuntime::applyAdaptiveTriggers(const core::ZYLGamepadOutput& output, gamepad::GamepadSource& pad) {
  if (!pad.isDualSense()) return;
  const auto triggers = output.adaptiveTriggerOutput();
  if (!triggers) return;
  if (triggers->left) pad.setTriggerEffect(gamepad::TriggerSide::left, platformTriggerEffect(*triggers->left));
  if (triggers->right) pad.setTriggerEffect(gamepad::TriggerSide::right, platformTriggerEffect(*triggers->right));
}

void ZYLGameControllerRuntime::applyPlayerLEDs(const Pad& pad, const ZYLControllerID& id, std::uint8_t solid,
                                               std::uint8_t flashing) {
  // An earlier blink must end first, or it would go on overwriting the index set below.
  if (const auto task = playerLEDTasks_.find(id); task != playerLEDTasks_.end()) {
    task->second.cancel();
    playerLEDTasks_.erase(task);
  }
  // Only the first change after a stop: that is the index to put back.
  if (!originalPlayerIndices_.contains(id)) originalPlayerIndices_.emplace(id, pad->playerIndex());
  if (flashing != 0) {
    playerLEDTasks_.emplace(id, playerLEDTask(weak_from_this(), pad, id, solid, flashing));
  } else {
    pad->setPlayerIndex(playerIndexOf(solid));
  }
}

// The arguments are taken by value because the coroutine outlives the call that started it. With
// solid 0 and flashing 0x02 the index alternates between 2 and none.
ZYLGameControllerRuntime::Task<> ZYLGameControllerRuntime::playerLEDTask(Weak weak,
                                                                         std::weak_ptr<gamepad::GamepadSource> weakPad,
                                                                         ZYLControllerID id, std::uint8_t solid,
                                                                         std::uint8_t flashing) {
  for (bool lit = true;; lit = !lit) {
    if (co_await platform::task::stopRequested()) co_return;
    {
      // These strong references end with the block, before the sleep, so a sleeping task keeps
      // neither the runtime nor the pad alive. A pad that has lost its slot ends the task at its
      // next turn.
      const auto self = weak.lock();
      const auto pad = weakPad.lock();
      if (!self || !pad || !self->players_.contains(id)) co_return;
      pad->setPlayerIndex(playerIndexOf(lit ? static_cast<std::uint8_t>(solid | flashing) : solid));
    }
    try {
      co_await platform::task::sleepFor(kBlinkHalfPeriod);
    } catch (const platform::CancellationError&) {
      co_return;
    }
  }
}

// The blink tasks are cancelled before the player indices are put back, so that none of them
// writes over a restored index.
void ZYLGameControllerRuntime::stopOutput() {
  for (const auto& [id, task] : playerLEDTasks_) task.cancel();
  playerLEDTasks_.clear();
  for (const auto& [id, haptics] : haptics_) haptics->stop();
  haptics_.clear();
  for (const auto& pad : platform_.system->sources()) {
    if (pad->isDualSense()) {
      pad->setTriggerEffect(gamepad::TriggerSide::left, gamepad::TriggerEffect::off());
      pad->setTriggerEffect(gamepad::TriggerSide::right, gamepad::TriggerEffect::off());
    }
    // Undoes the activation made by announce().
    if (pad->motionNeedsActivation()) pad->setMotionActive(false);
    if (const auto original = originalPlayerIndices_.find(pad->identityText()); original != originalPlayerIndices_.end()) {
      pad->setPlayerIndex(original->second);
    }
  }
  // Also forgets pads no longer attached; the next LED command records the index afresh.
  originalPlayerIndices_.clear();
}

}  // namespace zyl::ui
