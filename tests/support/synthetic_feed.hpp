#pragma once
// Feeds a synthetic screen as a capture would see a real one: every 20 ms a
// block of 20 ms stereo 440 Hz tone at `level`, and a picture on the ticks
// `pictured` picks, to whatever capture runs on it; until `stop` is asked.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/synthetic_screen_source.hpp"

namespace zyl::test {

inline void feedSyntheticScreen(platform::SyntheticScreenSource& screen, float level,
                                const std::function<bool(std::uint64_t tick)>& pictured,
                                const std::stop_token& stop = {}) {
  const platform::PcmFormat format{platform::PcmSampleFormat::float32, true, 2, 48'000};
  for (std::uint64_t tick = 0; !stop.stop_requested(); ++tick) {
    const auto time = platform::MediaTime::microseconds(static_cast<std::int64_t>(tick) * 20'000);
    const auto block = platform::OwnedPcmBlock::fromFloats(
        format, platform::sineWave(440, 48'000, 2, 960, level, static_cast<std::size_t>(tick) * 960), time);
    screen.emitAudio(platform::CaptureOutputType::audio, block.view());
    if (pictured(tick)) screen.emitFrame(tick);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zyl::test
