#pragma once
// How far ahead a backend expiry may lie, and the steady deadline it gives.
#include <chrono>
#include <cstdint>

#include "platform/clock.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/route/route.hpp"

namespace zyl::internet::pilot::impl {

// A usable route keeps 2 s in hand before anything it holds expires.
inline constexpr std::chrono::seconds kExpiryMargin{2};
inline constexpr std::int64_t kLatestExpiryMicros = 122'000'000;

inline platform::WallTime wallNow(const WallClock& clock) { return clock ? clock() : platform::wallNow(); }

// Microseconds from `now` to `expiry`; a clock far enough off to overflow is refused.
inline std::int64_t microsUntil(platform::WallTime expiry, platform::WallTime now) {
  std::int64_t ahead = 0;
  if (__builtin_sub_overflow(expiry.time_since_epoch().count(), now.time_since_epoch().count(), &ahead))
    throw Error(false);
  return ahead;
}

inline bool beyondMargin(std::int64_t aheadMicros) {
  return aheadMicros > std::chrono::microseconds(kExpiryMargin).count();
}

// The steady instant `aheadMicros` after `steadyNow`, less the margin.
inline platform::Nanoseconds steadyLimit(platform::Nanoseconds steadyNow, std::int64_t aheadMicros) {
  return steadyNow + std::chrono::microseconds(aheadMicros) - kExpiryMargin;
}

}  // namespace zyl::internet::pilot::impl
