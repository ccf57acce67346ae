#pragma once
// Measures start-up and recovery delays up to the next rendered frame.
// Shared by the start, the video loop and the decoder's output thread; every
// access holds `lock`.
#include <cstdint>
#include <mutex>
#include <optional>

namespace zyl::core {

class ZYLRenderTiming {
 public:
  struct Durations {
    std::optional<std::uint32_t> startupMicros;
    std::optional<std::uint32_t> recoveryMicros;
    friend bool operator==(const Durations&, const Durations&) = default;
  };

  // Uptime in seconds when the stream start accepted the hello.
  void beginStartup(double uptime);
  // Uptime in seconds when the current loss recovery began.
  void beginRecovery(double uptime);

  // A frame was rendered at `at` (uptime, seconds): the time since each
  // start in microseconds, rounded, 1..4,294,967,295; absent when that start
  // is unset, later than `at` or not finite. Clears both starts.
  Durations rendered(double at);

  std::mutex lock;
  std::optional<double> startupBegan;
  std::optional<double> recoveryBegan;
};

}  // namespace zyl::core
