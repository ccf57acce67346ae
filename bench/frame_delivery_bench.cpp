// Loopback delay of a running receiver: from sending the last datagram of a
// frame (sealed, parity-wrapped, H.264 key frame of 1280x720) to the frame
// handler, through the video loop, the decoder and an immediate presenter.
// Reported as manual time per frame; the median is the figure to read.
#include <arpa/inet.h>

#include <condition_variable>
#include <mutex>

#include <benchmark/benchmark.h>

#include "platform/clock.hpp"
#include "stream-core/receiver/codec_samples.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-core/receiver/tests/helpers/host_media.hpp"

namespace {

using namespace zyl;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kToken = 0x4242424242424242;

void BM_FrameDeliveryLatency(benchmark::State& state) {
  const core::CodecSample* sample = core::findCodecSample(2, 1280, 720, 8);
  if (!sample) {
    state.SkipWithError("no 1280x720 sample");
    return;
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::uint64_t lastDelivered = 0;
  Clock::time_point deliveredAt;

  const auto deliver = [&](const core::ZYLVideoFrame::Ptr& frame) {
    std::lock_guard guard(mutex);
    lastDelivered = frame->timestampMicros;
    deliveredAt = Clock::now();
    arrived.notify_all();
  };
  core::ZYLStreamReceiver::Configuration configuration;
  configuration.permission = [] { return true; };
  auto receiver = core::ZYLStreamReceiver::create(std::move(configuration));
  const core::UUID generation{{9}};
  const core::Bytes key(16, 0x24);
  auto presenter = core::ZYLFramePresenter::create(kToken, generation, 60, 60, false,
                                                   core::ZYLStreamPlaybackOptions::FramePacing::lowestLatency, false,
                                                   true, deliver);
  auto decoder = std::make_shared<core::ZYLVideoDecoder>(
      2, sample->width, sample->height, false, false, std::nullopt,
      [presenter](platform::PixelBuffer picture, std::uint64_t timestamp) { presenter->submit(std::move(picture), timestamp); });
  auto video = core::makeSharedSocket(core::ZYLStreamReceiver::makeUDPSocket(core::ZYLStreamReceiver::videoReceiveBuffer));
  auto audio = core::makeSharedSocket(core::ZYLStreamReceiver::makeUDPSocket(core::ZYLStreamReceiver::audioReceiveBuffer));
  receiver->beginStartup(generation, 0, std::nullopt);
  receiver->install(nullptr, nullptr, video, audio, decoder, presenter, nullptr, kToken, key, true, std::nullopt,
                    generation);
  core::ZYLStreamReceiver::VideoTask task;
  task.socket = video;
  task.generation = generation;
  task.token = kToken;
  task.keyring = receiver->keyring(generation);
  task.encrypted = true;
  task.renderTiming = std::make_shared<core::ZYLRenderTiming>();
  task.decoder = decoder;
  task.targetFPS = 60;
  receiver->startVideoTask(task);

  platform::UniqueFd sender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  target.sin_port = htons(core::ZYLStreamReceiver::localPort(video));
  test::HostMediaSender host({.token = kToken, .key = key, .sealed = true});

  std::uint32_t frameID = 0;
  for (auto _ : state) {
    ++frameID;
    const auto datagrams = host.video(sample->accessUnit, frameID, frameID, 1);
    for (const auto& datagram : datagrams) {
      ::sendto(sender.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
               sizeof target);
    }
    const auto sent = Clock::now();
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::seconds(2), [&] { return lastDelivered == frameID; })) {
      state.SkipWithError("a frame did not arrive");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(deliveredAt - sent).count());
  }
  receiver->stop();
}
BENCHMARK(BM_FrameDeliveryLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
