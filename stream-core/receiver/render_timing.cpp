/*
 * Keeps two optional start times and turns them into delays when a frame is rendered.
 */
#include "stream-core/receiver/render_timing.hpp"

#include <cmath>
#include <limits>

namespace zyl::core {
namespace {

// A start at 10.0 s and a frame at 10.25 s give 250,000.
std::optional<std::uint32_t> elapsedMicros(std::optional<double> began, double at) {
  if (!began || !std::isfinite(*began) || !std::isfinite(at) || at < *began) return std::nullopt;
  const double micros = std::round((at - *began) * 1'000'000.0);  // halves away from zero
  // A delay that rounds to 0 is reported as 1.
  if (micros <= 1.0) return 1;
  // Compared as a double first, since casting a value out of range is undefined; the cap is
  // reached after about 71.6 minutes.
  if (micros >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(micros);
}

}  // namespace

void ZYLRenderTiming::beginStartup(double uptime) {
  std::lock_guard guard(lock);
  startupBegan = uptime;
}

void ZYLRenderTiming::beginRecovery(double uptime) {
  std::lock_guard guard(lock);
  recoveryBegan = uptime;
}

ZYLRenderTiming::Durations ZYLRenderTiming::rendered(double at) {
  std::lock_guard guard(lock);
  Durations durations{elapsedMicros(startupBegan, at), elapsedMicros(recoveryBegan, at)};
  startupBegan.reset();
  recoveryBegan.reset();
  return durations;
}

}  // namespace zyl::core
