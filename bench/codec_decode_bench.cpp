// Decoding through the libavcodec stand-in of the hardware decoder, and
// building decoder blocks from Annex B access units.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "codec-preparation/annexb.hpp"
#include "codec-preparation/hardware_video_decoder.hpp"
#include "codec-preparation/tests/test_encoder.hpp"

namespace {

using namespace zyl::codec;

constexpr int kFrames = 60;

const test::EncodedStream& stream(std::uint8_t codec) {
  static const test::EncodedStream h264 = test::encodeH264(1920, 1080, kFrames);
  static const test::EncodedStream hevc = test::encodeHEVC(1920, 1080, kFrames);
  return codec == kCodecH264 ? h264 : hevc;
}

void decodeFrames(benchmark::State& state, std::uint8_t codec) {
  const auto& units = stream(codec).units;
  std::mutex mutex;
  std::condition_variable done;
  std::int64_t delivered = 0;
  ZYLHardwareVideoDecoder decoder(codec, 1920, 1080, false, false, std::nullopt,
                                  [&](zyl::platform::PixelBuffer, std::uint64_t) {
                                    std::lock_guard lock(mutex);
                                    ++delivered;
                                    done.notify_all();
                                  });
  std::int64_t expected = 0;
  std::uint64_t timestamp = 0;
  for (auto _ : state) {
    for (const auto& unit : units) decoder.decode(unit, timestamp++);
    expected += static_cast<std::int64_t>(units.size());
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return delivered >= expected; });
  }
  state.SetItemsProcessed(expected);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(expected), benchmark::Counter::kIsRate);
  state.counters["ms/frame"] = benchmark::Counter(static_cast<double>(expected) / 1000.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Decode1080pH264(benchmark::State& state) { decodeFrames(state, kCodecH264); }
void BM_Decode1080pHEVC(benchmark::State& state) { decodeFrames(state, kCodecHEVC); }
BENCHMARK(BM_Decode1080pH264)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode1080pHEVC)->Unit(benchmark::kMillisecond)->UseRealTime();

// Three units (SPS, PPS, a slice) of 100 KB in all.
void BM_CompressedBlock100KB(benchmark::State& state) {
  std::vector<std::uint8_t> unit = {0, 0, 0, 1, 0x67, 0x64, 0, 0x28, 0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80, 0, 0, 1, 0x65};
  while (unit.size() < 100 * 1024) unit.push_back(static_cast<std::uint8_t>(0x11 + unit.size() % 200));
  std::vector<NalRange> units;
  for (auto _ : state) {
    nalUnits(unit, units);
    CompressedBlock block = compressedBlock(unit, kCodecH264, units);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(unit.size()));
}
BENCHMARK(BM_CompressedBlock100KB);

}  // namespace
