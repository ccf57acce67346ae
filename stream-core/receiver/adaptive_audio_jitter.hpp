#pragma once
// The jitter target of the audio player, in packets: it rises by one on
// every late packet (and on underruns and overloads, see the player) and
// falls by one after 200 steady packets, within 1..5 and never below the
// floor (2 for packets of 20 ms or longer).
#include <cstdint>

namespace zyl::core {

struct ZYLAdaptiveAudioJitter {
  std::int64_t targetPackets = 1;
  std::uint64_t lastArrivalNanoseconds = 0;  // 0: no packet seen yet
  std::int64_t stablePackets = 0;

  static constexpr std::int64_t kMaximumTarget = 5;

  // A packet of `samples` samples per channel arrived at `arrivalNanoseconds`
  // (monotonic uptime).
  void observe(std::uint64_t arrivalNanoseconds, std::int64_t samples);
  // Raises the target by one (at most 5) and starts counting steady packets again.
  void raise();
};

}  // namespace zyl::core
