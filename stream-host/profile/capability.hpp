#pragma once
// The player's capability as the host reads it from the media connection:
// its UDP ports, largest datagram, session token and feature flags. A plain
// value compared field by field; parse is pure and callable from any thread.
#include <cstdint>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/capability.hpp"

namespace zyl::host {

struct ZYLCapability {
  std::uint16_t version = 0;
  std::uint16_t flags = 0;  // raw bits as received
  std::uint16_t videoPort = 0;
  std::uint16_t audioPort = 0;
  std::uint16_t maxDatagram = 0;
  std::uint64_t sessionToken = 0;
  std::uint16_t pcSlices = 1;  // 1 when the record has no such field

  bool has(core::ZYLCapabilityFlags flag) const { return core::ZYLCapabilityFlags{flags}.contains(flag); }

  // A 22-byte version 2 or a 24-byte version 3 record whose slices are 1, 2,
  // 4, 8 or 16, with UDP and a separate audio port, non-zero ports and token
  // and a largest datagram of 576 to 1,400 bytes. Throws
  // ZYLProtocolError::invalidCapability otherwise.
  static ZYLCapability parse(core::ByteView bytes);

  friend bool operator==(const ZYLCapability&, const ZYLCapability&) = default;
};

}  // namespace zyl::host
