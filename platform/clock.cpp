/*
 * Answers clock readings from the kernel or, while testClockActive is set, from process-wide
 * atomics. A single nanosecond counter then serves as both monotonic and boot time, and wall time
 * follows from how far it has moved since installation. Sleeping or advancing under the test clock
 * adds to that counter, then hands over due main timers, so time passes without blocking.
 */
#include "platform/clock.hpp"

#include "platform/main_queue.hpp"

#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace zyl::platform {
namespace {

std::atomic<bool> testClockActive{false};
std::atomic<std::int64_t> testClockNanos{0};
// Wall time under a test clock: this many microseconds at the test clock's start.
std::atomic<std::int64_t> testWallStartMicros{0};
std::atomic<std::int64_t> testStartNanos{0};

Nanoseconds readClock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return std::chrono::seconds(ts.tv_sec) + Nanoseconds(ts.tv_nsec);
}

}  // namespace

Nanoseconds monotonicNow() {
  if (testClockActive.load(std::memory_order_acquire)) return Nanoseconds(testClockNanos.load());
  return readClock(CLOCK_MONOTONIC);
}

double uptimeSeconds() {
  return std::chrono::duration<double>(monotonicNow()).count();
}

Nanoseconds bootNow() {
  if (testClockActive.load(std::memory_order_acquire)) return Nanoseconds(testClockNanos.load());
  return readClock(CLOCK_BOOTTIME);
}

WallTime wallNow() {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  if (testClockActive.load(std::memory_order_acquire)) {
    // A counter advanced by 2,500 ns since installation floors to 2 µs, the resolution of
    // WallTime.
    const Nanoseconds moved(testClockNanos.load() - testStartNanos.load());
    return WallTime(microseconds(testWallStartMicros.load())) + std::chrono::floor<microseconds>(moved);
  }
  return WallTime(duration_cast<microseconds>(readClock(CLOCK_REALTIME)));
}

bool testClockInstalled() { return testClockActive.load(std::memory_order_acquire); }

bool sleepFor(Nanoseconds duration, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  if (duration <= Nanoseconds::zero()) return true;
  if (testClockActive.load(std::memory_order_acquire)) {
    testClockNanos.fetch_add(duration.count());
    detail::handDueMainTimers();
    return !stop.stop_requested();
  }
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The constant false predicate sends spurious wakeups back to waiting, so only the timeout or a
  // stop request ends this. The result is false either way, hence the stop token is asked below.
  const bool stopped = wake.wait_for(lock, stop, duration, [] { return false; });
  (void)stopped;
  return !stop.stop_requested();
}

ScopedTestClock::ScopedTestClock(Nanoseconds start, std::optional<WallTime> wallStart) {
  // Read before installing: afterwards wallNow() would answer the test clock.
  const WallTime wall = wallStart.value_or(wallNow());
  // Throws before any value is stored, so the clock already installed keeps its time; the
  // destructor doesn't run for this object, so the flag stays set.
  if (testClockActive.exchange(true)) throw std::logic_error("a test clock is already installed");
  testClockNanos.store(start.count());
  testStartNanos.store(start.count());
  testWallStartMicros.store(wall.time_since_epoch().count());
}

ScopedTestClock::~ScopedTestClock() { testClockActive.store(false, std::memory_order_release); }

void ScopedTestClock::advance(Nanoseconds by) {
  testClockNanos.fetch_add(by.count());
  detail::handDueMainTimers();
}

void ScopedTestClock::shiftWall(Nanoseconds by) {
  // Flooring rounds backward shifts away from zero: -1,500 ns becomes -2 µs.
  testWallStartMicros.fetch_add(std::chrono::floor<std::chrono::microseconds>(by).count());
}

Nanoseconds ScopedTestClock::now() const { return Nanoseconds(testClockNanos.load()); }

}  // namespace zyl::platform
