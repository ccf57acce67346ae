#include "smart-bridge/records/base64_text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outcome.hpp"

namespace zyl::internet {
namespace {

using test::outcome;

TEST(Base64Text, RefusedTexts) {
  const std::string refused[] = {
      "",
      "QQ",                        // not a multiple of 4
      "QR==",                      // padding bits set: not canonical
      "QUI=QUI=",                  // padding inside
      "QUJD\n",
      "QU J",
      "QUJ-",                      // URL-safe alphabet
      "Q===",
      "\xC3\xA9" "AB",             // not ASCII
      std::string(4'100, 'A'),     // longer than 4,096 characters
      std::string(4'097, 'A'),
  };
  for (const auto& text : refused) EXPECT_EQ(outcome([&] { unbase64(text); }), "plain") << text;
  EXPECT_EQ(outcome([&] { unbase64(std::string(4'096, 'A')); }), "ok");
}

TEST(Base64Text, EveryLengthRoundTrips) {
  Bytes bytes;
  for (std::size_t length = 1; length <= 3'072; ++length) {
    bytes.push_back(static_cast<std::uint8_t>(length * 131 + 7));
    const std::string text = base64(bytes);
    ASSERT_EQ(unbase64(text), bytes) << length;
  }
  EXPECT_EQ(base64(Bytes{'M', 'a'}), "TWE=");
}

TEST(Base64Text, EncodesAtMost8192Bytes) {
  EXPECT_EQ(outcome([] { base64(Bytes(8'192, 0xAB)); }), "ok");
  EXPECT_EQ(outcome([] { base64(Bytes(8'193, 0xAB)); }), "plain");
  EXPECT_EQ(base64(Bytes{}), "");
}

}  // namespace
}  // namespace zyl::internet
