/*
 * Passes one connection or one error between threads through a slot guarded by a mutex. The first
 * offer or finish to succeed sets ended_, and later ones change nothing. take sleeps until then
 * and empties the slot.
 */
#include "stream-core/device-host/control_hand_over.hpp"

#include <utility>

#include "stream-core/protocol/apple_host_error.hpp"

namespace zyl::core {

bool ZYLControlHandOver::offer(std::shared_ptr<ZYLSecureConnection> connection) {
  {
    std::lock_guard guard(lock_);
    if (ended_ || !connection) return false;
    ended_ = true;
    connection_ = std::move(connection);
  }
  changed_.notify_all();
  return true;
}

void ZYLControlHandOver::finish(std::exception_ptr error) {
  {
    std::lock_guard guard(lock_);
    if (ended_) return;
    ended_ = true;
    error_ = error ? std::move(error) : std::make_exception_ptr(ZYLAppleHostError::streamStopped());
  }
  changed_.notify_all();
}

std::shared_ptr<ZYLSecureConnection> ZYLControlHandOver::take(std::chrono::nanoseconds timeout, std::stop_token stop) {
  std::unique_lock guard(lock_);
  changed_.wait_for(guard, stop, timeout, [this] { return ended_; });
  // The slot decides, not the wait's result. The connection moves out, so a second take throws
  // streamStopped.
  if (connection_) return std::exchange(connection_, nullptr);
  if (error_) std::rethrow_exception(error_);
  throw ZYLAppleHostError::streamStopped();
}

}  // namespace zyl::core
