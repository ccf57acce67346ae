// How long a running receiver takes from the last datagram of a frame to
// the frame's hand-over to the decoder: the video loop, parity, assembly,
// the Annex-B scan and the one copy into the decoder's input. Frames of
// 3.6 KB, 100 KB, 512 KB, 1 MB and 2 MB (H.264 key frames: the built-in
// parameter sets, then one slice of the size) are sent sealed and parity-wrapped over
// loopback, paced at 1 Gbit/s; a decoder double notes the moment each frame
// is handed to it and answers at once. Decoding is timed on its own: the
// real decoder's time from hand-over to picture, on the built-in 1280x720
// key frame. Per-frame median and 99th percentile, in microseconds.
#include <arpa/inet.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "codec-preparation/annexb.hpp"
#include "platform/clock.hpp"
#include "stream-core/receiver/codec_samples.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-core/receiver/tests/helpers/host_media.hpp"

namespace {

using namespace zyl;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kToken = 0x4242424242424242;
const core::Bytes kKey(16, 0x24);
// 1 Gbit/s in 1,400-byte datagrams.
constexpr auto kDatagramInterval = std::chrono::nanoseconds(11'200);

// When each frame (by its timestamp) reached the decoder, and when its picture came out.
struct Moments {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t handedOver = 0;  // timestamp of the last frame handed to the decoder
  Clock::time_point handedOverAt;
  std::uint64_t decoded = 0;  // timestamp of the last picture
  Clock::time_point decodedAt;
};

// Notes each frame's hand-over, then either decodes it with the real
// session or (`inner` empty: the double) answers at once with a small picture.
class NotingSession final : public codec::VideoDecodeSession {
 public:
  NotingSession(std::shared_ptr<Moments> moments, Output output, std::unique_ptr<codec::VideoDecodeSession> inner)
      : moments_(std::move(moments)), output_(std::move(output)), inner_(std::move(inner)) {}
  std::int32_t decodeFrame(codec::CompressedBlock block, platform::MediaTime presentation,
                           std::uint64_t reference) override {
    {
      std::lock_guard lock(moments_->mutex);
      moments_->handedOver = static_cast<std::uint64_t>(presentation.value);
      moments_->handedOverAt = Clock::now();
    }
    moments_->changed.notify_all();
    if (inner_) return inner_->decodeFrame(std::move(block), presentation, reference);
    output_(reference, 0, picture_);
    return 0;
  }
  void waitForAsynchronousFrames() override {
    if (inner_) inner_->waitForAsynchronousFrames();
  }
  void invalidate() override {
    if (inner_) inner_->invalidate();
  }

 private:
  std::shared_ptr<Moments> moments_;
  Output output_;
  std::unique_ptr<codec::VideoDecodeSession> inner_;
  platform::PixelBuffer picture_ = platform::PixelBuffer::create(platform::kPixelFormat420v, 16, 16);
};

// A key frame of about `size` bytes: the sample's parameter sets, then one
// slice whose bytes never form a start code.
core::Bytes keyFrame(std::size_t size) {
  const core::CodecSample* sample = core::findCodecSample(2, 1280, 720, 8);
  const auto units = codec::nalUnits(sample->accessUnit);
  core::Bytes frame;
  for (const auto& unit : units) {
    const std::uint8_t type = sample->accessUnit[unit.offset] & 0x1F;
    if (type != 7 && type != 8) continue;
    frame.insert(frame.end(), {0, 0, 0, 1});
    frame.insert(frame.end(), sample->accessUnit.begin() + static_cast<std::ptrdiff_t>(unit.offset),
                 sample->accessUnit.begin() + static_cast<std::ptrdiff_t>(unit.offset + unit.length));
  }
  frame.insert(frame.end(), {0, 0, 1, 0x65});
  std::uint32_t x = 7;
  while (frame.size() < size) frame.push_back(static_cast<std::uint8_t>(((x = x * 1664525 + 1013904223) >> 24) | 1));
  return frame;
}

struct Receiver {
  std::shared_ptr<Moments> moments = std::make_shared<Moments>();
  std::shared_ptr<core::ZYLStreamReceiver> receiver;
  core::ZYLSharedSocket video;

  // realDecoder: libavcodec decodes behind the noting session; else the double answers.
  explicit Receiver(bool realDecoder) {
    core::ZYLStreamReceiver::Configuration configuration;
    configuration.permission = [] { return true; };
    receiver = core::ZYLStreamReceiver::create(std::move(configuration));
    const core::UUID generation{{9}};
    auto presenter = core::ZYLFramePresenter::create(kToken, generation, 60, 60, false,
                                                     core::ZYLStreamPlaybackOptions::FramePacing::lowestLatency, false,
                                                     true, [](const core::ZYLVideoFrame::Ptr&) {});
    codec::DecodeSessionFactory sessions = [m = moments, realDecoder](const codec::DecodeFormatDescription& format,
                                                                       const codec::DecodeSessionSettings& settings,
                                                                       codec::VideoDecodeSession::Output output) {
      auto inner = realDecoder ? codec::libavDecodeSessionFactory()(format, settings, output) : nullptr;
      return std::make_unique<NotingSession>(m, std::move(output), std::move(inner));
    };
    auto decoder = std::make_shared<core::ZYLVideoDecoder>(
        2, 1280, 720, false, false, std::nullopt,
        [m = moments, presenter](platform::PixelBuffer picture, std::uint64_t timestamp) {
          {
            std::lock_guard lock(m->mutex);
            m->decoded = timestamp;
            m->decodedAt = Clock::now();
          }
          m->changed.notify_all();
          presenter->submit(std::move(picture), timestamp);
        },
        std::move(sessions));
    video = core::makeSharedSocket(core::ZYLStreamReceiver::makeUDPSocket(core::ZYLStreamReceiver::videoReceiveBuffer));
    auto audio =
        core::makeSharedSocket(core::ZYLStreamReceiver::makeUDPSocket(core::ZYLStreamReceiver::audioReceiveBuffer));
    receiver->beginStartup(generation, 0, std::nullopt);
    receiver->install(nullptr, nullptr, video, audio, decoder, presenter, nullptr, kToken, kKey, true, std::nullopt,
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
  }
  ~Receiver() { receiver->stop(); }
};

using Delay = std::optional<double>;  // microseconds

// Splits the process's CPUs between the sender, which paces by spinning,
// and the receiver, so that neither waits for the other's time slice: the
// first CPU sends, the others receive. The calling thread's CPUs come back
// at the end.
class CpuSplit {
 public:
  CpuSplit() {
    CPU_ZERO(&allowed_);
    if (pthread_getaffinity_np(pthread_self(), sizeof allowed_, &allowed_) != 0 || CPU_COUNT(&allowed_) < 2) return;
    for (int cpu = 0; cpu < CPU_SETSIZE && first_ < 0; ++cpu) {
      if (CPU_ISSET(cpu, &allowed_)) first_ = cpu;
    }
  }
  ~CpuSplit() { pthread_setaffinity_np(pthread_self(), sizeof allowed_, &allowed_); }
  CpuSplit(const CpuSplit&) = delete;
  CpuSplit& operator=(const CpuSplit&) = delete;

  // Threads started from here on (the receiver's) keep off the sender's CPU.
  void receiverSide() {
    if (first_ < 0) return;
    cpu_set_t others = allowed_;
    CPU_CLR(first_, &others);
    pthread_setaffinity_np(pthread_self(), sizeof others, &others);
  }
  void senderSide() {
    if (first_ < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first_, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  }

 private:
  cpu_set_t allowed_;
  int first_ = -1;
};

// Sends frame after frame, each paced at 1 Gbit/s, and hands `measure` the
// moment the frame's last data datagram was handed to the socket; per-frame
// median and 99th percentile of what it returns.
template <typename Measure>
void sendFrames(benchmark::State& state, Receiver& receiver, const core::Bytes& frame, Measure measure) {
  platform::UniqueFd sender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  target.sin_port = htons(core::ZYLStreamReceiver::localPort(receiver.video));
  test::HostMediaSender host({.token = kToken, .key = kKey, .sealed = true, .dataShards = 10, .parityShards = 2});
  std::vector<double> micros;
  std::uint32_t frameID = 0;
  for (auto _ : state) {
    ++frameID;
    const auto datagrams = host.video(frame, frameID, frameID, 1);
    // The frame is complete with its last data shard; the last block's parity follows it.
    const std::size_t lastData = datagrams.size() - 3;
    Clock::time_point lastSent;
    auto due = Clock::now();
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
      while (Clock::now() < due) {
      }
      // Loopback may deliver before sendto returns: the moment is taken before.
      if (i == lastData) lastSent = Clock::now();
      ::sendto(sender.get(), datagrams[i].data(), datagrams[i].size(), 0, reinterpret_cast<const sockaddr*>(&target),
               sizeof target);
      due += kDatagramInterval;
    }
    std::unique_lock lock(receiver.moments->mutex);
    const Delay delay = measure(lock, frameID, lastSent);
    if (!delay) {
      state.SkipWithError("a frame did not arrive");
      return;
    }
    micros.push_back(*delay);
    state.SetIterationTime(*delay * 1e-6);
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

double microsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// Last data datagram sent to the frame handed to the decoder.
void BM_FrameDelivery(benchmark::State& state) {
  CpuSplit cpus;
  cpus.receiverSide();
  Receiver receiver(false);
  cpus.senderSide();
  const auto frame = keyFrame(static_cast<std::size_t>(state.range(0)));
  sendFrames(state, receiver, frame,
             [&](std::unique_lock<std::mutex>& lock, std::uint32_t frameID, Clock::time_point lastSent) -> Delay {
               auto& m = *receiver.moments;
               if (!m.changed.wait_for(lock, std::chrono::seconds(2), [&] { return m.handedOver == frameID; }))
                 return std::nullopt;
               return microsBetween(lastSent, m.handedOverAt);
             });
}
BENCHMARK(BM_FrameDelivery)->Arg(3'600)->Arg(100'000)->Arg(512'000)->Arg(1'000'000)->Arg(2'000'000)->UseManualTime()
    ->Unit(benchmark::kMicrosecond)->Iterations(200);

// The real decoder on the built-in 1280x720 key frame: hand-over to picture.
void BM_Decode(benchmark::State& state) {
  CpuSplit cpus;
  cpus.receiverSide();
  Receiver receiver(true);
  cpus.senderSide();
  const core::CodecSample* sample = core::findCodecSample(2, 1280, 720, 8);
  const core::Bytes frame(sample->accessUnit.begin(), sample->accessUnit.end());
  state.SetLabel(std::to_string(frame.size()) + " bytes");
  sendFrames(state, receiver, frame,
             [&](std::unique_lock<std::mutex>& lock, std::uint32_t frameID, Clock::time_point) -> Delay {
               auto& m = *receiver.moments;
               if (!m.changed.wait_for(lock, std::chrono::seconds(2), [&] { return m.decoded == frameID; }))
                 return std::nullopt;
               return microsBetween(m.handedOverAt, m.decodedAt);
             });
}
BENCHMARK(BM_Decode)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
