/*
 * Builds the datagrams the host sends: video split into numbered fragments, audio in a single
 * datagram, keep-alives and refusals. Video and audio go through one helper that puts the header
 * before the payload, and both are held to the capability's largest datagram. The caller owns the
 * packet sequence; it advances by one for each media datagram built and stays untouched when the
 * input is refused.
 */
#include "stream-host/profile/packet.hpp"

#include <algorithm>

#include "stream-core/protocol/keep_alive.hpp"

namespace zyl::host {
namespace {

constexpr std::uint8_t kRefusalVersion = 2;
constexpr std::uint8_t kRefusalReason = 1;
constexpr std::size_t kRefusalPadding = 6;

core::Bytes datagram(const core::ZYLMediaDatagramHeader& header, core::ByteView payload) {
  core::Bytes out;
  out.reserve(ZYLPacket::headerSize + payload.size());
  header.appendTo(out);
  core::appendBytes(out, payload);
  return out;
}

}  // namespace

std::vector<core::Bytes> ZYLPacket::videoDatagrams(core::ByteView bytes, std::uint32_t frameID, std::uint32_t& packetSequence,
                                                   std::uint64_t timestampMicros, bool keyFrame,
                                                   const ZYLCapability& capability) {
  // With maxDatagram equal to headerSize the count below would divide by zero, and with a smaller
  // one the unsigned subtraction would wrap.
  if (bytes.empty() || capability.maxDatagram <= headerSize) return {};
  const std::size_t perDatagram = capability.maxDatagram - headerSize;
  // Rounds up so that a partial last fragment counts: with 1000 bytes per datagram, 2500 bytes
  // need 3 and 2000 need 2.
  const std::size_t count = (bytes.size() + perDatagram - 1) / perDatagram;
  // A frame with too many fragments is dropped whole, before any sequence number is used.
  if (count > maximumFragments) return {};

  // These fields are the same for the whole frame; the loop changes just the sequence, index and
  // length.
  core::ZYLMediaDatagramHeader header;
  header.stream = core::ZYLMediaStream::video;
  header.flags = keyFrame ? core::ZYLMediaDatagram::keyFrameFlag : 0;
  header.sessionToken = capability.sessionToken;
  header.frameID = frameID;
  header.timestampMicros = timestampMicros;
  header.fragmentCount = static_cast<std::uint16_t>(count);

  std::vector<core::Bytes> datagrams;
  datagrams.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t begin = index * perDatagram;
    // The last fragment takes what is left: for 2500 bytes at 1000 each, the lengths are 1000,
    // 1000 and 500.
    const std::size_t length = std::min(perDatagram, bytes.size() - begin);
    header.packetSequence = packetSequence++;  // unsigned: wraps at 2^32
    header.fragmentIndex = static_cast<std::uint16_t>(index);
    header.payloadLength = static_cast<std::uint16_t>(length);
    datagrams.push_back(datagram(header, bytes.subspan(begin, length)));
  }
  return datagrams;
}

std::optional<core::Bytes> ZYLPacket::audioDatagram(core::ByteView bytes, std::uint32_t frameID, std::uint32_t& packetSequence,
                                                    std::uint64_t timestampMicros, std::uint16_t samplesPerChannel,
                                                    const ZYLCapability& capability) {
  // Audio is never split, so header and payload must fit together; an exact fit is accepted. This
  // limit also keeps the payload length within its 16 bits.
  if (bytes.empty() || headerSize + bytes.size() > capability.maxDatagram) return std::nullopt;
  core::ZYLMediaDatagramHeader header;
  header.stream = core::ZYLMediaStream::audio;
  header.sessionToken = capability.sessionToken;
  header.packetSequence = packetSequence++;
  header.frameID = frameID;
  header.timestampMicros = timestampMicros;
  header.fragmentCount = 1;
  header.payloadLength = static_cast<std::uint16_t>(bytes.size());
  header.audioSamplesPerChannel = samplesPerChannel;
  return datagram(header, bytes);
}

core::Bytes ZYLPacket::keepAlive(std::uint64_t sessionToken) { return core::ZYLKeepAlive(sessionToken).encoded(); }

core::Bytes ZYLPacket::serverError(ZYLServerErrorReason) {
  core::Bytes out;
  // Twelve bytes in all: four of magic, one each for version and reason, and six zeros.
  out.reserve(4 + 2 + kRefusalPadding);
  core::appendMagic(out, "ZERR");
  core::appendU8(out, kRefusalVersion);
  core::appendU8(out, kRefusalReason);
  out.insert(out.end(), kRefusalPadding, 0);
  return out;
}

}  // namespace zyl::host
