/*
 * Takes a received datagram through unsealing, the replay window and parity recovery, then offers
 * the resulting audio packets to the player. Whatever fails on the way is dropped without an error
 * to the caller.
 */
#include "stream-core/receiver/audio_pipeline.hpp"


namespace zyl::core {
namespace {
constexpr std::uint8_t kAudioChannel = 2;
}

ZYLAudioPipeline::ZYLAudioPipeline(Settings settings) : settings_(std::move(settings)) {}

ZYLAudioPipeline::~ZYLAudioPipeline() = default;

void ZYLAudioPipeline::receive(ByteView datagram, const Play& play) {
  ByteView payload = datagram;
  if (settings_.encrypted) {
    if (!settings_.keyring) return;
    try {
      // open runs before accept, so a datagram it rejects by throwing never reaches the replay
      // window.
      if (!window_.accept(settings_.keyring->open(ZYLMediaKeyring::Lane::audio, datagram, kAudioChannel, opened_)))
        return;
    } catch (const std::exception&) {
      return;
    }
    payload = opened_;
  }
  std::vector<ZYLMediaDatagram> batch;
  try {
    batch = parity_.mediaPackets(payload, settings_.token, ZYLMediaStream::audio);
  } catch (const std::exception&) {
    return;
  }
  for (const auto& packet : batch) {
    if (packet.stream != ZYLMediaStream::audio) continue;
    const std::int64_t samples = packet.audioSamplesPerChannel;
    // A failed check ends the whole batch, whereas a packet of another stream is merely skipped.
    if (!settings_.playerDecodesOpus || packet.payload.empty() || samples < minimumSamplesPerChannel ||
        samples > maximumSamplesPerChannel) {
      return;
    }
    if (!play(packet)) return;
  }
}

}  // namespace zyl::core
