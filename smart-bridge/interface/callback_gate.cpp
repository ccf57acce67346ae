/*
 * Lists the threads inside callbacks under one mutex, so that close can turn newcomers away and
 * wait for the others.
 */
#include "smart-bridge/interface/callback_gate.hpp"

#include <algorithm>

namespace zyl::internet {

bool CallbackGate::enter() {
  const std::lock_guard lock(mutex_);
  if (!open_) return false;
  inside_.push_back(std::this_thread::get_id());
  return true;
}

void CallbackGate::leave() {
  {
    const std::lock_guard lock(mutex_);
    // Removes one entry only, since nested passes list the same thread more than once.
    inside_.erase(std::find(inside_.begin(), inside_.end(), std::this_thread::get_id()));
  }
  left_.notify_all();
}

void CallbackGate::close() {
  std::unique_lock lock(mutex_);
  open_ = false;
  const auto me = std::this_thread::get_id();
  left_.wait(lock, [&] { return std::all_of(inside_.begin(), inside_.end(), [&](auto id) { return id == me; }); });
}

}  // namespace zyl::internet
