#pragma once
// Closes one control connection once a request's exchange time has passed,
// so that a pending send or read fails at once. Destroying the watchdog
// cancels it without waiting for the time (its sleep ends on its own stop
// token); closing the connection stays the owner's business.
//
// Under a test clock the time passes only when something moves the clock:
// the watchdog then watches it instead of sleeping, since its own sleep
// would move the clock past every exchange at once.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.hpp"
#include "stream-core/security/secure_connection.hpp"

namespace zyl::core::impl {

class ExchangeWatchdog {
 public:
  ExchangeWatchdog(std::shared_ptr<ZYLSecureConnection> connection, platform::Nanoseconds after)
      // The deadline is read here, not when the thread first runs: a clock
      // moved before then would otherwise move the deadline with it.
      : thread_([connection = std::move(connection), after,
                 deadline = platform::monotonicNow() + after](std::stop_token stop) {
          if (!platform::testClockInstalled()) {
            if (platform::sleepFor(after, stop) && !stop.stop_requested()) connection->close();
            return;
          }
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          while (!stop.stop_requested()) {
            if (platform::monotonicNow() >= deadline) {
              connection->close();
              return;
            }
            wake.wait_for(lock, stop, std::chrono::milliseconds(1), [] { return false; });
          }
        }) {}
  ExchangeWatchdog(const ExchangeWatchdog&) = delete;
  ExchangeWatchdog& operator=(const ExchangeWatchdog&) = delete;

 private:
  std::jthread thread_;  // its destructor requests the stop and joins
};

}  // namespace zyl::core::impl
