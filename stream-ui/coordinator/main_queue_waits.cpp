/*
 * Blocks and wakes the threads inside ask: waitUntil sleeps on one condition variable shared by
 * all questions, so close and answer change state under the mutex and then notify all, letting
 * each waiter recheck its own condition.
 */
#include "stream-ui/coordinator/main_queue_waits.hpp"

#include <algorithm>
#include <chrono>

namespace zyl::ui {

void ZYLMainQueueWaits::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool ZYLMainQueueWaits::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void ZYLMainQueueWaits::answer(const std::function<void()>& record) {
  {
    std::lock_guard lock(mutex_);
    // Runs with the mutex held, so the record must not call back into close, closed or answer; the
    // mutex is not recursive.
    record();
  }
  changed_.notify_all();
}

bool ZYLMainQueueWaits::waitUntil(std::unique_lock<std::mutex>& lock, platform::Nanoseconds deadline,
                                  const std::function<bool()>& done) {
  // The condition is tested before the closed flag and the deadline, so an answer already recorded
  // wins over either.
  while (!done()) {
    if (closed_) return false;
    const auto now = platform::monotonicNow();
    if (now >= deadline) return false;
    // A test clock moves only when its test moves it: look again often.
    const platform::Nanoseconds step =
        platform::testClockInstalled() ? platform::Nanoseconds(std::chrono::milliseconds(1)) : deadline - now;
    changed_.wait_for(lock, step);
  }
  return true;
}

}  // namespace zyl::ui
