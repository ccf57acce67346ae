#pragma once
// The one way into the WebRTC library with a peer handle: counts the calls
// in progress so that the handle is destroyed only once none is, and lets
// no call start once the gate retires. Any thread; the gate's lock is never
// held during a call.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace zyl::smart::impl {

class NativeCallGate {
 public:
  void open(void* handle);

  // What `entry(handle, args...)` returned, or nothing when the entry is
  // missing or the gate is retiring or empty.
  template <typename Result, typename... Parameters, typename... Arguments>
  std::optional<Result> call(Result (*entry)(void*, Parameters...), Arguments&&... arguments) {
    if (entry == nullptr) return std::nullopt;
    void* handle = enter();
    if (handle == nullptr) return std::nullopt;
    const Result result = entry(handle, std::forward<Arguments>(arguments)...);
    leave();
    return result;
  }

  // No call starts from now on; the handle, for cancelling it at once.
  void* retire();
  // Waits for the calls in progress, then gives up the handle.
  void* takeWhenIdle();
  // The handle without waiting, for a session that is going away.
  void* take();

 private:
  void* enter();
  void leave();

  std::mutex lock_;
  std::condition_variable idle_;
  void* handle_ = nullptr;
  std::int64_t uses_ = 0;
  bool retiring_ = false;
};

}  // namespace zyl::smart::impl
