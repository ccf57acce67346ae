#pragma once
// The bound on work queued for one peer's signaling thread: at most 256
// tasks and 4 MiB of charged text (descriptions, candidates, bindings), so a
// host that posts faster than the peer works cannot grow it without end.
// Closing is final and happens under the same lock as every admission, so
// nothing is handed to a thread once its owner has started stopping it.
// Every method may be called from any thread.
#include <cstdint>
#include <mutex>

namespace zyl::internet::webrtc {

class TaskBudget {
 public:
  static constexpr std::int32_t kMaximumTasks = 256;
  static constexpr std::uint64_t kMaximumBytes = 4'194'304;

  // Charges one task of `bytes` and runs `hand_over` under the lock; false,
  // without running it, when closed or when either bound would be exceeded.
  template <typename HandOver>
  bool admit(std::uint64_t bytes, HandOver&& hand_over) {
    std::lock_guard lock(mutex_);
    if (!opened_ || closed_ || tasks_ >= kMaximumTasks || (bytes > 0 && bytes_ + bytes > kMaximumBytes)) {
      return false;
    }
    ++tasks_;
    bytes_ += bytes;
    hand_over();
    return true;
  }

  // Runs `hand_over` under the lock unless closed, charging nothing: for
  // work that must never be refused while the peer lives.
  template <typename HandOver>
  bool admit_unbounded(HandOver&& hand_over) {
    std::lock_guard lock(mutex_);
    if (!opened_ || closed_) return false;
    hand_over();
    return true;
  }

  // A task admitted with `bytes` has left the queue.
  void settle(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    --tasks_;
    bytes_ -= bytes;
  }

  // Admissions start once the thread they hand over to exists.
  void open() {
    std::lock_guard lock(mutex_);
    opened_ = true;
  }

  // Waits for an admission in progress, then refuses all later ones.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  bool opened_ = false;
  bool closed_ = false;
  std::int32_t tasks_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace zyl::internet::webrtc
