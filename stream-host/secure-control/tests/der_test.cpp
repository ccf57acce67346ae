/*
 * Checks the DER writer byte by byte against encodings written out by hand: lengths, integers,
 * times, and the items and sequences built from them.
 */
#include "stream-host/secure-control/der.hpp"

#include <chrono>

#include <gtest/gtest.h>

namespace zyl::host {
namespace {

using platform::Bytes;
using namespace std::chrono;

Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Up to 127 the length is one byte. Beyond that the first byte is 0x80 plus the number of length
// bytes, highest first: 256 is 0x0100, two bytes, hence 82 01 00. The rows sit on both sides of
// each change in size.
TEST(DERWriter, LengthsUseTheShortestDefiniteForm) {
  const struct {
    std::size_t count;
    Bytes encoded;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x80}},
      {255, {0x81, 0xFF}},
      {256, {0x82, 0x01, 0x00}},
      {65'535, {0x82, 0xFF, 0xFF}},
      {65'536, {0x83, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(DER::length(c.count), c.encoded) << c.count;
}

// DER integers are signed: a lone 0x80 would read as -128, so a zero byte goes in front. An empty
// or all-zero magnitude still needs one content byte.
TEST(DERWriter, IntegersFromUnsignedBytes) {
  const struct {
    Bytes magnitude;
    Bytes encoded;
  } cases[] = {
      {{0x00, 0x00, 0x7F}, {0x02, 0x01, 0x7F}},  // leading zeros dropped
      {{0x80}, {0x02, 0x02, 0x00, 0x80}},        // a set top bit gains a zero
      {{0x00, 0xFF, 0x01}, {0x02, 0x03, 0x00, 0xFF, 0x01}},
      {{}, {0x02, 0x01, 0x00}},
      {{0x00, 0x00}, {0x02, 0x01, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(DER::integer(c.magnitude), c.encoded);
}

// UTCTime (tag 0x17) has a two-digit year that certificates read as 1950 to 2049, so 2050 needs
// GeneralizedTime (0x18) with four digits: 15 characters instead of 13.
TEST(DERWriter, TimesSwitchToGeneralizedTimeIn2050) {
  const struct {
    sys_seconds time;
    Bytes encoded;
  } cases[] = {
      {sys_days{2049y / 12 / 31} + 23h + 59min + 59s, concat({0x17, 0x0D}, ascii("491231235959Z"))},
      {sys_days{2050y / 1 / 1}, concat({0x18, 0x0F}, ascii("20500101000000Z"))},
      {sys_days{2026y / 6 / 1} + 8h + 5min + 3s, concat({0x17, 0x0D}, ascii("260601080503Z"))},
  };
  for (const auto& c : cases) EXPECT_EQ(DER::utc(c.time), c.encoded);
  // Fractions of a second are cut, not rounded.
  EXPECT_EQ(DER::utc(sys_days{2049y / 12 / 31} + 23h + 59min + 59s + 999ms),
            concat({0x17, 0x0D}, ascii("491231235959Z")));
}

TEST(DERWriter, ItemsAndSequencesWrapTheirContent) {
  EXPECT_EQ(DER::utf8("ZYL"), (Bytes{0x0C, 0x03, 'Z', 'Y', 'L'}));
  // 200 is 0xC8, above 127, so the length takes the long form 81 C8.
  EXPECT_EQ(DER::item(0x04, Bytes(200, 0xAA)), concat({0x04, 0x81, 0xC8}, Bytes(200, 0xAA)));
  // The parts are joined unchanged: 2 + 3 bytes give the length 5.
  EXPECT_EQ(DER::sequence({Bytes{0x05, 0x00}, Bytes{0x01, 0x01, 0xFF}}), (Bytes{0x30, 0x05, 0x05, 0x00, 0x01, 0x01, 0xFF}));
  EXPECT_EQ(DER::sequence({}), (Bytes{0x30, 0x00}));
}

}  // namespace
}  // namespace zyl::host
