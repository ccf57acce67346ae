/*
 * Checks encoding and decoding in both directions, then that the decoder refuses input that is not
 * in exact canonical form.
 */
#include "platform/base64.hpp"

#include <gtest/gtest.h>

namespace zyl::platform {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain), encoded);
    const auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
  }
  // The first three bytes encode to both special characters, + and /; the single byte left over
  // needs two padding signs.
  const std::vector<std::uint8_t> binary = {0xFB, 0xFF, 0x00, 0xFE};
  EXPECT_EQ(base64Encode(binary), "+/8A/g==");
  EXPECT_EQ(base64Decode("+/8A/g=="), binary);
}

TEST(Base64, RejectsAnythingNotStrict) {
  // Zh== and Zm9= have correct length and padding, but their last digit carries non-zero bits that
  // no byte uses.
  const char* bad[] = {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm 9v", "Zm9v====", "Z===", "Zg==Zg==",
                       "-_8A", "Zh==", "Zm9=", "Zm=v", "====", "Zm9vYg=a"};
  for (const char* text : bad) EXPECT_FALSE(base64Decode(text)) << text;
}

}  // namespace
}  // namespace zyl::platform
