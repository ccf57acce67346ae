/*
 * Gives tests a runtime whose pads, keyboard, time and main queue they control. A test calls
 * start(), changes a fake pad through the helpers, and each helper polls the watch and drains the
 * queue so that resulting events land in `sent` before it returns. Time moves only through the
 * clock, so holds and pointer ticks need pass(). The keyboard source is shared by the whole
 * process and is therefore reset before and after each test.
 */
#pragma once
// A started runtime over fake pads and the shared keyboard source, on the
// test's main queue and clock, recording every event it sends and every
// controller list it publishes. Texts are English.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/gamepad/fake_gamepad.hpp"
#include "platform/gamepad/keyboard_source.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/controllers/game_controller_runtime.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui::test {

namespace gamepad = platform::gamepad;
using namespace std::chrono_literals;

// kind, action, code, valueX, valueY, player.
using Event = std::tuple<int, int, int, int, int, int>;
using Events = std::vector<Event>;

class ControllerRuntimeTest : public ::testing::Test {
 protected:
  ControllerRuntimeTest() {
    keyboard.setConnected(false);
    keyboard.setKeyHandler({});
  }
  // The runtime is released before the keyboard is disconnected, so the disconnection is not
  // reported to a runtime whose test is over. Clearing the handler leaves nothing of this test in
  // the shared source.
  ~ControllerRuntimeTest() override {
    runtime.reset();
    keyboard.setConnected(false);
    keyboard.setKeyHandler({});
  }

  // Settings are captured by reference through `this`, so a test may change `settings` after the
  // start and the next read sees it.
  void start() {
    auto platform = ZYLControllerPlatform::over(system, keyboard);
    // Taken before the platform is moved into the runtime; poll() needs this pointer, so it works
    // only after start().
    watch = platform.watch;
    runtime = ZYLGameControllerRuntime::create(
        [this](std::vector<ZYLControllerPresentation> list) { lists.push_back(std::move(list)); },
        [this](std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t x, std::int32_t y,
               std::uint8_t player) { sent.emplace_back(kind, action, code, x, y, player); },
        [this] { return settings; }, std::move(platform));
    runtime->start();
    queue.runPending();
  }

  std::shared_ptr<gamepad::FakeGamepad> attach(gamepad::ControllerType type = gamepad::ControllerType::xbox,
                                              bool extended = true) {
    auto pad = std::make_shared<gamepad::FakeGamepad>(type, gamepad::FakeMotors::handles, false, extended);
    system->attach(pad);
    queue.runPending();
    return pad;
  }
  void detach(const std::shared_ptr<gamepad::FakeGamepad>& pad) {
    system->detach(pad);
    queue.runPending();
  }
  // One pass of the watch and what it started.
  void poll() {
    watch->poll();
    queue.runPending();
  }
  // Setting the fake's state alone sends nothing; the poll carries the change to the runtime. Pass
  // false for the release.
  void press(gamepad::FakeGamepad& pad, gamepad::Button button, bool pressed = true) {
    pad.current[button] = pressed;
    poll();
  }
  void move(gamepad::FakeGamepad& pad, gamepad::Axis axis, double value) {
    pad.current[axis] = value;
    poll();
  }
  void touch(gamepad::FakeGamepad& pad, std::size_t surface, bool down, double x, double y) {
    pad.touches[surface] = {down, x, y};
    poll();
  }
  // The test clock moved in steps of 1 ms, each followed by the due work.
  void pass(platform::Nanoseconds duration) {
    // Small steps matter for loops that sleep again after waking: the 16 ms pointer loop sets its
    // next sleep from the current time, so a single 600 ms jump would wake it once instead of many
    // times. A fraction of a millisecond rounds up to a whole step.
    for (platform::Nanoseconds step{}; step < duration; step += 1ms) {
      clock.advance(1ms);
      queue.runPending();
    }
  }
  // Empties the record as it returns it, so the next call holds only events sent since.
  Events take() { return std::exchange(sent, {}); }
  // Needs at least one published list, as back() on an empty vector is undefined.
  const std::vector<ZYLControllerPresentation>& published() const { return lists.back(); }

  // Members are destroyed in reverse order, so the clock and queue, declared first, outlast the
  // pads, the watch and the runtime that use them.
  platform::ScopedTestClock clock;
  platform::TestMainQueue queue;
  ClientLanguage language;
  gamepad::KeyboardSource& keyboard = gamepad::KeyboardSource::shared();
  std::shared_ptr<gamepad::FakeGamepadSystem> system = std::make_shared<gamepad::FakeGamepadSystem>();
  std::shared_ptr<gamepad::ElementWatch> watch;
  ZYLStreamingSettingsDraft settings;
  Events sent;
  std::vector<std::vector<ZYLControllerPresentation>> lists;
  std::shared_ptr<ZYLGameControllerRuntime> runtime;
};

}  // namespace zyl::ui::test
