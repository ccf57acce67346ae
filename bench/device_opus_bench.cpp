// The phone host's Opus encoder: µs per 20 ms stereo packet through
// ZYLOpusEncoder, fed 44.1 kHz 16-bit blocks of 20 ms as a capture hands
// them over (so the resampler runs), beside the anchor: bare
// opus_encode_float with the same settings on the same sound already at
// 48 kHz float. One iteration is one block in, about one packet out.
#include <benchmark/benchmark.h>

#include <opus/opus.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "bench/comparison.hpp"
#include "platform/audio/synthetic_audio_system.hpp"
#include "stream-core/device-media/opus_encoder.hpp"

namespace {

using namespace zyl;

constexpr int kBlocks = 250;  // five seconds

// A chord with a little noise, so Opus has something to spend bits on.
std::vector<float> sound(double rate, std::size_t frames) {
  std::vector<float> samples(frames * 2);
  std::uint32_t noise = 12'345;
  for (std::size_t j = 0; j < frames; ++j) {
    const double t = static_cast<double>(j) / rate;
    noise = noise * 1'664'525u + 1'013'904'223u;
    const double value = 0.3 * std::sin(2 * std::numbers::pi * 440 * t) + 0.2 * std::sin(2 * std::numbers::pi * 1'250 * t) +
                         0.02 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5);
    samples[j * 2] = static_cast<float>(value);
    samples[j * 2 + 1] = static_cast<float>(0.8 * value);
  }
  return samples;
}

void BM_DeviceOpusEncoder(benchmark::State& state) {
  const platform::PcmFormat format{platform::PcmSampleFormat::int16, true, 2, 44'100};
  const std::vector<float> samples = sound(44'100, 882 * kBlocks);
  std::vector<platform::OwnedPcmBlock> blocks;
  for (int k = 0; k < kBlocks; ++k) {
    blocks.push_back(platform::OwnedPcmBlock::fromFloats(
        format, {samples.begin() + k * 882 * 2, samples.begin() + (k + 1) * 882 * 2}, {}));
  }
  std::int64_t packets = 0;
  core::ZYLOpusEncoder encoder([&packets](std::span<const std::uint8_t> packet, std::uint64_t, std::uint16_t) {
    benchmark::DoNotOptimize(packet.data());
    ++packets;
  });
  std::int64_t block = 0;
  for (auto _ : state) {
    encoder.encode(blocks[static_cast<std::size_t>(block % kBlocks)].view(), platform::MediaTime{block * 882, 44'100});
    ++block;
  }
  state.counters["packets_per_block"] = static_cast<double>(packets) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DeviceOpusEncoder)->Unit(benchmark::kMicrosecond);

void BM_BareOpusEncodeFloat(benchmark::State& state) {
  const std::vector<float> samples = sound(48'000, 960 * kBlocks);
  int error = OPUS_OK;
  OpusEncoder* encoder = opus_encoder_create(48'000, 2, OPUS_APPLICATION_AUDIO, &error);
  if (error != OPUS_OK) {
    state.SkipWithError("opus_encoder_create failed");
    return;
  }
  std::vector<unsigned char> packet(1'275);
  std::int64_t block = 0;
  for (auto _ : state) {
    const float* frame = samples.data() + (block % kBlocks) * 960 * 2;
    benchmark::DoNotOptimize(opus_encode_float(encoder, frame, 960, packet.data(), 1'275));
    ++block;
  }
  opus_encoder_destroy(encoder);
}
BENCHMARK(BM_BareOpusEncodeFloat)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zyl::bench::runComparisons(argc, argv, {{"BM_DeviceOpusEncoder", "BM_BareOpusEncodeFloat"}});
}
