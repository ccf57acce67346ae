/*
 * Counts attempts in a fixed window: if one opens at 100 s, a sixth call at 130 s is refused and a
 * call at 160 s opens the next.
 */
#include "stream-core/pairing/pairing_attempt_limiter.hpp"

#include "platform/clock.hpp"

namespace zyl::core {

bool ZYLPairingAttemptLimiter::allowAttempt() {
  std::lock_guard guard(lock_);
  const double now = platform::uptimeSeconds();
  if (windowStarted_ == 0 || now - windowStarted_ >= kWindowSeconds) {
    windowStarted_ = now;
    attempts_ = 0;
  }
  ++attempts_;
  return attempts_ <= kAttemptsPerWindow;
}

}  // namespace zyl::core
