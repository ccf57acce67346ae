// The player's audio receive path with Opus decoding behind it: genuine
// Opus packets (encoded once per process) and packets edited or made up by
// the input, cut into audio datagrams, grouped into parity blocks and sealed
// as the input chooses, then delivered in any order with raw datagrams in
// between, to a stereo, 5.1 or 7.1 player on a silent output. Only packets
// within the sample bounds reach the player; the player decodes or refuses
// each and never throws anything else.
#include <opus/opus.h>

#include <cmath>
#include <memory>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/small_quarantine.hpp"
#include "platform/audio_output.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/receiver/audio_pipeline.hpp"
#include "stream-core/receiver/opus_player.hpp"
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-core/receiver/tests/helpers/host_media.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;

constexpr std::uint64_t kToken = 0x0102030405060708;
const Bytes kKey(16, 0x5A);
constexpr int kChannels[3] = {2, 6, 8};

struct OpusPacket {
  Bytes bytes;
  std::uint16_t samplesPerChannel = 0;
};

// A tone in stereo at 10, 20 and 60 ms per packet.
std::vector<OpusPacket> genuinePackets() {
  std::vector<OpusPacket> packets;
  int error = 0;
  const std::unique_ptr<OpusEncoder, decltype(&opus_encoder_destroy)> encoder(
      opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &error), opus_encoder_destroy);
  ZYL_FUZZ_CHECK(error == OPUS_OK);
  for (const int samples : {480, 960, 2880}) {
    std::vector<float> pcm(static_cast<std::size_t>(samples) * 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = 0.3f * std::sin(static_cast<float>(i) * 0.05f);
    Bytes packet(1500);
    const auto length = opus_encode_float(encoder.get(), pcm.data(), samples, packet.data(),
                                          static_cast<opus_int32>(packet.size()));
    ZYL_FUZZ_CHECK(length > 0);
    packet.resize(static_cast<std::size_t>(length));
    packets.push_back({std::move(packet), static_cast<std::uint16_t>(samples)});
  }
  return packets;
}

OpusPacket packetFrom(FuzzInput& in, const std::vector<OpusPacket>& genuine) {
  const std::uint8_t kind = in.u8();
  if ((kind & 1) == 0) {
    OpusPacket packet = genuine[(kind >> 1) % genuine.size()];
    for (int edits = (kind >> 3) % 4; edits > 0; --edits) packet.bytes[in.u16() % packet.bytes.size()] = in.u8();
    if ((kind & 0x80) != 0) packet.samplesPerChannel = in.u16();
    return packet;
  }
  return {zyl::fuzz::copyOf(in.take(1 + in.u8() % 200)), in.u16()};
}

}  // namespace

ZYL_FUZZ_TARGET(audio_receive) {
  static const std::vector<OpusPacket> genuine = genuinePackets();
  FuzzInput in(input);
  const std::uint8_t setup = in.u8();
  const bool sealed = (setup & 1) != 0;
  const int channels = kChannels[(setup >> 1) % 3];
  const bool decodeOpus = (setup & 8) == 0;
  zyl::test::HostMediaSender host(
      {.token = kToken, .key = kKey, .sealed = sealed, .dataShards = 1, .parityShards = (setup >> 4) % 3});

  std::vector<Bytes> datagrams;
  const int packets = 1 + in.u8() % 6;
  for (int i = 0; i < packets; ++i) {
    const OpusPacket packet = packetFrom(in, genuine);
    try {
      for (auto& datagram : host.audio(packet.bytes, packet.samplesPerChannel, 1000 * static_cast<std::uint64_t>(i)))
        datagrams.push_back(std::move(datagram));
    } catch (const ZYLProtocolError&) {
      // The host cannot send a packet without samples.
    }
  }
  if (datagrams.empty()) return;

  auto output = std::make_shared<zyl::platform::NullAudioOutput>(channels, zyl::platform::NullAudioOutput::Clock::manual);
  ZYLOpusPlayer player(channels, (setup & 0x40) != 0, decodeOpus, output);
  ZYLAudioPipeline pipeline({.token = kToken,
                             .keyring = ZYLMediaKeyring::create(kKey),
                             .encrypted = sealed,
                             .playerDecodesOpus = player.decodesOpus()});
  const ZYLAudioPipeline::Play play = [&](const ZYLMediaDatagram& packet) {
    ZYL_FUZZ_CHECK(player.decodesOpus() && !packet.payload.empty());
    ZYL_FUZZ_CHECK(packet.audioSamplesPerChannel >= ZYLAudioPipeline::minimumSamplesPerChannel &&
                   packet.audioSamplesPerChannel <= ZYLAudioPipeline::maximumSamplesPerChannel);
    try {
      player.enqueue(packet.payload, packet.audioSamplesPerChannel);
    } catch (const ZYLStreamReceiverError& error) {
      ZYL_FUZZ_CHECK(error.kind() == ZYLStreamReceiverError::Case::audioUnavailable);
      return false;
    }
    return true;
  };

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const std::uint8_t action = in.u8();
    if (action < 0xE0) {
      pipeline.receive(datagrams[action % datagrams.size()], play);
    } else if (action < 0xF0) {
      pipeline.receive(in.take(in.u16() % 2049), play);
    } else {
      output->render(static_cast<std::int64_t>(action & 0x0F) * 480);
    }
  }
}
