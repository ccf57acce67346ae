#pragma once
// One asynchronous step of a connection (a handshake, a read, a write), the
// meeting point between the queue that completes it and the caller that
// waits for it with a deadline. The caller may stop waiting; the step stays
// valid, with its buffer, until both sides let go. Only the queue touches
// the buffer until the step is finished.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>

#include "platform/keychain.hpp"

namespace zyl::host::impl {

class PendingStep {
 public:
  explicit PendingStep(platform::Bytes buffer = {}) : buffer(std::move(buffer)) {}

  // Queue: records the outcome once; later calls change nothing.
  void finish(std::error_code error, std::size_t count) {
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      finished_ = true;
      error_ = error;
      count_ = count;
    }
    done_.notify_all();
  }

  // Caller: true once finished, false when the deadline passed first.
  bool waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return done_.wait_until(lock, deadline, [this] { return finished_; });
  }

  // Valid once finished.
  std::error_code error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  platform::Bytes buffer;

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::error_code error_;
  std::size_t count_ = 0;
};

}  // namespace zyl::host::impl
