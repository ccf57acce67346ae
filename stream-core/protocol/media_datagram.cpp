/*
 * Writes and checks the fixed header in front of each media payload, and joins a checked header
 * with its payload into one value. Writer and reader share one byte layout, and the packetizer
 * patches some of its fields by offset, so a change to the layout has to be made in all of these
 * places. The reader tests every constraint before it fills in a header, so callers get a complete
 * one or an exception.
 */
#include "stream-core/protocol/media_datagram.hpp"

#include "stream-core/protocol/core_contract.hpp"

namespace zyl::core {

std::optional<ZYLMediaStream> mediaStreamFromRaw(std::uint8_t raw) {
  switch (raw) {
    case 1: return ZYLMediaStream::video;
    case 2: return ZYLMediaStream::audio;
    default: return std::nullopt;
  }
}

// The order of these calls is the layout: magic at 0, version 4, stream 5, flags 6, token 8,
// packet sequence 16, frame 20, timestamp 24, fragment index 32, count 34, payload length 36,
// samples 38.
void ZYLMediaDatagramHeader::appendTo(Bytes& out) const {
  appendMagic(out, "ZMD2");
  appendU8(out, ZYLCoreContract::native_packet);
  appendU8(out, static_cast<std::uint8_t>(stream));
  appendU16(out, flags);
  appendU64(out, sessionToken);
  appendU32(out, packetSequence);
  appendU32(out, frameID);
  appendU64(out, timestampMicros);
  appendU16(out, fragmentIndex);
  appendU16(out, fragmentCount);
  appendU16(out, payloadLength);
  appendU16(out, audioSamplesPerChannel);
}

ZYLMediaDatagramHeader ZYLMediaDatagramHeader::parse(ByteView bytes, std::uint64_t expectedToken) {
  const auto refuse = [] { return ZYLProtocolError::invalidMediaDatagram(); };
  // Requires at least 41 bytes, so an empty payload is refused. It comes first because the reads
  // at fixed offsets and the size subtraction below rely on it.
  if (bytes.size() < ZYLMediaDatagram::headerSize + 1) throw refuse();
  if (!hasMagic(bytes, "ZMD2") || bytes[4] != ZYLCoreContract::native_packet) throw refuse();
  const auto stream = mediaStreamFromRaw(bytes[5]);
  if (!stream) throw refuse();
  // An expected token of 0 is refused outright; otherwise a datagram carrying token 0 would match
  // a caller that has none.
  if (expectedToken == 0 || u64(bytes, 8) != expectedToken) throw refuse();
  const std::uint16_t payloadLength = u16(bytes, 36);
  // The length must match exactly: a 1240-byte datagram has to declare 1200. Cut-off payloads and
  // trailing bytes are both refused.
  if (payloadLength == 0 || payloadLength != bytes.size() - ZYLMediaDatagram::headerSize) throw refuse();
  const std::uint16_t fragmentIndex = u16(bytes, 32);
  const std::uint16_t fragmentCount = u16(bytes, 34);
  if (fragmentCount == 0 || fragmentCount > ZYLMediaDatagram::maximumFragmentCount || fragmentIndex >= fragmentCount)
    throw refuse();
  if (*stream == ZYLMediaStream::audio && (fragmentIndex != 0 || fragmentCount != 1)) throw refuse();

  ZYLMediaDatagramHeader header;
  header.stream = *stream;
  header.flags = u16(bytes, 6);
  header.sessionToken = expectedToken;
  header.packetSequence = u32(bytes, 16);
  header.frameID = u32(bytes, 20);
  header.timestampMicros = u64(bytes, 24);
  header.fragmentIndex = fragmentIndex;
  header.fragmentCount = fragmentCount;
  header.payloadLength = payloadLength;
  header.audioSamplesPerChannel = u16(bytes, 38);
  return header;
}

ZYLMediaDatagram ZYLMediaDatagram::parse(ByteView bytes, std::uint64_t expectedToken) {
  return of(ZYLMediaDatagramHeader::parse(bytes, expectedToken), bytes.subspan(headerSize));
}

// Takes the header as already checked. Its payloadLength is not carried over, since the size of
// the copied payload takes its place.
ZYLMediaDatagram ZYLMediaDatagram::of(const ZYLMediaDatagramHeader& header, ByteView payload) {
  ZYLMediaDatagram datagram;
  datagram.stream = header.stream;
  datagram.flags = header.flags;
  datagram.sessionToken = header.sessionToken;
  datagram.packetSequence = header.packetSequence;
  datagram.frameID = header.frameID;
  datagram.timestampMicros = header.timestampMicros;
  datagram.fragmentIndex = header.fragmentIndex;
  datagram.fragmentCount = header.fragmentCount;
  datagram.audioSamplesPerChannel = header.audioSamplesPerChannel;
  datagram.payload.assign(payload.begin(), payload.end());
  return datagram;
}

}  // namespace zyl::core
