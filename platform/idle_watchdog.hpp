#pragma once
// Calls `onExpiry` once when `touch()` has not been called for `limit`, on a
// timer of the transport's I/O runtime (so the platform's test clock drives
// it). The caller owns the watchdog; touch() and fired() may be called from
// any thread. `onExpiry` runs on an I/O thread and must not block; once the
// destructor returns it is never called again.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace zyl::platform {

class IdleWatchdog {
 public:
  IdleWatchdog(std::chrono::nanoseconds limit, std::function<void()> onExpiry);
  ~IdleWatchdog();
  IdleWatchdog(const IdleWatchdog&) = delete;
  IdleWatchdog& operator=(const IdleWatchdog&) = delete;

  // Starts the quiet period again.
  void touch();
  // True once onExpiry has been called.
  bool fired() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zyl::platform
