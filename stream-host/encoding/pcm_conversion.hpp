#pragma once
// Turning captured PCM blocks into the engine's audio: interleaved 32-bit
// float at 48 kHz with the stream's channel count (2, 6 or 8). Shared by
// the encoder's decoding of capture blocks and the endpoint tap.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/audio_system.hpp"
#include "platform/media_time.hpp"

namespace zyl::host {

inline constexpr int kEngineSampleRate = 48'000;

// The source channel that output channel `output` of `outputChannels` reads
// from a source of `sourceChannels`: mono feeds every channel; 6 and 8
// output channels reorder a surround source (FL FR FC LFE, then the
// surround pairs) into Opus's surround order; a missing source channel
// falls back to the nearest lower one.
int sourceChannel(int output, int outputChannels, int sourceChannels);

// The block's frames with `outputChannels` channels chosen as above, at the
// block's own rate; 16-bit samples scaled by 1/32,768, float samples
// clamped to -1...1 when `clampFloat` is set. A buffer without data, or too
// short for a sample, reads 0. Empty for a sample format other than
// float32 or int16 or a block without frames.
std::vector<float> pickChannels(const platform::PcmBlock& block, int outputChannels, bool clampFloat);

// Linear interpolation of interleaved samples from one rate to another;
// fewer than two frames are returned as they are.
std::vector<float> resampleLinear(std::span<const float> samples, int channels, double sourceRate, double targetRate);

// A media time in microseconds, rounded half away from zero; negative and
// invalid times become 0.
std::uint64_t microsecondsOf(platform::MediaTime time);

}  // namespace zyl::host
