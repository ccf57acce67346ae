/*
 * Sorts a datagram by at most its two leading bytes and keeps no state.
 */
#include "webrtc-peer/transport_gate.hpp"

namespace zyl::internet::webrtc {

PacketKind classify_packet(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0) return PacketKind::kUnknown;
  const auto first = data[0];
  if (first <= 3) return PacketKind::kStun;
  if (first >= 20 && first <= 63) return PacketKind::kDtls;
  if (first < 128 || first > 191 || size < 2) return PacketKind::kUnknown;
  // Both bytes count: 128 then 200 is RTCP, 128 then 96 is RTP.
  return data[1] >= 192 && data[1] <= 223 ? PacketKind::kRtcp : PacketKind::kRtp;
}

}  // namespace zyl::internet::webrtc
