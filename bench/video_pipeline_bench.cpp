// The video receive pipeline's cost per datagram: unsealing, replay window,
// parity collection, frame assembly and the per-frame decisions (decoding
// itself excluded), on 1,400-byte datagrams in blocks of 10 data + 2 parity.
#include <arpa/inet.h>

#include <benchmark/benchmark.h>

#include "platform/clock.hpp"
#include "stream-core/receiver/tests/helpers/host_media.hpp"
#include "stream-core/receiver/video_pipeline.hpp"

namespace {

using namespace zyl;

constexpr std::uint64_t kToken = 0x1020304050607080;

struct NullStream final : core::ZYLVideoPipeline::Stream {
  void recordFeedbackAddress(const sockaddr_storage&, socklen_t) override {}
  void sendPing() override {}
  void sendIDR(std::uint32_t) override {}
  void sendReferenceInvalidation(std::uint32_t, std::uint32_t) override {}
  void sendPerformance(std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t) override {}
  void sendNetwork(std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t) override {}
  core::ZYLOpusPlayer::PlaybackSnapshot currentAudioSnapshot() override { return {0, 0, 0}; }
  std::int64_t audioVideoDriftMicros() override { return 0; }
  bool decode(core::ByteView frame, std::uint64_t) override {
    benchmark::DoNotOptimize(frame.data());
    return true;
  }
  void invalidateDecoder() override {}
  codec::ZYLHardwareDecoderQueueSnapshot queueSnapshot() override { return {}; }
  void statistics(const core::ZYLStreamStatistics&) override {}
};

void BM_VideoPipelinePerDatagram(benchmark::State& state) {
  const bool sealed = state.range(0) != 0;
  const core::Bytes key(16, 0x42);
  test::HostMediaSender host({.token = kToken, .key = key, .sealed = sealed, .dataShards = 10, .parityShards = 2});
  // 50 frames of 20 data datagrams each; frame ids keep rising across passes.
  constexpr std::uint32_t kFrames = 50;
  const core::Bytes frame(20 * 1296, 0x5A);
  sockaddr_storage source{};
  auto& in = reinterpret_cast<sockaddr_in&>(source);
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  platform::ScopedTestClock clock;
  NullStream stream;
  core::ZYLVideoPipeline pipeline({.token = kToken, .keyring = core::ZYLMediaKeyring::create(key), .encrypted = sealed, .targetFPS = 60}, stream,
                                  std::make_shared<core::ZYLRenderTiming>(), 0);
  std::uint32_t frameID = 1;
  std::int64_t datagrams = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<core::Bytes>> frames;
    for (std::uint32_t i = 0; i < kFrames; ++i, ++frameID) frames.push_back(host.video(frame, frameID, frameID, 1));
    state.ResumeTiming();
    for (const auto& datagramsOfFrame : frames) {
      clock.advance(std::chrono::milliseconds(16));
      const double now = std::chrono::duration<double>(clock.now()).count();
      for (const auto& datagram : datagramsOfFrame) {
        benchmark::DoNotOptimize(pipeline.receive(datagram, source, sizeof(sockaddr_in), now));
        ++datagrams;
      }
    }
  }
  state.SetItemsProcessed(datagrams);
  state.counters["ns/datagram"] = benchmark::Counter(static_cast<double>(datagrams), benchmark::Counter::kIsRate |
                                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_VideoPipelinePerDatagram)->Arg(0)->Arg(1)->ArgName("sealed")->Unit(benchmark::kMillisecond);

}  // namespace
