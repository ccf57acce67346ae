#pragma once
// One media datagram ("ZMD2"): a fragment of a video frame or one audio
// packet, as the player reads it after unsealing. A plain value; parse is a
// pure function callable from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

enum class ZYLMediaStream : std::uint8_t { video = 1, audio = 2 };

// The stream of a raw wire byte; nothing for anything but 1 and 2.
std::optional<ZYLMediaStream> mediaStreamFromRaw(std::uint8_t raw);

// The 40-byte header every media datagram starts with, in wire order. Both
// the player's packetizer and the host's builders write it through here.
struct ZYLMediaDatagramHeader {
  ZYLMediaStream stream = ZYLMediaStream::video;
  std::uint16_t flags = 0;
  std::uint64_t sessionToken = 0;
  std::uint32_t packetSequence = 0;
  std::uint32_t frameID = 0;
  std::uint64_t timestampMicros = 0;
  std::uint16_t fragmentIndex = 0;
  std::uint16_t fragmentCount = 0;
  std::uint16_t payloadLength = 0;
  std::uint16_t audioSamplesPerChannel = 0;

  // Byte offsets of the fields a fragmenter patches between fragments.
  static constexpr std::size_t packetSequenceOffset = 16;
  static constexpr std::size_t fragmentIndexOffset = 32;
  static constexpr std::size_t payloadLengthOffset = 36;

  // Appends the 40 header bytes, version byte included.
  void appendTo(Bytes& out) const;

  // The header of a whole media datagram in `bytes` (header and payload),
  // checked as ZYLMediaDatagram::parse checks it; nothing is copied.
  static ZYLMediaDatagramHeader parse(ByteView bytes, std::uint64_t expectedToken);
};

struct ZYLMediaDatagram {
  static constexpr std::size_t headerSize = 40;
  static constexpr std::uint16_t maximumFragmentCount = 8192;
  static constexpr std::uint16_t keyFrameFlag = 0x0001;
  static constexpr std::uint16_t referenceRecoveryFlag = 0x0002;

  ZYLMediaStream stream = ZYLMediaStream::video;
  std::uint16_t flags = 0;  // unknown bits are carried unchanged
  std::uint64_t sessionToken = 0;
  std::uint32_t packetSequence = 0;
  std::uint32_t frameID = 0;
  std::uint64_t timestampMicros = 0;
  std::uint16_t fragmentIndex = 0;
  std::uint16_t fragmentCount = 0;
  std::uint16_t audioSamplesPerChannel = 0;  // 0 in video datagrams
  Bytes payload;

  bool isKeyFrame() const { return (flags & keyFrameFlag) != 0; }
  bool isReferenceRecovery() const { return (flags & referenceRecoveryFlag) != 0; }

  // Throws ZYLProtocolError::invalidMediaDatagram for anything malformed and
  // for a token other than `expectedToken` (always when that is 0).
  static ZYLMediaDatagram parse(ByteView bytes, std::uint64_t expectedToken);
  // A datagram of a parsed `header` and a copy of its `payload`.
  static ZYLMediaDatagram of(const ZYLMediaDatagramHeader& header, ByteView payload);

  friend bool operator==(const ZYLMediaDatagram&, const ZYLMediaDatagram&) = default;
};

}  // namespace zyl::core
