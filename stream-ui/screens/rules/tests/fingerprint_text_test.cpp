#include "stream-ui/screens/rules/fingerprint_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zyl::ui {
namespace {

TEST(FormattedFingerprint, UpperCaseGroupsOfFourFromTheStart) {
  const std::string sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  const struct {
    std::string fingerprint;
    std::string shown;
  } cases[] = {
      {"abcdefghi", "ABCD EFGH I"},
      {"", ""},
      {"ab", "AB"},
      {"abcd", "ABCD"},
      {"abcde", "ABCD E"},
      {"ABCDefgh", "ABCD EFGH"},
      {sha256, "9F86 D081 884C 7D65 9A2F EAA0 C55A D015 A3BF 4F1B 2B0B 822C D15D 6C15 B0F0 0A08"},
      {"\u00e9a\u00dfb", "\u00c9ASS B"},  // full case mapping, counted after it
      {"e\u0301bcde", "E\u0301BCD E"},    // an accent stays with its letter
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(formattedFingerprint(entry.fingerprint), entry.shown) << entry.fingerprint;
  }
  EXPECT_EQ(formattedFingerprint(sha256).size(), 79u);
}

}  // namespace
}  // namespace zyl::ui
