/*
 * Runs the gamepads object on the test's own thread by pumping a test queue and moving a test
 * clock. The constructor wraps the given backend, or a fake one, in a system that counts updates.
 * A test attaches controllers, calls start() and then poll(), which advances the clock and pumps
 * the queue until the count rises. Records sent on the way are kept whole in `records` and,
 * shortened for comparison, in `sent`.
 */
#pragma once
// DesktopGamepads over fake controllers, on a test main queue and clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/gamepad/fake_gamepad.hpp"
#include "platform/main_queue.hpp"
#include "stream-player/gamepad/desktop_gamepads.hpp"

namespace zyl::player::testing {

using namespace std::chrono_literals;

// Runs the main queue until `done` holds; gives up after 10 s.
template <class Predicate>
bool runUntil(platform::TestMainQueue& queue, Predicate done) {
  // This deadline is read from the standard steady clock, so it passes even when nobody advances
  // the test clock.
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    // Sleeping only when the queue ran nothing avoids a busy loop without slowing down pending
    // work.
    if (queue.runPending() == 0) std::this_thread::sleep_for(200us);
    if (std::chrono::steady_clock::now() > giveUp) return false;
  }
  return true;
}

// One record as {eventKind, action, code, x} for the player.
struct Sent {
  int player;
  int eventKind;
  int action;
  int code;
  int x;
  bool operator==(const Sent&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  return out << "{player " << sent.player << ", event " << sent.eventKind << ", action " << sent.action << ", code "
             << sent.code << ", x " << sent.x << "}";
}

// Counts the polls that reach a system.
class CountingSystem : public platform::gamepad::GamepadSystem {
 public:
  explicit CountingSystem(std::shared_ptr<platform::gamepad::GamepadSystem> inner) : inner_(std::move(inner)) {}
  void update() override {
    inner_->update();
    // Counted after the inner update returns, so a higher count means that the update is finished.
    ++updates;
  }
  std::vector<std::shared_ptr<platform::gamepad::GamepadSource>> sources() const override { return inner_->sources(); }
  int updates = 0;

 private:
  std::shared_ptr<platform::gamepad::GamepadSystem> inner_;
};

class GamepadsFixture {
 public:
  explicit GamepadsFixture(std::shared_ptr<platform::gamepad::GamepadSystem> backend = nullptr)
      : system(std::make_shared<CountingSystem>(backend ? std::move(backend) : fake)) {
    gamepads = DesktopGamepads::make(
        system, [this] { return active; }, [this](const platform::Json& record) { record_(record); },
        [this] { ++lost; });
  }

  // Lets the next poll run; returns what it sent.
  std::vector<Sent> poll() {
    // Cleared first, so the result holds this poll's records alone; `records` keeps growing.
    sent.clear();
    const auto before = polls();
    clock.advance(100ms);
    // An empty `task` also ends the wait, because otherwise a poll() after stopping would run into
    // the time limit.
    EXPECT_TRUE(runUntil(queue, [&] { return polls() > before || !gamepads->task; })) << "no poll came";
    return sent;
  }

  platform::TestMainQueue queue;
  platform::ScopedTestClock clock;
  // Must stay declared before `system`: members are initialised in declaration order, and the
  // constructor passes `fake` on when no backend is given.
  std::shared_ptr<platform::gamepad::FakeGamepadSystem> fake = std::make_shared<platform::gamepad::FakeGamepadSystem>();
  std::shared_ptr<CountingSystem> system;
  bool active = true;
  int lost = 0;
  std::vector<Sent> sent;
  std::vector<platform::Json> records;
  std::function<void()> onSend;  // runs after each record
  // Declared after the state its callbacks use, so the fixture lets go of it before that state is
  // destroyed.
  std::shared_ptr<DesktopGamepads> gamepads;

 private:
  int polls() const { return system->updates; }
  void record_(const platform::Json& record) {
    records.push_back(record);
    sent.push_back({record.at("player").get<int>(), record.at("eventKind").get<int>(), record.at("action").get<int>(),
                    record.at("code").get<int>(), record.at("x").get<int>()});
    if (onSend) onSend();
  }
};

}  // namespace zyl::player::testing
