#pragma once
// The recording mixer's buffers: 48 kHz stereo 32-bit float, one vector
// per channel, and their clipped sum.
#include <array>
#include <cstddef>
#include <vector>

#include "platform/audio/audio_system.hpp"

namespace zyl::core {

struct PlanarStereoBuffer {
  std::array<std::vector<float>, 2> channels;

  std::size_t frames() const { return channels[0].size(); }
  // The channels as a planar block's buffers, valid while the buffer lives
  // unchanged.
  std::array<platform::PcmBuffer, 2> pcmBuffers() const;
};

// The format of every PlanarStereoBuffer.
platform::PcmFormat planarStereoFormat();

// Per channel and frame up to the longer length: the sum of both, a frame
// missing from the shorter counting as 0, limited to -1...1.
PlanarStereoBuffer mixClipped(const PlanarStereoBuffer& application, const PlanarStereoBuffer& microphone);

}  // namespace zyl::core
