/*
 * Moves one recovery request between waiting, in flight and idle, so that a burst of requests
 * reaches the encoder as one.
 */
#include "stream-host/sender/recovery_request_gate.hpp"

namespace zyl::host {

bool ZYLRecoveryRequestGate::admit(std::uint64_t now) {
  if (pending) return false;
  // Checking the order first keeps the unsigned subtraction from wrapping; a start later than
  // `now` does not block the request.
  if (inFlightSince && now >= *inFlightSince && now - *inFlightSince < kRetryAfterNanoseconds) return false;
  pending = true;
  inFlightSince.reset();
  return true;
}

bool ZYLRecoveryRequestGate::take(std::uint64_t now) {
  if (!pending) return false;
  pending = false;
  inFlightSince = now;
  return true;
}

bool ZYLRecoveryRequestGate::resume() {
  const bool wasPending = pending;
  pending = true;
  inFlightSince.reset();
  return !wasPending;
}

void ZYLRecoveryRequestGate::recovered() {
  pending = false;
  inFlightSince.reset();
}

}  // namespace zyl::host
