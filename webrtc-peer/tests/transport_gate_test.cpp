// The classification and admission of what the session's transport carries.
#include "webrtc-peer/transport_gate.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace zyl::internet::webrtc {
namespace {

// Several rows share the first byte 0x80 and differ in the second: 192, 200 and 201 are RTCP,
// while 0x60, 0xe6 and 224 are RTP. That is why a lone 0x80 has to stay unknown. The other rows
// sit at or between the edges of the first-byte ranges.
TEST(TransportGate, ClassifiesByTheFirstBytes) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    PacketKind kind;
  } cases[] = {
      {"empty", {}, PacketKind::kUnknown},
      {"STUN binding request", {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x42}, PacketKind::kStun},
      {"STUN, highest first byte", {0x03, 0x00}, PacketKind::kStun},
      {"DTLS handshake", {0x16, 0xfe, 0xfd}, PacketKind::kDtls},
      {"DTLS application data", {0x17, 0xfe, 0xfd}, PacketKind::kDtls},
      {"DTLS, highest first byte", {63}, PacketKind::kDtls},
      {"RTP H.264 marker", {0x80, 0xe6, 0x00, 0x01}, PacketKind::kRtp},
      {"RTP payload type 96", {0x80, 0x60}, PacketKind::kRtp},
      {"RTCP sender report", {0x80, 200, 0x00, 0x06}, PacketKind::kRtcp},
      {"RTCP receiver report with a block", {0x81, 201}, PacketKind::kRtcp},
      {"RTCP, lowest type", {0x80, 192}, PacketKind::kRtcp},
      {"RTP just above the RTCP types", {0x80, 224}, PacketKind::kRtp},
      {"RTP range, one byte", {0x80}, PacketKind::kUnknown},
      {"TURN channel data", {0x40, 0x00}, PacketKind::kUnknown},
      {"between STUN and DTLS", {0x10}, PacketKind::kUnknown},
      {"version 3", {0xc0, 0x60}, PacketKind::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty vector may still return a non-null data(), so the null pointer with length zero is
    // passed explicitly.
    EXPECT_EQ(classify_packet(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()), c.kind);
  }
}

TEST(TransportGate, AdmitsEachKindUnderItsPermission) {
  // The permissions are passed as callables, which lets admit_packet leave out a question it does
  // not need; `fence` counts how often it is asked.
  const auto is = [](bool answer) { return [answer] { return answer; }; };
  int asked = 0;
  const auto fence = [&](bool answer) {
    return [&asked, answer] {
      ++asked;
      return answer;
    };
  };
  // STUN and DTLS pass with every permission refused, so a connection can be set up before media
  // is allowed.
  EXPECT_TRUE(admit_packet(PacketKind::kStun, is(false), is(false), fence(false)));
  EXPECT_TRUE(admit_packet(PacketKind::kDtls, is(false), is(false), fence(false)));
  // RTCP follows the first permission alone: it passes with the other two refused and is refused
  // with the other two granted.
  EXPECT_TRUE(admit_packet(PacketKind::kRtcp, is(true), is(false), fence(false)));
  EXPECT_FALSE(admit_packet(PacketKind::kRtcp, is(false), is(true), fence(true)));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(admit_packet(PacketKind::kRtp, is(true), is(false), fence(true)));
  EXPECT_EQ(asked, 0);  // no fence lookup without effects
  EXPECT_TRUE(admit_packet(PacketKind::kRtp, is(true), is(true), fence(true)));
  EXPECT_FALSE(admit_packet(PacketKind::kRtp, is(true), is(true), fence(false)));
  EXPECT_FALSE(admit_packet(PacketKind::kUnknown, is(true), is(true), fence(true)));
  // Two lookups in all, from the two RTP packets whose effects were allowed; the unknown packet
  // was refused without one.
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace zyl::internet::webrtc
