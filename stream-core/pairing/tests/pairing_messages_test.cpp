/*
 * Pins the limits of the pairing messages, which travel as one JSON object per line. The tests
 * cover the base64 payload, the encoded line, the decoded line, and the name and device id fields.
 * Broken pairing rules give invalidMessage, while text that is not valid JSON gives JsonError, so
 * callers meet two error types.
 */
#include "stream-core/pairing/impl/pairing_messages.hpp"

#include <gtest/gtest.h>

#include "platform/base64.hpp"
#include "platform/text.hpp"
#include "stream-core/pairing/device_pairing.hpp"

namespace zyl::core::impl {
namespace {

using platform::Json;

// True only for invalidMessage; another pairing error gives false, and a JsonError passes through
// and fails the test.
bool refusedAsInvalid(auto&& call) {
  try {
    call();
  } catch (const ZYLDevicePairingError& error) {
    return error == ZYLDevicePairingError::invalidMessage();
  }
  return false;
}

TEST(PairingMessages, DataIsBoundedStrictBase64) {
  // Base64 turns each started group of 3 bytes into 4 characters, so 1024 and 1025 bytes both need
  // 342 groups, or 1368 characters. The text length alone cannot enforce the limit; the decoded
  // size must be checked too.
  const std::string full = platform::base64Encode(std::vector<std::uint8_t>(1024, 0xA5));
  ASSERT_EQ(full.size(), 1368u);
  EXPECT_EQ(pairingData(Json{{"data", full}}).size(), 1024u);
  EXPECT_TRUE(pairingData(Json{{"data", ""}}).empty());

  const std::string tooManyBytes = platform::base64Encode(std::vector<std::uint8_t>(1025, 0xA5));
  ASSERT_EQ(tooManyBytes.size(), 1368u);
  // The line-break row leaves out the last group of four: 76 + 1 + 1288 = 1365 characters, within
  // the limit, so only the break is wrong.
  const struct {
    const char* name;
    Json message;
  } refused[] = {
      {"1369 characters", Json{{"data", full + "A"}}},
      {"1025 bytes in 1368 characters", Json{{"data", tooManyBytes}}},
      {"line break inside", Json{{"data", full.substr(0, 76) + "\n" + full.substr(76, 1288)}}},
      {"missing padding", Json{{"data", "QUJD" "QQ"}}},
      {"url-safe alphabet", Json{{"data", "_-__"}}},
      {"not a string", Json{{"data", 42}}},
      {"no data", Json{{"status", "paired"}}},
  };
  for (const auto& c : refused) EXPECT_TRUE(refusedAsInvalid([&] { pairingData(c.message); })) << c.name;
}

TEST(PairingMessages, EncodedMessageStaysBelow4096Bytes) {
  // {"data":"…"} is 11 bytes around the text.
  const auto largest = encodePairingMessage(Json{{"data", std::string(4084, 'x')}});
  // 11 + 4084 = 4095 bytes of JSON, plus the line feed. Decoding takes the line without that line
  // feed.
  EXPECT_EQ(largest.size(), 4096u);
  EXPECT_EQ(largest.back(), '\n');
  EXPECT_EQ(decodePairingMessage(platform::ByteView(largest).first(4095)), (Json{{"data", std::string(4084, 'x')}}));

  EXPECT_TRUE(refusedAsInvalid([] { encodePairingMessage(Json{{"data", std::string(4085, 'x')}}); }));
  EXPECT_TRUE(refusedAsInvalid([] { encodePairingMessage(Json::array({"pair"})); }));
  // Text that is not UTF-8 fails in the JSON writer, before any pairing rule applies.
  EXPECT_THROW(encodePairingMessage(Json{{"deviceName", "\xff\xfe"}}), platform::JsonError);
}

TEST(PairingMessages, ReadLinesMustBeJsonObjects) {
  const auto decode = [](std::string_view text) { return decodePairingMessage(platform::asBytes(text)); };
  EXPECT_EQ(decode(R"({"status":"paired","deviceId":"x"})"), (Json{{"deviceId", "x"}, {"status", "paired"}}));
  EXPECT_TRUE(refusedAsInvalid([&] { decode("[1,2]"); }));
  EXPECT_TRUE(refusedAsInvalid([&] { decode("\"pair\""); }));
  EXPECT_THROW(decode("pair please"), platform::JsonError);
  EXPECT_THROW(decode(R"({"status":"a","status":"b"})"), platform::JsonError);
}

TEST(PairingMessages, NamesAreCutToUserPerceivedCharacters) {
  EXPECT_EQ(pairingName(std::string(200, 'n')), std::string(120, 'n'));
  // A flag is one character of two scalars and is never cut apart.
  std::string flags;
  // Each flag is two scalars of four bytes, so the 120 kept flags take 960 bytes; the limit counts
  // neither bytes nor scalars.
  for (int i = 0; i < 130; ++i) flags += "\U0001F1EE\U0001F1E9";
  EXPECT_EQ(platform::graphemeCount(pairingName(flags)), 120u);
  EXPECT_EQ(pairingName(flags).size(), 120u * 8);
  EXPECT_EQ(pairingName("Ruang Tamu"), "Ruang Tamu");
}

TEST(PairingMessages, DeviceIdsAreOneTo128Bytes) {
  EXPECT_FALSE(isPairingDeviceID(""));
  EXPECT_TRUE(isPairingDeviceID("x"));
  EXPECT_TRUE(isPairingDeviceID(std::string(128, 'x')));
  EXPECT_FALSE(isPairingDeviceID(std::string(129, 'x')));
  // Bytes, not characters: 64 two-byte letters fit, 65 do not.
  std::string accented;
  // 64 * 2 = 128 bytes, exactly the limit; one more letter makes 130.
  for (int i = 0; i < 64; ++i) accented += "\u00e9";
  EXPECT_TRUE(isPairingDeviceID(accented));
  EXPECT_FALSE(isPairingDeviceID(accented + "\u00e9"));
}

}  // namespace
}  // namespace zyl::core::impl
