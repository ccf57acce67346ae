/*
 * Pins the binary feedback messages from both directions. Builders are compared with fixed bytes
 * and must refuse bad fields, while the pong parser is tried on one good message and on altered
 * copies of it.
 */
#include "stream-core/protocol/feedback.hpp"

#include <gtest/gtest.h>

#include "stream-core/protocol/tests/support/protocol_test_support.hpp"

namespace zyl::core {
namespace {

using test::hex;
using test::protocolErrorOf;
using test::toHex;
using Case = ZYLProtocolError::Case;

// The bytes of token and time all differ, so a swapped byte order or a shifted field shows up in
// the vectors.
constexpr std::uint64_t kToken = 0x0102030405060708;
constexpr std::uint64_t kTime = 0x1112131415161718;

TEST(Feedback, FixedVectorPerType) {
  struct Row {
    const char* name;
    Bytes datagram;
    const char* expected;
  };
  // Each vector starts with the magic, version 2, the type, two more bytes and the token, so the
  // type's own fields begin at byte 16. Numbers are big-endian and negative ones two's complement:
  // -2 becomes fffffffe and -1000 becomes fffffc18. In the input row byte 6 carries the player, 4.
  // Reference invalidation takes no time and ends in eight zero bytes.
  const Row rows[] = {
      {"ping", ZYLFeedback::ping(kToken, kTime),
       "5a464232 02 01 00 00 0102030405060708 00000000 00000000 1112131415161718"},
      {"key-frame request", ZYLFeedback::requestIDR(kToken, 0xAABBCCDD, kTime),
       "5a464232 02 03 00 00 0102030405060708 aabbccdd 00000000 1112131415161718"},
      {"input", ZYLFeedback::input(kToken, 3, 1, 0x0102, -2, 300, 0x55, kTime, 4),
       "5a464232 02 04 04 00 0102030405060708 03 01 0102 fffffffe 0000012c 00000055 1112131415161718"},
      {"network", ZYLFeedback::network(kToken, 15000, 1000, 3, 2, 7, kTime),
       "5a464232 02 05 00 00 0102030405060708 00003a98 000003e8 00000003 0002 0007 1112131415161718"},
      {"audio sync", ZYLFeedback::audioSync(kToken, -1000, 2, 48000, 960, kTime),
       "5a464232 02 06 00 00 0102030405060708 fffffc18 00000002 0000bb80 000003c0 1112131415161718"},
      {"timing", ZYLFeedback::timing(kToken, false, 8333, kTime),
       "5a464232 02 07 00 00 0102030405060708 0000208d 00000000 1112131415161718"},
      {"recovery timing", ZYLFeedback::timing(kToken, true, 8333, kTime),
       "5a464232 02 08 00 00 0102030405060708 0000208d 00000000 1112131415161718"},
      {"performance", ZYLFeedback::performance(kToken, 59940, 60, 1, 4, 100000, kTime, 6, 2048),
       "5a464232 02 09 00 00 0102030405060708 0000ea24 0000003c 0001 0004 000186a0 1112131415161718 00000006 00000800"},
      {"reference invalidation", ZYLFeedback::referenceInvalidation(kToken, 10, 5),
       "5a464232 02 0a 00 00 0102030405060708 0000000a 00000005 0000000000000000"},
  };
  for (const auto& row : rows) {
    // Passing the expected text through hex and back drops its spaces, and a mismatch is reported
    // as readable hex, not raw bytes.
    EXPECT_EQ(toHex(row.datagram), toHex(hex(row.expected))) << row.name;
  }
  EXPECT_EQ(ZYLFeedback::input(kToken, 1, 0, 0, 0, 0, 0, 0, 0).size(), 40U);  // time 0 allowed for input
}

TEST(Feedback, BuildersRefuseOutOfRangeFields) {
  struct Row {
    const char* name;
    // The call is wrapped so that it runs inside protocolErrorOf; made directly in the table, the
    // first refusal would throw while the rows were still being built.
    std::function<void()> build;
  };
  // The vectors above accept a loss of 100000, a thermal value of 6 and player 4, so the rows with
  // 100001, 7 and 5 pin the upper ends of those ranges.
  const Row rows[] = {
      {"ping token 0", [] { ZYLFeedback::ping(0, kTime); }},
      {"ping time 0", [] { ZYLFeedback::ping(kToken, 0); }},
      {"key-frame request time 0", [] { ZYLFeedback::requestIDR(kToken, 1, 0); }},
      {"input player 5", [] { ZYLFeedback::input(kToken, 1, 0, 0, 0, 0, 0, kTime, 5); }},
      {"input kind 0", [] { ZYLFeedback::input(kToken, 0, 0, 0, 0, 0, 0, kTime, 1); }},
      {"input token 0", [] { ZYLFeedback::input(0, 1, 0, 0, 0, 0, 0, kTime, 1); }},
      {"network time 0", [] { ZYLFeedback::network(kToken, 1, 1, 1, 1, 1, 0); }},
      {"audio sync time 0", [] { ZYLFeedback::audioSync(kToken, 1, 1, 1, 1, 0); }},
      {"timing duration 0", [] { ZYLFeedback::timing(kToken, true, 0, kTime); }},
      {"timing time 0", [] { ZYLFeedback::timing(kToken, false, 1, 0); }},
      {"performance target 0", [] { ZYLFeedback::performance(kToken, 1, 0, 0, 0, 0, kTime, 0, 0); }},
      {"performance target 241", [] { ZYLFeedback::performance(kToken, 1, 241, 0, 0, 0, kTime, 0, 0); }},
      {"performance loss 100001", [] { ZYLFeedback::performance(kToken, 1, 60, 0, 0, 100001, kTime, 0, 0); }},
      {"performance thermal 7", [] { ZYLFeedback::performance(kToken, 1, 60, 0, 0, 0, kTime, 7, 0); }},
      {"performance time 0", [] { ZYLFeedback::performance(kToken, 1, 60, 0, 0, 0, 0, 0, 0); }},
      {"reference invalidation token 0", [] { ZYLFeedback::referenceInvalidation(0, 1, 2); }},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(protocolErrorOf(row.build), Case::invalidValue) << row.name;
  }
}

TEST(Feedback, PongTimestampTable) {
  // A host's pong: the ping with type 2 and its own time in bytes 16..23.
  Bytes pong = ZYLFeedback::ping(kToken, kTime);
  // Byte 5 is the type. The ping's own time stays in bytes 24..31, which is the value the parser
  // must return.
  pong[5] = 2;
  std::fill(pong.begin() + 16, pong.begin() + 24, 0xEE);
  // Copies pong at each call, so the rows stay independent; it must be used only after the edits
  // above are finished.
  const auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes out = pong;
    out[at] = value;
    return out;
  };
  // Clears the echoed time in bytes 24..31; a 0 there must read as no timestamp, not as the time
  // 0.
  Bytes echoedZero = pong;
  std::fill(echoedZero.begin() + 24, echoedZero.end(), 0);
  Bytes longer = pong;
  longer.push_back(0);
  struct Row {
    const char* name;
    Bytes bytes;
    std::uint64_t token;
    std::optional<std::uint64_t> expected;
  };
  // The lengths 31 and 33 enclose the one accepted size, 32. The last row changes the host's time
  // and still expects kTime, which shows that this field is not checked, whereas a token one
  // higher must be refused.
  const Row rows[] = {
      {"pong", pong, kToken, kTime},
      {"other session", pong, kToken + 1, std::nullopt},
      {"33 bytes", longer, kToken, std::nullopt},
      {"31 bytes", Bytes(pong.begin(), pong.end() - 1), kToken, std::nullopt},
      {"type 1", changed(5, 1), kToken, std::nullopt},
      {"echoed 0", echoedZero, kToken, std::nullopt},
      {"version 3", changed(4, 3), kToken, std::nullopt},
      {"byte 6", changed(6, 1), kToken, std::nullopt},
      {"byte 7", changed(7, 1), kToken, std::nullopt},
      {"magic", changed(0, 'X'), kToken, std::nullopt},
      {"host time anything", changed(16, 0x00), kToken, kTime},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ZYLFeedback::pongTimestamp(row.bytes, row.token), row.expected) << row.name;
  }
}

}  // namespace
}  // namespace zyl::core
