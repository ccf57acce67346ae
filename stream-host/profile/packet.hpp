#pragma once
// The datagrams the host sends: media datagrams sized for the player's
// capability, the keep-alive and the refusal record. Stateless; callable
// from any thread. Oversized input yields nothing rather than failing.
#include <cstdint>
#include <optional>
#include <vector>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-host/profile/capability.hpp"

namespace zyl::host {

// Why the host refuses a media connection; it has one reason.
enum class ZYLServerErrorReason : std::uint8_t { rejected = 1 };

struct ZYLPacket {
  ZYLPacket() = delete;

  static constexpr std::size_t headerSize = core::ZYLMediaDatagram::headerSize;
  static constexpr std::size_t maximumFragments = 65535;

  // One frame cut into datagrams of at most capability.maxDatagram bytes,
  // each taking the next `packetSequence` (which wraps at 2^32). Empty when
  // the frame is empty, the datagram cannot hold a header and a byte, or the
  // frame needs more than 65,535 fragments; the sequence is then untouched.
  static std::vector<core::Bytes> videoDatagrams(core::ByteView bytes, std::uint32_t frameID, std::uint32_t& packetSequence,
                                                 std::uint64_t timestampMicros, bool keyFrame,
                                                 const ZYLCapability& capability);

  // One audio datagram, or nothing when the packet is empty or would not fit
  // the player's datagram; only a datagram made takes a sequence.
  static std::optional<core::Bytes> audioDatagram(core::ByteView bytes, std::uint32_t frameID, std::uint32_t& packetSequence,
                                                  std::uint64_t timestampMicros, std::uint16_t samplesPerChannel,
                                                  const ZYLCapability& capability);

  // 16 bytes. The token must be non-zero, as every parsed capability's is.
  static core::Bytes keepAlive(std::uint64_t sessionToken);

  // "ZERR", version 2, reason 1 and six zero bytes, whatever the reason.
  static core::Bytes serverError(ZYLServerErrorReason reason);
};

}  // namespace zyl::host
