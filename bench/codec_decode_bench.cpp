// Decoding through the libavcodec stand-in of the hardware decoder (every
// codec, with the decoder's own threads and with one thread, so it can be set
// beside `ffmpeg -threads 1` on the same bytes), and the decoder's input:
// the Annex-B scan and the block built from a frame in one piece and in its
// datagrams' pieces. A decoder error or a missing picture fails the run.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <array>
#include <cstdio>
#include <fstream>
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
  static const test::EncodedStream av1 = test::encodeAV1(1920, 1080, kFrames);
  return codec == kCodecH264 ? h264 : codec == kCodecHEVC ? hevc : av1;
}

void decodeFrames(benchmark::State& state, std::uint8_t codec, bool oneThread) {
  const auto& units = stream(codec).units;
  std::mutex mutex;
  std::condition_variable done;
  std::int64_t delivered = 0;
  ZYLHardwareVideoDecoder decoder(
      codec, 1920, 1080, false, false, std::nullopt,
      [&](zyl::platform::PixelBuffer, std::uint64_t) {
        std::lock_guard lock(mutex);
        ++delivered;
        done.notify_all();
      },
      oneThread ? libavDecodeSessionFactory(1) : libavDecodeSessionFactory());
  std::int64_t expected = 0;
  std::uint64_t timestamp = 0;
  for (auto _ : state) {
    for (const auto& unit : units) {
      // A refusal is the bound of frames in flight: the frame is offered
      // again once a picture has come out. No picture for that long is a
      // failure, and so is an error.
      while (!decoder.decode(unit, timestamp)) {
        std::unique_lock lock(mutex);
        const std::int64_t before = delivered;
        if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return delivered > before; })) {
          state.SkipWithError("the decoder stopped giving pictures");
          return;
        }
      }
      ++timestamp;
    }
    expected += static_cast<std::int64_t>(units.size());
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return delivered >= expected; })) {
      state.SkipWithError("pictures missing: the decoder failed frames");
      return;
    }
  }
  state.SetItemsProcessed(expected);
  state.counters["ms/frame"] = benchmark::Counter(static_cast<double>(expected) / 1000.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(decodeFrames, h264_1080p, kCodecH264, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decodeFrames, hevc_1080p, kCodecHEVC, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decodeFrames, av1_1080p, kCodecAV1, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decodeFrames, h264_1080p_one_thread, kCodecH264, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decodeFrames, hevc_1080p_one_thread, kCodecHEVC, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decodeFrames, av1_1080p_one_thread, kCodecAV1, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame of `size` bytes: parameter sets, then one slice whose bytes hold
// the byte 01 as often as coded video does (about one in 256) but never a
// start code.
std::vector<std::uint8_t> annexBFrame(std::size_t size) {
  std::vector<std::uint8_t> unit = {0, 0, 0, 1, 0x67, 0x64, 0, 0x28, 0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80, 0, 0, 1, 0x65};
  std::uint32_t x = 1;
  while (unit.size() < size) {
    const auto byte = static_cast<std::uint8_t>((x = x * 1664525 + 1013904223) >> 24);
    unit.push_back(byte == 0 ? 0x11 : byte);
  }
  return unit;
}

// The frame as the receiver holds it: 1,296-byte pieces.
std::vector<std::span<const std::uint8_t>> datagramPieces(const std::vector<std::uint8_t>& frame) {
  std::vector<std::span<const std::uint8_t>> pieces;
  for (std::size_t at = 0; at < frame.size(); at += 1'296)
    pieces.push_back(std::span(frame).subspan(at, std::min<std::size_t>(1'296, frame.size() - at)));
  return pieces;
}

// The scan alone, or the scan and the block built from its units.
void prepare(benchmark::State& state, bool pieces, bool build) {
  const auto frame = annexBFrame(static_cast<std::size_t>(state.range(0)));
  const auto whole = std::array{std::span<const std::uint8_t>(frame)};
  const auto split = datagramPieces(frame);
  const AccessUnitParts parts = pieces ? AccessUnitParts(split) : AccessUnitParts(whole);
  std::vector<NalRange> units;
  for (auto _ : state) {
    nalUnits(parts, units);
    if (build) {
      CompressedBlock block = compressedBlock(parts, kCodecH264, units);
      benchmark::DoNotOptimize(block.data());
    }
    benchmark::DoNotOptimize(units.data());
  }
  if (units.size() != 3) state.SkipWithError("units missed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frame.size()));
}
void scan(benchmark::State& state, bool pieces) { prepare(state, pieces, false); }
void buildBlock(benchmark::State& state, bool pieces) { prepare(state, pieces, true); }

BENCHMARK_CAPTURE(scan, whole, false)->Arg(100'000)->Arg(2'000'000);
BENCHMARK_CAPTURE(scan, in_datagram_pieces, true)->Arg(100'000)->Arg(2'000'000);
BENCHMARK_CAPTURE(buildBlock, whole, false)->Arg(100'000)->Arg(2'000'000);
BENCHMARK_CAPTURE(buildBlock, in_datagram_pieces, true)->Arg(100'000)->Arg(2'000'000);

// Writes the encoded streams as Annex-B / OBU files, for `ffmpeg -threads 1
// -i FILE -f null -` on the same bytes: --write-streams=FOLDER.
void writeStreams(const std::string& folder) {
  for (const auto& [codec, name] : {std::pair{kCodecH264, "h264_1080p.h264"}, std::pair{kCodecHEVC, "hevc_1080p.hevc"},
                                    std::pair{kCodecAV1, "av1_1080p.obu"}}) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    for (const auto& unit : stream(codec).units) out.write(reinterpret_cast<const char*>(unit.data()), unit.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("--write-streams=")) {
      writeStreams(argument.substr(16));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
