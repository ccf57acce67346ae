#pragma once
// What a native binding leaves in its session: the recovery phase and its
// deadlines. Absent before the binding; signaling thread only.
#include <chrono>
#include <cstdint>

namespace zyl::internet::webrtc {

struct BindingState {
  using TimePoint = std::chrono::steady_clock::time_point;

  enum Phase : std::uint32_t { kBound = 0, kLive = 1, kRecovering = 2, kReconnecting = 3, kEnded = 4 };

  std::uint32_t phase = kBound;
  TimePoint binding_deadline = TimePoint::max();
  TimePoint recovery_deadline = TimePoint::max();
  TimePoint reconnect_at = TimePoint::max();
  bool offerer = false;
  bool no_recovery = false;
  bool input_granted = false;
  bool recovered_once = false;
  bool reconnect_pending = false;
  std::uint32_t reconnect_attempts = 0;
};

}  // namespace zyl::internet::webrtc
