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

// What Peer::apply does, as a mask; kFail wherever a recovery fails.
namespace recovery {
constexpr std::uint32_t kRelease = 1;     // release input channels
constexpr std::uint32_t kPause = 2;       // stop effects, next media epoch
constexpr std::uint32_t kReconnect = 4;   // ICE restart offer
constexpr std::uint32_t kResume = 8;      // effects back on, "recovered"
constexpr std::uint32_t kCapture = 16;    // "recovered" asks for capture
constexpr std::uint32_t kEnd = 32;        // close with "RTC_RECOVERY_ENDED"
constexpr std::uint32_t kFail = kEnd | kPause | kRelease;
}  // namespace recovery

}  // namespace zyl::internet::webrtc
