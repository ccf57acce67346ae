#pragma once
// Clocks of the platform: uptime and monotonic time stop while the machine
// sleeps, boot time keeps counting. A ScopedTestClock replaces all three in
// tests; its sleeps advance it at once instead of blocking.
#include <chrono>
#include <stop_token>

namespace zyl::platform {

using Nanoseconds = std::chrono::nanoseconds;

// Time since an arbitrary origin, CLOCK_MONOTONIC.
Nanoseconds monotonicNow();
// Seconds since boot, not counting sleep (CLOCK_MONOTONIC).
double uptimeSeconds();
// Time since boot counting sleep (CLOCK_BOOTTIME).
Nanoseconds bootNow();
// Waits `duration` on the monotonic clock. Returns false when `stop` was
// requested before the time passed.
bool sleepFor(Nanoseconds duration, std::stop_token stop = {});

// Replaces the clocks of the whole process while it lives. Not nestable.
class ScopedTestClock {
 public:
  explicit ScopedTestClock(Nanoseconds start = std::chrono::hours(1));
  ~ScopedTestClock();
  ScopedTestClock(const ScopedTestClock&) = delete;
  ScopedTestClock& operator=(const ScopedTestClock&) = delete;

  void advance(Nanoseconds by);
  Nanoseconds now() const;
};

}  // namespace zyl::platform
