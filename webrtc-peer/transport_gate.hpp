#pragma once
// What the session's ICE transport lets through once media may flow: every
// datagram is classified by its first bytes (STUN, DTLS, RTP and RTCP share
// one port; SRTP leaves the RTP header clear), then admitted by the
// permission that governs its kind. Pure functions; any thread.
#include <cstddef>
#include <cstdint>

namespace zyl::internet::webrtc {

enum class PacketKind { kUnknown, kStun, kDtls, kRtp, kRtcp };

// First byte 0..3 STUN, 20..63 DTLS, 128..191 RTP or RTCP, told apart by a
// second byte of 192..223 (RTCP packet types 192..223); anything else,
// including an empty or one-byte RTP-range packet, is unknown.
PacketKind classify_packet(const std::uint8_t* data, std::size_t size);

// STUN and DTLS always; RTCP while the native permission holds; RTP only
// while effects are allowed and the media fence passes it; nothing unknown.
// Each predicate is asked only when the kind needs it.
template <typename Native, typename Effects, typename Fenced>
bool admit_packet(PacketKind kind, Native&& native, Effects&& effects, Fenced&& fenced) {
  switch (kind) {
    case PacketKind::kStun:
    case PacketKind::kDtls:
      return true;
    case PacketKind::kRtcp:
      return native();
    case PacketKind::kRtp:
      return effects() && fenced();
    case PacketKind::kUnknown:
      break;
  }
  return false;
}

}  // namespace zyl::internet::webrtc
