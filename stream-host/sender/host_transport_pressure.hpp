#pragma once
// How hard the media sender's own sockets are pushed: a frame that outlasts
// its budget for a while, or a send buffer that refused a datagram. Read by
// the bitrate adaptation and reported in telemetry as its number.
//
// HostPressureGauge turns each video frame's send time and refused sends
// into a pressure level. A plain value; its owner serializes it.
#include <cstdint>
#include <optional>

namespace zyl::host {

enum class HostTransportPressure : std::uint8_t { none = 0, moderate = 1, severe = 2 };

// The level of a raw number; nothing above 2.
std::optional<HostTransportPressure> hostTransportPressureFromRaw(std::int64_t raw);

class HostPressureGauge {
 public:
  explicit HostPressureGauge(std::uint64_t frameBudgetNanoseconds) : frameBudget_(frameBudgetNanoseconds) {}

  // One video frame took `elapsedNanoseconds` and saw `backpressureEvents`
  // refused sends; `now` is the monotonic time in nanoseconds. A refused
  // send is severe at once; a frame over 1.25 budgets is moderate once the
  // overload has lasted 250 ms and severe after 1 s; a frame within budget
  // ends the overload.
  HostTransportPressure update(std::uint64_t elapsedNanoseconds, std::int64_t backpressureEvents, std::uint64_t now);

  // When the current overload began, 0 when there is none.
  std::uint64_t overloadStarted() const { return overloadStarted_; }

 private:
  std::uint64_t frameBudget_;
  std::uint64_t overloadStarted_ = 0;
};

}  // namespace zyl::host
