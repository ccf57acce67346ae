// The player's video receive path: a host's frames cut into media
// datagrams, grouped into parity blocks and sealed as the input chooses,
// then delivered in any order, repeated or lost, mixed with keep-alives,
// pongs and raw datagrams, while time moves on. Behind the unsealing,
// replay windows, parity collector, frame assembly and gap handling sits a
// decoder double that takes, refuses or fails frames as the input says.
// Each datagram is read into a slot of the pipeline's pool that still holds
// an earlier datagram's bytes, as the receive loop does. Every frame the
// decoder is given is one the host sent, whole, with its own time stamp, in
// increasing frame order; the pipeline holds at most its bound of frames in
// assembly and never throws.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <map>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/receiver/tests/helpers/host_media.hpp"
#include "stream-core/receiver/video_pipeline.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;

constexpr std::uint64_t kToken = 0x0102030405060708;
const Bytes kKey(16, 0x5A);

struct SentFrame {
  Bytes bytes;
  std::uint64_t timestampMicros = 0;
};

class DecoderDouble final : public ZYLVideoPipeline::Stream {
 public:
  DecoderDouble(FuzzInput& in, const std::map<std::uint32_t, SentFrame>& sent, const bool& forged)
      : in_(in), sent_(sent), forged_(forged) {}

  void recordFeedbackAddress(const sockaddr_storage&, socklen_t) override {}
  void sendPing() override {}
  void sendIDR(std::uint32_t) override {}
  void sendReferenceInvalidation(std::uint32_t first, std::uint32_t last) override {
    ZYL_FUZZ_CHECK(static_cast<std::int32_t>(last - first) >= 0);
  }
  void sendPerformance(std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t) override {}
  void sendNetwork(std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t) override {}
  ZYLOpusPlayer::PlaybackSnapshot currentAudioSnapshot() override { return {0, 0, 0}; }
  std::int64_t audioVideoDriftMicros() override { return 0; }
  bool decode(std::span<const ByteView> pieces, std::uint64_t timestampMicros) override {
    Bytes frame;
    for (const ByteView piece : pieces) frame.insert(frame.end(), piece.begin(), piece.end());
    if (!forged_) {
      // Each frame starts with its id, so the double knows which one came.
      ZYL_FUZZ_CHECK(frame.size() >= 4);
      const std::uint32_t id = (std::uint32_t{frame[0]} << 24) | (std::uint32_t{frame[1]} << 16) |
                               (std::uint32_t{frame[2]} << 8) | frame[3];
      const auto found = sent_.find(id);
      ZYL_FUZZ_CHECK(found != sent_.end());
      ZYL_FUZZ_CHECK(std::equal(frame.begin(), frame.end(), found->second.bytes.begin(), found->second.bytes.end()));
      ZYL_FUZZ_CHECK(timestampMicros == found->second.timestampMicros);
      if (lastDecoded_) ZYL_FUZZ_CHECK(static_cast<std::int32_t>(id - *lastDecoded_) > 0);
      lastDecoded_ = id;
    }
    switch (in_.u8() % 16) {
      case 0: return false;
      case 1: throw ZYLStreamReceiverError::unsupportedFormat();
      default: return true;
    }
  }
  void invalidateDecoder() override {}
  zyl::codec::ZYLHardwareDecoderQueueSnapshot queueSnapshot() override { return {}; }
  void statistics(const ZYLStreamStatistics& statistics) override {
    ZYL_FUZZ_CHECK(statistics.packetLossPercent >= 0 && statistics.packetLossPercent <= 100);
  }

 private:
  FuzzInput& in_;
  const std::map<std::uint32_t, SentFrame>& sent_;
  const bool& forged_;
  std::optional<std::uint32_t> lastDecoded_;
};

sockaddr_storage source(bool fromHost) {
  sockaddr_storage storage{};
  auto& address = reinterpret_cast<sockaddr_in&>(storage);
  address.sin_family = AF_INET;
  address.sin_port = htons(47998);
  ::inet_pton(AF_INET, fromHost ? "192.168.1.20" : "192.168.1.21", &address.sin_addr);
  return storage;
}

// Bit 0 a key frame, bit 1 a reference recovery.
std::uint16_t flagsOf(std::uint8_t shape) { return ((shape & 0x80) != 0 ? 1 : 0) | ((shape & 0x40) != 0 ? 2 : 0); }

}  // namespace

ZYL_FUZZ_TARGET(video_receive) {
  FuzzInput in(input);
  const std::uint8_t setup = in.u8();
  const bool sealed = (setup & 1) != 0;
  const int parityShards = (setup >> 1) % 3;
  const int dataShards = 1 + (setup >> 3) % 4;
  zyl::test::HostMediaSender host(
      {.token = kToken, .key = kKey, .sealed = sealed, .dataShards = dataShards, .parityShards = parityShards});

  // The host's frames: ids that mostly follow each other, now and then a gap.
  std::map<std::uint32_t, SentFrame> sent;
  std::vector<Bytes> datagrams;
  std::uint32_t id = in.u32();
  const int frames = 1 + in.u8() % 6;
  for (int i = 0; i < frames; ++i) {
    const std::uint8_t shape = in.u8();
    id += 1 + shape % 3 / 2;
    SentFrame frame;
    frame.bytes = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                   static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    frame.bytes.resize(4 + in.u16() % 4000, static_cast<std::uint8_t>(shape));
    frame.timestampMicros = std::uint64_t{id} * 1000;
    for (auto& datagram : host.video(frame.bytes, id, frame.timestampMicros, flagsOf(shape)))
      datagrams.push_back(std::move(datagram));
    sent[id] = std::move(frame);
  }
  datagrams.push_back(host.keepAlive());
  datagrams.push_back(host.pong(1'000'000));

  bool forged = false;  // a clear raw datagram could carry any frame
  DecoderDouble stream(in, sent, forged);
  const bool desktop = (setup & 0x20) != 0;
  double now = 1.0;
  ZYLVideoPipeline pipeline({.token = kToken,
                             .keyring = ZYLMediaKeyring::create(kKey),
                             .encrypted = sealed,
                             .supportsReferenceInvalidation = (setup & 0x40) != 0,
                             .protectedFeedback = (setup & 0x80) != 0,
                             .targetFPS = 60,
                             .desktopAddress = desktop ? std::optional<std::uint32_t>(inet_addr("192.168.1.20"))
                                                       : std::nullopt},
                            stream, std::make_shared<ZYLRenderTiming>(), now);

  for (int step = 0; step < 256 && !in.empty(); ++step) {
    const std::uint8_t action = in.u8();
    std::optional<ZYLVideoPipeline::StopReason> stop;
    if (action < 0xC0) {
      const auto& datagram = datagrams[action % datagrams.size()];
      const auto from = source((action & 0x80) == 0 || !desktop);
      auto slot = pipeline.slots().take();
      std::copy(datagram.begin(), datagram.end(), slot.data());
      stop = pipeline.receive(std::move(slot), datagram.size(), from, sizeof(sockaddr_in), now);
    } else if (action < 0xE0) {
      const auto raw = in.take(in.u16() % 2049);
      if (!sealed) forged = true;
      stop = pipeline.receive(raw, source(true), sizeof(sockaddr_in), now);
    } else if (action < 0xF8) {
      now += (action & 0x1F) * 0.05;
      stop = pipeline.idle(now);
      if (stop) ZYL_FUZZ_CHECK(*stop == ZYLVideoPipeline::StopReason::hostSilent);
    } else {
      now += 10;
    }
    ZYL_FUZZ_CHECK(pipeline.assemblingFrames().size() <= ZYLVideoPipeline::maximumAssemblies);
    if (stop == ZYLVideoPipeline::StopReason::decoderRejected) return;
  }
}
