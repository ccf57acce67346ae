/*
 * Runs the clock functions first under an installed ScopedTestClock, then against the real clocks.
 * While a test clock is in scope, sleepFor returns without waiting and moves monotonic, boot and
 * wall time together, so exact times can be asserted. With the real clocks, elapsed time is
 * checked by bounds only, wide enough for a slow machine.
 */
#include "platform/clock.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

TEST(Clock, TestClockDrivesALongSleepAtOnce) {
  ScopedTestClock clock(10s);
  const auto wallStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(sleepFor(120s));
  EXPECT_LT(std::chrono::steady_clock::now() - wallStart, 1s);
  // The clock starts at 10 s and the sleep adds 120 s, so both clocks read 130 s.
  EXPECT_EQ(monotonicNow(), 130s);
  EXPECT_EQ(bootNow(), 130s);
  EXPECT_DOUBLE_EQ(uptimeSeconds(), 130.0);
  clock.advance(500ms);
  EXPECT_EQ(clock.now(), 130500ms);
}

TEST(Clock, TestClockMovesWallTimeWithTheOthers) {
  const WallTime start{std::chrono::sys_days{std::chrono::January / 2 / 2026} + 3h};
  ScopedTestClock clock(10s, start);
  EXPECT_EQ(wallNow(), start);
  EXPECT_TRUE(sleepFor(90s));
  clock.advance(1500ns);  // below a microsecond of wall time is cut off
  EXPECT_EQ(wallNow(), start + 90s + 1us);
}

TEST(Clock, TestClockWallTimeStartsAtTheRealOne) {
  const WallTime before = wallNow();
  ScopedTestClock clock;
  const WallTime installed = wallNow();
  EXPECT_GE(installed, before);
  EXPECT_LT(installed - before, 1h);
  clock.advance(1h);
  EXPECT_EQ(wallNow(), installed + 1h);
}

TEST(Clock, OnlyOneTestClockAtATime) {
  ScopedTestClock clock;
  EXPECT_THROW(ScopedTestClock second, std::logic_error);
}

TEST(Clock, RealClocksMoveForward) {
  const auto monotonic = monotonicNow();
  const auto boot = bootNow();
  EXPECT_TRUE(sleepFor(2ms));
  EXPECT_GE(monotonicNow() - monotonic, 2ms);
  EXPECT_GE(bootNow() - boot, 2ms);
  EXPECT_GE(bootNow(), monotonicNow() - 1s);  // boot time also counts sleep
  const auto system = std::chrono::system_clock::now();
  const auto wall = wallNow();
  EXPECT_LT(wall > system ? wall - system : system - wall, 1min);
}

TEST(Clock, StopRequestEndsASleepEarly) {
  std::stop_source source;
  // Declared after `source`, so the thread is joined before the source it uses by reference goes
  // away.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    source.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleepFor(60s, source.get_token()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The stop stays requested, so a new sleep with this token fails too.
  EXPECT_FALSE(sleepFor(1s, source.get_token()));
}

}  // namespace
}  // namespace zyl::platform
