#pragma once
// Closes one control connection once a request's exchange time has passed,
// so that a pending send or read fails at once. Destroying the watchdog
// cancels it without waiting for the time (its sleep ends on its own stop
// token); closing the connection stays the owner's business.
#include <memory>
#include <thread>

#include "platform/clock.hpp"
#include "stream-core/security/secure_connection.hpp"

namespace zyl::core::impl {

class ExchangeWatchdog {
 public:
  ExchangeWatchdog(std::shared_ptr<ZYLSecureConnection> connection, platform::Nanoseconds after)
      : thread_([connection = std::move(connection), after](std::stop_token stop) {
          if (platform::sleepFor(after, stop) && !stop.stop_requested()) connection->close();
        }) {}
  ExchangeWatchdog(const ExchangeWatchdog&) = delete;
  ExchangeWatchdog& operator=(const ExchangeWatchdog&) = delete;

 private:
  std::jthread thread_;  // its destructor requests the stop and joins
};

}  // namespace zyl::core::impl
