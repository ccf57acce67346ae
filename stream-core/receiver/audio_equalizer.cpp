/*
 * Shapes playback sound by running each channel through a chain of peaking filters, one band after
 * another. The constructor works out the coefficients once from the band table and sample rate;
 * process then applies them in place, so each band filters the output of the one before.
 */
#include "stream-core/receiver/audio_equalizer.hpp"

#include <cmath>
#include <numbers>

namespace zyl::core {

AudioEqualizer::AudioEqualizer(int channels, double sampleRate) : states_(static_cast<std::size_t>(channels)) {
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    // Peaking filter with bandwidth in octaves (the audio EQ cookbook form).
    const double a = std::pow(10.0, kBands[i].gainDecibels / 40.0);
    const double w0 = 2.0 * std::numbers::pi * kBands[i].frequency / sampleRate;
    const double alpha =
        std::sin(w0) * std::sinh(std::numbers::ln2 / 2.0 * kBandwidthOctaves * w0 / std::sin(w0));
    const double a0 = 1.0 + alpha / a;
    // Dividing by a0 scales the leading denominator term to 1, which is why process has no
    // division per sample.
    coefficients_[i] = {static_cast<float>((1.0 + alpha * a) / a0), static_cast<float>(-2.0 * std::cos(w0) / a0),
                        static_cast<float>((1.0 - alpha * a) / a0), static_cast<float>(-2.0 * std::cos(w0) / a0),
                        static_cast<float>((1.0 - alpha / a) / a0)};
  }
}

void AudioEqualizer::process(platform::AudioPCMBuffer& buffer) {
  // Channels beyond those given at construction have no state and stay unfiltered.
  const int channels = std::min<int>(buffer.channels(), static_cast<int>(states_.size()));
  for (int c = 0; c < channels; ++c) {
    float* samples = buffer.channel(c);
    auto& states = states_[static_cast<std::size_t>(c)];
    for (std::size_t band = 0; band < kBands.size(); ++band) {
      if (kBands[band].gainDecibels == 0.0) continue;  // a flat band passes the signal unchanged
      const Coefficients& k = coefficients_[band];
      // The state is carried over from the previous buffer; starting from zero would break the
      // signal at buffer edges.
      State s = states[band];
      for (int i = 0; i < buffer.frameLength(); ++i) {
        // Transposed direct form II.
        const float x = samples[i];
        const float y = k.b0 * x + s.z1;
        s.z1 = k.b1 * x - k.a1 * y + s.z2;
        s.z2 = k.b2 * x - k.a2 * y;
        samples[i] = y;
      }
      states[band] = s;
    }
  }
}

}  // namespace zyl::core
