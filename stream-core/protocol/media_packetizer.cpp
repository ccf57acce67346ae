#include "stream-core/protocol/media_packetizer.hpp"

#include <algorithm>

#include "stream-core/protocol/core_contract.hpp"
#include "stream-core/protocol/key_announcement.hpp"
#include "stream-core/protocol/media_datagram.hpp"

namespace zyl::core {
namespace {

constexpr std::size_t kSequenceOffset = 16;
constexpr std::size_t kFragmentIndexOffset = 32;
constexpr std::size_t kPayloadLengthOffset = 36;

void checkOverhead(int encryptionOverhead) {
  if (encryptionOverhead != 0 && encryptionOverhead != static_cast<int>(kSealingOverhead)) {
    throw ZYLProtocolError::invalidValue();
  }
}

void appendHeader(Bytes& out, ZYLMediaStream stream, std::uint16_t flags, std::uint64_t token, std::uint32_t sequence,
                  std::uint32_t frameID, std::uint64_t timestampMicros, std::uint16_t fragmentIndex,
                  std::uint16_t fragmentCount, std::uint16_t payloadLength, std::uint16_t samplesPerChannel) {
  appendMagic(out, "ZMD2");
  appendU8(out, ZYLCoreContract::native_packet);
  appendU8(out, static_cast<std::uint8_t>(stream));
  appendU16(out, flags);
  appendU64(out, token);
  appendU32(out, sequence);
  appendU32(out, frameID);
  appendU64(out, timestampMicros);
  appendU16(out, fragmentIndex);
  appendU16(out, fragmentCount);
  appendU16(out, payloadLength);
  appendU16(out, samplesPerChannel);
}

void putU16(Bytes& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

void putU32(Bytes& out, std::size_t at, std::uint32_t value) {
  putU16(out, at, static_cast<std::uint16_t>(value >> 16));
  putU16(out, at + 2, static_cast<std::uint16_t>(value));
}

}  // namespace

std::size_t ZYLMediaPacketizer::videoPayloadSize(const ZYLCapability& capability, int encryptionOverhead) {
  checkOverhead(encryptionOverhead);
  // The capability guarantees at least 576, so this never goes below 504.
  return capability.maximumDatagram() - ZYLMediaDatagram::headerSize - static_cast<std::size_t>(encryptionOverhead);
}

std::uint16_t ZYLMediaPacketizer::videoFragmentCount(std::size_t frameSize, const ZYLCapability& capability,
                                                     int encryptionOverhead) {
  const std::size_t perFragment = videoPayloadSize(capability, encryptionOverhead);
  if (frameSize == 0) throw ZYLProtocolError::invalidValue();
  const std::size_t count = (frameSize + perFragment - 1) / perFragment;
  if (count > ZYLMediaDatagram::maximumFragmentCount) throw ZYLProtocolError::invalidValue();
  return static_cast<std::uint16_t>(count);
}

void ZYLMediaPacketizer::video(ByteView frame, std::uint32_t frameID, std::uint32_t firstPacketSequence,
                               std::uint64_t timestampMicros, bool keyFrame, const ZYLCapability& capability,
                               int encryptionOverhead, const Send& send) {
  const std::uint16_t count = videoFragmentCount(frame.size(), capability, encryptionOverhead);
  const std::size_t perFragment = videoPayloadSize(capability, encryptionOverhead);

  // One buffer for the whole frame: the header is written once and only the
  // per-fragment fields are patched, then the payload slice is appended.
  Bytes datagram;
  datagram.reserve(capability.maximumDatagram());
  appendHeader(datagram, ZYLMediaStream::video, keyFrame ? ZYLMediaDatagram::keyFrameFlag : 0, capability.sessionToken(),
               firstPacketSequence, frameID, timestampMicros, 0, count, 0, 0);
  for (std::uint16_t index = 0; index < count; ++index) {
    const std::size_t begin = index * perFragment;
    const std::size_t length = std::min(perFragment, frame.size() - begin);
    datagram.resize(ZYLMediaDatagram::headerSize);
    putU32(datagram, kSequenceOffset, firstPacketSequence + index);  // wraps modulo 2^32
    putU16(datagram, kFragmentIndexOffset, index);
    putU16(datagram, kPayloadLengthOffset, static_cast<std::uint16_t>(length));
    const ByteView slice = frame.subspan(begin, length);
    datagram.insert(datagram.end(), slice.begin(), slice.end());
    send(datagram);
  }
}

Bytes ZYLMediaPacketizer::audio(ByteView packet, std::uint32_t frameID, std::uint32_t packetSequence,
                                std::uint64_t timestampMicros, std::uint16_t samplesPerChannel,
                                const ZYLCapability& capability, int encryptionOverhead) {
  checkOverhead(encryptionOverhead);
  if (packet.empty() || samplesPerChannel == 0) throw ZYLProtocolError::invalidValue();
  const std::size_t total = ZYLMediaDatagram::headerSize + packet.size() + static_cast<std::size_t>(encryptionOverhead);
  if (total > capability.maximumDatagram()) throw ZYLProtocolError::invalidValue();

  Bytes datagram;
  datagram.reserve(ZYLMediaDatagram::headerSize + packet.size());
  appendHeader(datagram, ZYLMediaStream::audio, 0, capability.sessionToken(), packetSequence, frameID, timestampMicros, 0, 1,
               static_cast<std::uint16_t>(packet.size()), samplesPerChannel);
  appendBytes(datagram, packet);
  return datagram;
}

}  // namespace zyl::core
