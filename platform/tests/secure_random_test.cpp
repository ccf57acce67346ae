/*
 * Checks the form and uniqueness of random identifiers, and that a forced failure shows up as a
 * nonzero result or an exception for just as long as the guard lives.
 */
#include "platform/secure_random.hpp"

#include <array>
#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace zyl::platform {
namespace {

TEST(SecureRandom, UuidsHaveTheVersion4FormInLowerCase) {
  // The third group starts with the version, 4; the fourth starts with the variant bits 10, which
  // leaves 8, 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const auto value = uuidV4Lower();
    EXPECT_TRUE(std::regex_match(value, uuid)) << value;
    seen.insert(value);
    const auto hex = randomHex32();
    EXPECT_TRUE(std::regex_match(hex, std::regex("[0-9a-f]{32}"))) << hex;
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(SecureRandom, ForcedFailureIsReportedNotHidden) {
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(fillRandom(buffer), 0);
  {
    ScopedRandomFailure failing;
    EXPECT_NE(fillRandom(buffer), 0);
    EXPECT_THROW(uuidV4Lower(), std::runtime_error);
  }
  EXPECT_EQ(fillRandom(buffer), 0);
}

}  // namespace
}  // namespace zyl::platform
