#include "stream-core/receiver/adaptive_audio_jitter.hpp"

#include <algorithm>

namespace zyl::core {

void ZYLAdaptiveAudioJitter::raise() {
  targetPackets = std::min<std::int64_t>(targetPackets + 1, kMaximumTarget);
  stablePackets = 0;
}

void ZYLAdaptiveAudioJitter::observe(std::uint64_t arrivalNanoseconds, std::int64_t samples) {
  const std::int64_t floor = samples >= 960 ? 2 : 1;
  const std::int64_t before = targetPackets;
  targetPackets = std::max(targetPackets, floor);
  if (lastArrivalNanoseconds == 0) {
    lastArrivalNanoseconds = arrivalNanoseconds;
    return;
  }
  // Bounded so that s * 10^9 stays within 64 bits; far beyond any packet.
  const auto s = static_cast<std::uint64_t>(std::clamp<std::int64_t>(samples, 1, 1'000'000'000));
  // One and a half packet durations at 48 kHz, each term truncated.
  const std::uint64_t threshold = s * 1'000'000'000 / 48'000 + s * 1'000'000'000 / 96'000;
  const std::uint64_t gap = arrivalNanoseconds - lastArrivalNanoseconds;
  if (gap > threshold) {
    raise();
  } else {
    stablePackets += 1;
    if (stablePackets >= 200 && before > floor) {
      targetPackets -= 1;
      stablePackets = 0;
    }
  }
  lastArrivalNanoseconds = arrivalNanoseconds;
}

}  // namespace zyl::core
