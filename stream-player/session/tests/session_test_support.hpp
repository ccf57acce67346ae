// What the session manager's tests share: the word a session step failed
// with, and running the test's main queue until something happened or
// until it has gone quiet.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-player/records/desktop_request_failure.hpp"

namespace zyl::test {

// The error's word: its code where it has one, else a short name of its kind.
inline std::string failureWord(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ::zyl::platform::CancellationError&) {
    return "cancelled";
  } catch (const ::zyl::smart::ZYLSmartError& failure) {
    return failure.code();
  } catch (const ::zyl::core::ZYLDevicePairingError& failure) {
    return failure.kind() == ::zyl::core::ZYLDevicePairingError::Case::targetChanged ? "targetChanged" : "pairing";
  } catch (const ::zyl::core::ZYLSecurityError& failure) {
    return failure.kind() == ::zyl::core::ZYLSecurityError::Case::staleAuthorization ? "staleAuthorization" : "security";
  } catch (const ::zyl::core::ZYLSecureTransportError&) {
    return "transport";
  } catch (const ::zyl::smart::DesktopWire::Failure& failure) {
    return failure.what();
  } catch (const ::zyl::player::DesktopRequestFailure& failure) {
    return std::string(failure.rawValue());
  } catch (const ::zyl::host::ZYLLocalInputFlags::ValidationError& failure) {
    return failure.what();
  } catch (...) {
    return "other";
  }
}

// "ok" when `action` returns, else the word of what it threw.
inline std::string failureWord(const std::function<void()>& action) {
  try {
    action();
    return "ok";
  } catch (...) {
    return failureWord(std::current_exception());
  }
}

// Runs `queue` until it has had nothing to run `quietRounds` times in a row.
inline void settleQueue(platform::TestMainQueue& queue, int quietRounds = 50) {
  for (int quiet = 0; quiet < quietRounds;) {
    if (queue.runPending() == 0) {
      ++quiet;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      quiet = 0;
    }
  }
}

// Runs `queue` until `done`, moving `clock` (when given) by `step` a round;
// fails the test when `within` real time passed first.
inline void runQueueUntil(platform::TestMainQueue& queue, const std::function<bool()>& done,
                          platform::ScopedTestClock* clock, platform::Nanoseconds step,
                          std::chrono::seconds within) {
  const auto limit = std::chrono::steady_clock::now() + within;
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never happened";
    queue.runPending();
    if (clock) clock->advance(step);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  queue.runPending();
}

}  // namespace zyl::test
