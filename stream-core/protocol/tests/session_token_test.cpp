#include "stream-core/protocol/session_token.hpp"

#include <gtest/gtest.h>

#include "platform/secure_random.hpp"
#include "stream-core/protocol/application_role.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {
namespace {

// First 8 bytes of SHA-256("ABCD") as printed by `openssl dgst -sha256`.
constexpr std::uint64_t kTokenOfABCD = 0xe12e115acf4552b2;

TEST(SessionToken, AccessCodeTable) {
  struct Row {
    const char* code;
    std::uint64_t expected;
  };
  const Row rows[] = {
      {"ABCD", kTokenOfABCD},
      {"abcd", kTokenOfABCD},
      {" abcd\n", kTokenOfABCD},
      {"\t\u3000aBcD\r\n", kTokenOfABCD},  // Unicode white space trims too
      {"ABC", 0},
      {"ABCDE", 0},
      {"", 0},
      {"\u00e4\u00f6\u00fc\u00e9", 0xc47c697a3a527326},  // four two-byte characters, upper-cased first
      {"\u00c4\u00d6\u00dc\u00c9", 0xc47c697a3a527326},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ZYLSessionToken::accessCode(row.code), row.expected) << row.code;
  }
  // Counting happens after upper-casing: "ß" becomes "SS".
  EXPECT_EQ(ZYLSessionToken::accessCode("\u00dfab"), ZYLSessionToken::accessCode("SSAB"));
  EXPECT_EQ(ZYLSessionToken::accessCode("\u00dfabc"), 0U);
  // A base letter with a combining mark is one character.
  EXPECT_NE(ZYLSessionToken::accessCode("e\u0301BCD"), 0U);
}

TEST(SessionToken, RandomTokensAreNonZero63Bit) {
  std::uint64_t seen = 0;
  for (int i = 0; i < 10'000; ++i) {
    const std::uint64_t token = ZYLSessionToken::random();
    ASSERT_NE(token, 0U);
    ASSERT_EQ(token >> 63, 0U);
    seen |= token;
  }
  EXPECT_EQ(seen, ~std::uint64_t{0} >> 1);  // every lower bit turns up
}

TEST(SessionToken, FailingRandomSourceIsReported) {
  const platform::ScopedRandomFailure failure;
  try {
    ZYLSessionToken::random();
    FAIL() << "a token came from a failing source";
  } catch (const ZYLSecurityError& error) {
    EXPECT_EQ(error, ZYLSecurityError::identityGeneration());
  }
}

TEST(ApplicationRole, FamiliesOfferTheirRoles) {
  using Family = ZYLAppleDeviceFamily;
  using Role = ZYLApplicationRole;
  struct Row {
    Family family;
    bool receiver;
    bool host;
  };
  const Row rows[] = {
      {Family::phone, true, true},
      {Family::pad, true, true},
      {Family::television, true, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(supports(row.family, Role::receiver), row.receiver);
    EXPECT_EQ(supports(row.family, Role::host), row.host);
    EXPECT_EQ(supportedRoles(row.family).size(), std::size_t{row.receiver} + std::size_t{row.host});
  }
}

}  // namespace
}  // namespace zyl::core
