/*
 * Describes and mixes two-channel float audio, where each channel is its own vector and the sum is
 * a new buffer that leaves both inputs unchanged.
 */
#include "stream-core/device-media/impl/planar_stereo_buffer.hpp"

#include <algorithm>

namespace zyl::core {

std::array<platform::PcmBuffer, 2> PlanarStereoBuffer::pcmBuffers() const {
  // These are views, not copies: resizing a channel vector can leave them pointing at freed
  // memory.
  return {platform::PcmBuffer{channels[0].data(), channels[0].size() * sizeof(float)},
          platform::PcmBuffer{channels[1].data(), channels[1].size() * sizeof(float)}};
}

platform::PcmFormat planarStereoFormat() {
  return {platform::PcmSampleFormat::float32, false, 2, 48'000};
}

PlanarStereoBuffer mixClipped(const PlanarStereoBuffer& application, const PlanarStereoBuffer& microphone) {
  PlanarStereoBuffer sum;
  for (std::size_t c = 0; c < sum.channels.size(); ++c) {
    const std::vector<float>& a = application.channels[c];
    const std::vector<float>& m = microphone.channels[c];
    std::vector<float>& out = sum.channels[c];
    out.resize(std::max(a.size(), m.size()));
    for (std::size_t j = 0; j < out.size(); ++j) {
      const float value = (j < a.size() ? a[j] : 0.0f) + (j < m.size() ? m[j] : 0.0f);
      // Limited only after adding, so 0.8 and 0.5 give 1.0, while 0.8 and -0.5 keep their sum of
      // about 0.3.
      out[j] = std::clamp(value, -1.0f, 1.0f);
    }
  }
  return sum;
}

}  // namespace zyl::core
