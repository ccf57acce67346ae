#pragma once
// A one-shot meeting point between a blocked caller and the callbacks that
// decide its outcome: the first finish() wins, later ones are no-ops, and the
// caller is released exactly once. Shared between the caller and the
// callbacks; each lock is held only to read or write the outcome.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace zyl::platform {

class CompletionGate {
 public:
  // Stores the outcome (an error, or success with a count) unless one is
  // stored already; true when this call decided.
  bool finish(std::exception_ptr error, std::size_t count = 0) {
    {
      std::lock_guard lock(mutex_);
      if (decided_) return false;
      decided_ = true;
      error_ = std::move(error);
      count_ = count;
    }
    ready_.notify_all();
    return true;
  }
  bool succeed(std::size_t count = 0) { return finish(nullptr, count); }

  bool decided() const {
    std::lock_guard lock(mutex_);
    return decided_;
  }

  // Blocks until decided; rethrows a stored error. The one caller takes the
  // error over, so the exception ends on its thread, not on whichever
  // thread drops the gate last.
  std::size_t wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return decided_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  bool decided_ = false;
  std::exception_ptr error_;
  std::size_t count_ = 0;
};

}  // namespace zyl::platform
