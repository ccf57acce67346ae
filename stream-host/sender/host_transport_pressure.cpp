/*
 * Grades each video frame's send by how long sending has stayed over budget, and checks raw
 * numbers before they become levels.
 */
#include "stream-host/sender/host_transport_pressure.hpp"

namespace zyl::host {

std::optional<HostTransportPressure> hostTransportPressureFromRaw(std::int64_t raw) {
  // The range is checked before the cast because the one-byte enum would turn 256 into 0, which is
  // a valid level.
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<HostTransportPressure>(raw);
}

HostTransportPressure HostPressureGauge::update(std::uint64_t elapsedNanoseconds, std::int64_t backpressureEvents,
                                                std::uint64_t now) {
  if (backpressureEvents > 0) {
    if (overloadStarted_ == 0) overloadStarted_ = now;
    return HostTransportPressure::severe;
  }
  // A budget of 16,000,000 ns gives 20,000,000 ns; a frame of exactly that length still ends the
  // overload.
  const std::uint64_t threshold = frameBudget_ + frameBudget_ / 4;
  if (elapsedNanoseconds <= threshold) {
    overloadStarted_ = 0;
    return HostTransportPressure::none;
  }
  if (overloadStarted_ == 0) overloadStarted_ = now;
  const std::uint64_t overload = now - overloadStarted_;
  if (overload > 999'999'999) return HostTransportPressure::severe;
  if (overload > 249'999'999) return HostTransportPressure::moderate;
  return HostTransportPressure::none;
}

}  // namespace zyl::host
