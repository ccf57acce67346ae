/*
 * Guards one peer handle with a lock, a use count and a retiring flag that nothing here resets.
 * enter() and leave() must pair up, or takeWhenIdle() waits forever.
 */
#include "smart-client/session/impl/native_call_gate.hpp"

namespace zyl::smart::impl {

void NativeCallGate::open(void* handle) {
  const std::lock_guard hold(lock_);
  handle_ = handle;
}

void* NativeCallGate::enter() {
  const std::lock_guard hold(lock_);
  if (retiring_ || handle_ == nullptr) return nullptr;
  ++uses_;
  return handle_;
}

void NativeCallGate::leave() {
  {
    const std::lock_guard hold(lock_);
    --uses_;
  }
  idle_.notify_all();
}

void* NativeCallGate::retire() {
  const std::lock_guard hold(lock_);
  retiring_ = true;
  return handle_;
}

void* NativeCallGate::takeWhenIdle() {
  std::unique_lock hold(lock_);
  // Call retire() first: while new calls may still enter, the count might never be seen at zero.
  idle_.wait(hold, [this] { return uses_ == 0; });
  return std::exchange(handle_, nullptr);
}

void* NativeCallGate::take() {
  const std::lock_guard hold(lock_);
  retiring_ = true;
  return std::exchange(handle_, nullptr);
}

}  // namespace zyl::smart::impl
