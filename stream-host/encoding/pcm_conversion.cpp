/*
 * Turns a captured block into interleaved float samples in the stream's channel order, and
 * converts sample rates and media times. pickChannels works out the channel map once through
 * sourceChannel and then fetches each value through readSample; resampleLinear takes such
 * interleaved samples. The functions keep no state, so the resampler carries nothing over from one
 * block to the next.
 */
#include "stream-host/encoding/pcm_conversion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace zyl::host {
namespace {

// Output position → source channel.
constexpr std::array<int, 6> kOrder51 = {0, 2, 1, 4, 5, 3};
constexpr std::array<int, 8> kOrder71 = {0, 2, 1, 4, 5, 6, 7, 3};

template <typename Sample>
float readSample(const platform::PcmBuffer& buffer, std::size_t index) {
  if (!buffer.data || (index + 1) * sizeof(Sample) > buffer.bytes) return 0.0f;
  Sample sample;
  // memcpy reads the value even where the buffer is not aligned for Sample.
  std::memcpy(&sample, static_cast<const std::byte*>(buffer.data) + index * sizeof(Sample), sizeof(Sample));
  // -32,768 becomes exactly -1 and 32,767 just under 1, so 16-bit input needs no clamp in
  // pickChannels.
  if constexpr (std::is_same_v<Sample, std::int16_t>) return static_cast<float>(sample) / 32'768.0f;
  return sample;
}

}  // namespace

int sourceChannel(int output, int outputChannels, int sourceChannels) {
  if (sourceChannels <= 1) return 0;
  const int fallback = std::min(output, sourceChannels - 1);
  int ordered = fallback;
  if (outputChannels == 6 && output < 6) ordered = kOrder51[static_cast<std::size_t>(output)];
  if (outputChannels == 8 && output < 8) ordered = kOrder71[static_cast<std::size_t>(output)];
  // With a stereo source and six outputs, output 1 is ordered to source 2, which is missing, and
  // falls back to min(1, 1) = 1; output 5 is ordered to 3 and gets 1 too.
  return ordered < sourceChannels ? ordered : fallback;
}

std::vector<float> pickChannels(const platform::PcmBlock& block, int outputChannels, bool clampFloat) {
  const auto format = block.format.sampleFormat;
  if (format != platform::PcmSampleFormat::float32 && format != platform::PcmSampleFormat::int16) return {};
  const std::size_t frames = block.frames();
  if (frames == 0 || outputChannels < 1) return {};
  const int sources = std::max(block.format.channels, 1);
  const std::size_t buffers = block.buffers.size();

  std::array<int, 8> chosen{};
  std::vector<int> wide;
  int* channelFor = chosen.data();
  if (outputChannels > static_cast<int>(chosen.size())) {
    wide.resize(static_cast<std::size_t>(outputChannels));
    channelFor = wide.data();
  }
  for (int j = 0; j < outputChannels; ++j) channelFor[j] = sourceChannel(j, outputChannels, sources);

  std::vector<float> samples(frames * static_cast<std::size_t>(outputChannels));
  std::size_t at = 0;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    for (int j = 0; j < outputChannels; ++j) {
      const auto channel = static_cast<std::size_t>(channelFor[j]);
      const auto& buffer = block.format.interleaved ? block.buffers.front() : block.buffers[std::min(channel, buffers - 1)];
      // Interleaved data is one buffer, so frame 3, channel 1 of a stereo source is sample 3 × 2 +
      // 1 = 7; planar data has a buffer per channel and the frame alone is the index.
      const std::size_t index = block.format.interleaved ? frame * static_cast<std::size_t>(sources) + channel : frame;
      float sample = format == platform::PcmSampleFormat::int16 ? readSample<std::int16_t>(buffer, index)
                                                                 : readSample<float>(buffer, index);
      if (clampFloat && format == platform::PcmSampleFormat::float32) sample = std::clamp(sample, -1.0f, 1.0f);
      samples[at++] = sample;
    }
  }
  return samples;
}

std::vector<float> resampleLinear(std::span<const float> samples, int channels, double sourceRate, double targetRate) {
  const auto width = static_cast<std::size_t>(std::max(channels, 1));
  const std::size_t frames = samples.size() / width;
  if (frames < 2) return {samples.begin(), samples.end()};
  const auto outputFrames =
      static_cast<std::size_t>(std::max(1.0, std::round(targetRate * static_cast<double>(frames) / sourceRate)));
  std::vector<float> output(outputFrames * width);
  for (std::size_t i = 0; i < outputFrames; ++i) {
    // The position is computed from i and not summed up, so rounding errors do not build up. From
    // 44.1 to 48 kHz, 441 frames become 480; i = 1 lies at 0.91875, between frames 0 and 1, and i
    // = 479 at 440.08, where i0 and i1 are both 440 and the last frame is held.
    const double position = sourceRate * static_cast<double>(i) / targetRate;
    const std::size_t i0 = std::min(frames - 1, static_cast<std::size_t>(std::floor(position)));
    const std::size_t i1 = std::min(i0 + 1, frames - 1);
    const auto fraction = static_cast<float>(position - static_cast<double>(i0));
    for (std::size_t c = 0; c < width; ++c) {
      const float a = samples[i0 * width + c];
      const float b = samples[i1 * width + c];
      output[i * width + c] = a + (b - a) * fraction;
    }
  }
  return output;
}

std::uint64_t microsecondsOf(platform::MediaTime time) {
  if (!time.isValid() || time.value <= 0) return 0;
  // 128 bits are needed: a value of 10^13, under three hours in nanoseconds, times a million
  // already exceeds a signed 64-bit integer.
  const __int128 scaled = static_cast<__int128>(time.value) * 1'000'000;
  __int128 micros = scaled / time.timescale;
  // 1001/30000 s gives 33,366 with remainder 20,000; twice that reaches 30,000, so the result is
  // 33,367.
  if (2 * (scaled % time.timescale) >= time.timescale) ++micros;
  return static_cast<std::uint64_t>(micros);
}

}  // namespace zyl::host
