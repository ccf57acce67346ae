#include "stream-player/gamepad/desktop_gamepads.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "stream-player/gamepad/gamepad_records.hpp"

namespace zyl::player {

using platform::gamepad::GamepadSource;
using platform::gamepad::MotorLocality;
using namespace std::chrono_literals;

namespace {

constexpr auto kPollWithPads = 16ms;
constexpr auto kPollWithoutPads = 100ms;
constexpr int kPlayers = 4;

void stopMotors(DesktopGamepads::Pad& pad) {
  for (auto* motor : {pad.low.get(), pad.high.get(), pad.combined.get()}) {
    if (motor) motor->stop();
  }
}

}  // namespace

std::shared_ptr<DesktopGamepads> DesktopGamepads::make(std::shared_ptr<platform::gamepad::GamepadSystem> system,
                                                       ActiveQuery isApplicationActive, Send send, Lost lost) {
  return std::shared_ptr<DesktopGamepads>(
      new DesktopGamepads(std::move(system), std::move(isApplicationActive), std::move(send), std::move(lost)));
}

DesktopGamepads::DesktopGamepads(std::shared_ptr<platform::gamepad::GamepadSystem> system,
                                 ActiveQuery isApplicationActive, Send send, Lost lost)
    : send(std::move(send)),
      lost(std::move(lost)),
      system_(std::move(system)),
      isApplicationActive_(std::move(isApplicationActive)) {}

DesktopGamepads::~DesktopGamepads() { stop(); }

void DesktopGamepads::start() {
  stop();
  task = poll(weak_from_this(), ++generation_);
}

void DesktopGamepads::stop() {
  if (task) task->cancel();
  task.reset();
  // Moved out first: a motor's controller call must not see a half-emptied list.
  auto stopped = std::move(pads);
  pads.clear();
  for (auto& pad : stopped) stopMotors(pad);
}

platform::MainTask<> DesktopGamepads::poll(std::weak_ptr<DesktopGamepads> weak, std::uint64_t generation) {
  try {
    for (;;) {
      auto self = weak.lock();
      if (!self || !self->running(generation)) co_return;
      if (self->isApplicationActive_ && !self->isApplicationActive_()) {
        const auto lost = self->lost;
        self->stop();
        if (lost) lost();
        co_return;
      }
      self->system_->update();
      self->update(self->system_->sources());
      const auto delay = self->pads.empty() ? platform::Nanoseconds(kPollWithoutPads) : platform::Nanoseconds(kPollWithPads);
      self.reset();  // the sleep must not keep the gamepads alive
      co_await platform::task::sleepFor(delay);
    }
  } catch (const platform::CancellationError&) {
  }
}

bool DesktopGamepads::emit(const platform::Json& record, std::uint64_t generation) {
  // A copy: the callback may replace itself or stop us.
  if (const auto callback = send) callback(record);
  return running(generation);
}

void DesktopGamepads::update(const std::vector<std::shared_ptr<GamepadSource>>& controllers) {
  if (!task) return;
  const auto generation = generation_;
  std::vector<std::shared_ptr<GamepadSource>> usable;
  std::copy_if(controllers.begin(), controllers.end(), std::back_inserter(usable),
               [](const auto& controller) { return controller->hasExtendedProfile(); });
  if (!synchronise(usable)) return;

  for (std::size_t index = 0; index < pads.size(); ++index) {
    const auto values = gamepadValues(pads[index].controller->sample(), pads[index].controller->type());
    const int slot = pads[index].slot;
    const std::vector<int> last = pads[index].last;
    for (std::size_t value = 0; value < values.size(); ++value) {
      if (!last.empty() && last[value] == values[value]) continue;
      const int number = static_cast<int>(value);
      const auto record = number < 16
                              ? gamepadRecord(slot, GamepadEvent::button, values[value], number + 1)
                              : gamepadRecord(slot, GamepadEvent::axis, 1, number - 15, values[value]);
      if (!emit(record, generation)) return;
    }
    pads[index].last.assign(values.begin(), values.end());
  }
}

bool DesktopGamepads::synchronise(const std::vector<std::shared_ptr<GamepadSource>>& current) {
  const auto generation = generation_;
  auto attached = [&](std::uint64_t identity) {
    return std::any_of(current.begin(), current.end(),
                       [identity](const auto& controller) { return controller->identity() == identity; });
  };

  auto gone = std::stable_partition(pads.begin(), pads.end(),
                                    [&](const Pad& pad) { return attached(pad.controller->identity()); });
  std::vector<Pad> removed(std::make_move_iterator(gone), std::make_move_iterator(pads.end()));
  pads.erase(gone, pads.end());
  for (auto& pad : removed) stopMotors(pad);

  std::vector<int> freed;
  for (auto entry = previous.begin(); entry != previous.end();) {
    if (attached(entry->first)) {
      ++entry;
    } else {
      freed.push_back(entry->second);
      entry = previous.erase(entry);
    }
  }
  for (const int player : freed) {
    if (!emit(gamepadRecord(player, GamepadEvent::state, kGamepadDetached), generation)) return false;
  }

  for (const auto& controller : current) {
    const auto identity = controller->identity();
    if (std::any_of(pads.begin(), pads.end(), [&](const Pad& pad) { return pad.controller->identity() == identity; })) {
      continue;
    }
    int player = 0;
    if (const auto known = previous.find(identity); known != previous.end()) {
      player = known->second;
    } else {
      for (int candidate = 1; candidate <= kPlayers && player == 0; ++candidate) {
        const bool held = std::any_of(previous.begin(), previous.end(),
                                      [candidate](const auto& entry) { return entry.second == candidate; });
        if (!held) player = candidate;
      }
      if (player == 0) break;  // a fifth controller is not forwarded
    }
    previous[identity] = player;

    Pad pad;
    pad.controller = controller;
    pad.slot = player;
    auto mix = std::make_shared<RumbleMix>(controller);
    pad.low = Motor::make(controller, mix, MotorLocality::leftHandle);
    pad.high = Motor::make(controller, mix, MotorLocality::rightHandle);
    if (!pad.low || !pad.high) pad.combined = Motor::make(controller, mix, MotorLocality::whole);
    const bool motors = (pad.low && pad.high) || pad.combined;

    if (!emit(gamepadRecord(player, GamepadEvent::description, static_cast<int>(controller->type()), 0,
                            motors ? kGamepadWithMotors : kGamepadWithoutMotors),
              generation) ||
        !emit(gamepadRecord(player, GamepadEvent::state, kGamepadAttached), generation)) {
      return false;
    }
    pads.push_back(std::move(pad));
  }
  return true;
}

void DesktopGamepads::feedback(std::span<const std::uint8_t> bytes) {
  const auto output = parseGamepadOutput(bytes);
  if (!output) return;
  const auto pad = std::find_if(pads.begin(), pads.end(), [&](const Pad& each) { return each.slot == output->player; });
  if (pad == pads.end()) return;
  switch (static_cast<GamepadOutputKind>(output->kind)) {
    case GamepadOutputKind::rumble: {
      const float low = output->first / 65535.0f;
      const float high = output->second / 65535.0f;
      if (pad->combined) {
        pad->combined->set(std::max(low, high));
      } else {
        if (pad->low) pad->low->set(low);
        if (pad->high) pad->high->set(high);
      }
      break;
    }
    case GamepadOutputKind::light:
      if (pad->controller->hasLight()) {
        // A refused colour leaves nothing to undo.
        pad->controller->setLight(static_cast<std::uint8_t>(output->first & 0xff),
                                  static_cast<std::uint8_t>(output->second & 0xff), output->third);
      }
      break;
    default:
      break;
  }
}

bool DesktopGamepads::connected(platform::gamepad::GamepadSystem& system) {
  system.update();
  return system.connected();
}

}  // namespace zyl::player
