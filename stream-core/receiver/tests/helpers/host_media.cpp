#include "stream-core/receiver/tests/helpers/host_media.hpp"

#include <algorithm>
#include <stdexcept>

#include "fec/forward_error_correction.hpp"
#include "fec/parity_envelope.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/protocol/media_packetizer.hpp"
#include "stream-core/security/packet_sealer.hpp"

namespace zyl::test {
namespace {

// Room for the parity envelope and the sealing inside a 1400-byte datagram.
core::ZYLCapability senderCapability(std::uint64_t token) {
  return core::ZYLCapability({.flags = core::ZYLCapabilityFlags::udp | core::ZYLCapabilityFlags::separateAudioPort,
                              .videoPort = 1,
                              .audioPort = 2,
                              .maximumDatagram = 1400 - fec::kParityEnvelopeHeaderSize,
                              .sessionToken = token,
                              .pcSlices = 1});
}

}  // namespace

HostMediaSender::HostMediaSender(Settings settings) : settings_(std::move(settings)) {
  if (settings_.key.size() == 16) keyring_ = core::ZYLMediaKeyring::create(settings_.key);
}

std::vector<core::Bytes> HostMediaSender::video(core::ByteView frame, std::uint32_t frameID,
                                                std::uint64_t timestampMicros, std::uint16_t flags) {
  std::vector<core::Bytes> datagrams;
  const auto capability = senderCapability(settings_.token);
  core::ZYLMediaPacketizer::video(frame, frameID, nextVideoSequence, timestampMicros, (flags & 1) != 0, capability,
                                  32, [&](core::ByteView datagram) {
                                    datagrams.emplace_back(datagram.begin(), datagram.end());
                                    // Bit 1 is not the packetizer's to set.
                                    datagrams.back()[7] = static_cast<std::uint8_t>(datagrams.back()[7] | (flags & 2));
                                  });
  nextVideoSequence += static_cast<std::uint32_t>(datagrams.size());
  return wrap(std::move(datagrams), core::ZYLMediaStream::video);
}

std::vector<core::Bytes> HostMediaSender::audio(core::ByteView packet, std::uint16_t samplesPerChannel,
                                                std::uint64_t timestampMicros) {
  auto datagram = core::ZYLMediaPacketizer::audio(packet, nextAudioFrame_++, nextAudioSequence++, timestampMicros,
                                                  samplesPerChannel, senderCapability(settings_.token), 32);
  std::vector<core::Bytes> datagrams;
  datagrams.push_back(std::move(datagram));
  return wrap(std::move(datagrams), core::ZYLMediaStream::audio);
}

std::vector<core::Bytes> HostMediaSender::wrap(std::vector<core::Bytes> datagrams, core::ZYLMediaStream stream) {
  const std::uint8_t channel = stream == core::ZYLMediaStream::video ? 1 : 2;
  std::vector<core::Bytes> out;
  if (settings_.parityShards == 0) {
    for (auto& datagram : datagrams) out.push_back(settings_.sealed ? seal(datagram, channel) : std::move(datagram));
    return out;
  }
  for (std::size_t first = 0; first < datagrams.size(); first += static_cast<std::size_t>(settings_.dataShards)) {
    const auto last = std::min(datagrams.size(), first + static_cast<std::size_t>(settings_.dataShards));
    std::size_t shardSize = fec::kMinShardSize;
    for (auto i = first; i < last; ++i) shardSize = std::max(shardSize, datagrams[i].size());
    std::vector<fec::Shard> padded(datagrams.begin() + static_cast<std::ptrdiff_t>(first),
                                   datagrams.begin() + static_cast<std::ptrdiff_t>(last));
    for (auto& shard : padded) shard.resize(shardSize, 0);
    const auto parity = fec::ZYLForwardErrorCorrection::encode(padded, settings_.parityShards);
    const int dataCount = static_cast<int>(last - first);
    const std::uint32_t block = nextBlock_++;
    for (int k = 0; k < dataCount + settings_.parityShards; ++k) {
      const auto& shard = k < dataCount ? datagrams[first + static_cast<std::size_t>(k)]
                                        : parity[static_cast<std::size_t>(k - dataCount)];
      core::Bytes envelope(fec::kParityEnvelopeHeaderSize + shard.size());
      const auto length = fec::wrapParityEnvelope({.stream = static_cast<int>(stream),
                                                   .sessionToken = settings_.token,
                                                   .block = block,
                                                   .dataCount = dataCount,
                                                   .parityCount = settings_.parityShards,
                                                   .index = k,
                                                   .shardSize = static_cast<int>(shardSize)},
                                                  shard, envelope);
      if (length < 0) throw std::logic_error("parity envelope refused");
      envelope.resize(static_cast<std::size_t>(length));
      out.push_back(settings_.sealed ? seal(envelope, channel) : std::move(envelope));
    }
  }
  return out;
}

core::Bytes HostMediaSender::pong(std::uint64_t pingTimeMicros) {
  core::Bytes message;
  core::appendMagic(message, "ZFB2");
  core::appendU8(message, 2);  // version
  core::appendU8(message, 2);  // pong
  core::appendU16(message, 0);
  core::appendU64(message, settings_.token);
  core::appendU64(message, 0);
  core::appendU64(message, pingTimeMicros);
  return seal(message, 4);
}

core::Bytes HostMediaSender::keepAlive() {
  const auto message = core::ZYLKeepAlive(settings_.token).encoded();
  return settings_.sealed ? seal(message, 1) : message;
}

core::Bytes HostMediaSender::seal(core::ByteView plaintext, std::uint8_t channel) {
  if (!keyring_) return core::ZYLPacketSealer::seal(plaintext, settings_.key, channel, ++sealSequence_[channel]);
  core::Bytes sealed;
  keyring_->seal(core::ZYLMediaKeyring::Lane::feedback, plaintext, channel, ++sealSequence_[channel], sealed);
  return sealed;
}

core::Bytes encodeMediaDatagram(const core::ZYLMediaDatagram& d) {
  core::Bytes out;
  core::appendMagic(out, "ZMD2");
  core::appendU8(out, 2);  // version
  core::appendU8(out, static_cast<std::uint8_t>(d.stream));
  core::appendU16(out, d.flags);
  core::appendU64(out, d.sessionToken);
  core::appendU32(out, d.packetSequence);
  core::appendU32(out, d.frameID);
  core::appendU64(out, d.timestampMicros);
  core::appendU16(out, d.fragmentIndex);
  core::appendU16(out, d.fragmentCount);
  core::appendU16(out, static_cast<std::uint16_t>(d.payload.size()));
  core::appendU16(out, d.audioSamplesPerChannel);
  core::appendBytes(out, d.payload);
  return out;
}

}  // namespace zyl::test
