/*
 * Puts encoded media behind datagram headers: a video frame is cut into slices, an audio packet
 * stays whole. For video, the capability and the overhead give the slice size, that gives the
 * fragment count, and a loop then passes one reused buffer to the send callback. The encryption
 * overhead is only set aside here; no sealing takes place, and the bytes handed out are header and
 * payload alone.
 */
#include "stream-core/protocol/media_packetizer.hpp"

#include <algorithm>

#include "stream-core/protocol/key_announcement.hpp"
#include "stream-core/protocol/media_datagram.hpp"

namespace zyl::core {
namespace {

// Admitting just these two values also keeps a negative overhead from becoming a huge number when
// callers cast it to size_t.
void checkOverhead(int encryptionOverhead) {
  if (encryptionOverhead != 0 && encryptionOverhead != static_cast<int>(kSealingOverhead)) {
    throw ZYLProtocolError::invalidValue();
  }
}

// Writes the high byte first, so 0x1234 is stored as 12 34. It overwrites bytes that already exist
// and never grows the buffer.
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
  // Rounds up. With 1128 bytes per fragment, a frame of 2500 gives 3627 / 1128 = 3, while one of
  // exactly 2256 gives 3383 / 1128 = 2 and no empty last fragment.
  const std::size_t count = (frameSize + perFragment - 1) / perFragment;
  // Must be tested before the cast, which would silently drop the high bits of a larger count.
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
  ZYLMediaDatagramHeader header;
  header.flags = keyFrame ? ZYLMediaDatagram::keyFrameFlag : 0;
  header.sessionToken = capability.sessionToken();
  header.packetSequence = firstPacketSequence;
  header.frameID = frameID;
  header.timestampMicros = timestampMicros;
  header.fragmentCount = count;
  // Fragment index and payload length are still 0 in these bytes; the loop fills them in before
  // each send.
  header.appendTo(datagram);
  for (std::uint16_t index = 0; index < count; ++index) {
    const std::size_t begin = index * perFragment;
    // Only the last slice can be shorter: 2500 bytes at 1128 each go out as 1128, 1128 and 244.
    // The count was rounded up from the same slice size, so begin stays below the frame size and
    // the subtraction cannot wrap.
    const std::size_t length = std::min(perFragment, frame.size() - begin);
    // Drops the previous payload but keeps the header and the reserved memory. This overwrites
    // what the last send was shown, so a callback that needs the bytes later has to copy them.
    datagram.resize(ZYLMediaDatagram::headerSize);
    putU32(datagram, ZYLMediaDatagramHeader::packetSequenceOffset, firstPacketSequence + index);  // wraps modulo 2^32
    putU16(datagram, ZYLMediaDatagramHeader::fragmentIndexOffset, index);
    putU16(datagram, ZYLMediaDatagramHeader::payloadLengthOffset, static_cast<std::uint16_t>(length));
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
  // The overhead counts towards the limit although it is not written. With a maximum of 1200 and
  // an overhead of 32, a packet of 1128 bytes just fits and one of 1129 is refused.
  const std::size_t total = ZYLMediaDatagram::headerSize + packet.size() + static_cast<std::size_t>(encryptionOverhead);
  if (total > capability.maximumDatagram()) throw ZYLProtocolError::invalidValue();

  Bytes datagram;
  datagram.reserve(ZYLMediaDatagram::headerSize + packet.size());
  ZYLMediaDatagramHeader header;
  header.stream = ZYLMediaStream::audio;
  header.sessionToken = capability.sessionToken();
  header.packetSequence = packetSequence;
  header.frameID = frameID;
  header.timestampMicros = timestampMicros;
  // With the fragment index left at 0, this is the one combination the datagram reader accepts for
  // audio.
  header.fragmentCount = 1;
  header.payloadLength = static_cast<std::uint16_t>(packet.size());
  header.audioSamplesPerChannel = samplesPerChannel;
  header.appendTo(datagram);
  appendBytes(datagram, packet);
  return datagram;
}

}  // namespace zyl::core
