#pragma once
// The playback equaliser: ten peaking filters one octave wide (31 Hz to
// 16 kHz) with a gentle fixed curve, run as biquads in float over each
// channel. Keeps its filter state between buffers; one thread at a time.
#include <array>
#include <vector>

#include "platform/audio_output.hpp"

namespace zyl::core {

class AudioEqualizer {
 public:
  struct Band {
    double frequency;  // Hz
    double gainDecibels;
  };
  static constexpr std::array<Band, 10> kBands{{{31, 1.5},
                                                {62, 1.0},
                                                {125, 0.0},
                                                {250, -0.5},
                                                {500, 0.0},
                                                {1000, 1.0},
                                                {2000, 2.0},
                                                {4000, 1.5},
                                                {8000, 0.5},
                                                {16000, 0.0}}};
  static constexpr double kBandwidthOctaves = 1.0;

  explicit AudioEqualizer(int channels, double sampleRate = platform::kAudioSampleRate);
  // Filters the buffer's frames in place.
  void process(platform::AudioPCMBuffer& buffer);

 private:
  struct Coefficients {
    float b0, b1, b2, a1, a2;
  };
  struct State {
    float z1 = 0, z2 = 0;
  };
  std::array<Coefficients, kBands.size()> coefficients_{};
  std::vector<std::array<State, kBands.size()>> states_;
};

}  // namespace zyl::core
