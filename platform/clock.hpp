#pragma once
// Clocks of the platform: uptime and monotonic time stop while the machine
// sleeps, boot time keeps counting, wall time is the calendar's. A
// ScopedTestClock replaces all four in tests; its sleeps advance it at once
// instead of blocking.
#include <chrono>
#include <optional>
#include <stop_token>

namespace zyl::platform {

using Nanoseconds = std::chrono::nanoseconds;
// Microseconds since 1970-01-01T00:00:00Z.
using WallTime = std::chrono::sys_time<std::chrono::microseconds>;

// Time since an arbitrary origin, CLOCK_MONOTONIC.
Nanoseconds monotonicNow();
// Seconds since boot, not counting sleep (CLOCK_MONOTONIC).
double uptimeSeconds();
// Time since boot counting sleep (CLOCK_BOOTTIME).
Nanoseconds bootNow();
// Calendar time, CLOCK_REALTIME. Expiry times that peers send are judged
// against it; deadlines never are (they use monotonicNow).
WallTime wallNow();
// Waits `duration` on the monotonic clock. Returns false when `stop` was
// requested before the time passed.
bool sleepFor(Nanoseconds duration, std::stop_token stop = {});

// True while a ScopedTestClock is installed: waits on the monotonic clock
// then look at it again often instead of sleeping the whole delay.
bool testClockInstalled();

// Replaces the clocks of the whole process while it lives. Not nestable.
// Wall time starts at `wallStart` (the real wall time when none is given)
// and moves with the other clocks.
class ScopedTestClock {
 public:
  explicit ScopedTestClock(Nanoseconds start = std::chrono::hours(1), std::optional<WallTime> wallStart = std::nullopt);
  ~ScopedTestClock();
  ScopedTestClock(const ScopedTestClock&) = delete;
  ScopedTestClock& operator=(const ScopedTestClock&) = delete;

  void advance(Nanoseconds by);
  // Sets the calendar alone, as a user or a time service would; the other
  // clocks stay.
  void shiftWall(Nanoseconds by);
  Nanoseconds now() const;
};

}  // namespace zyl::platform
