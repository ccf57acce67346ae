#include "platform/text.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace zyl::platform {
namespace {

TEST(Text, Trimming) {
  EXPECT_EQ(trimWhitespace("\u3000AB\n"), "AB");
  EXPECT_EQ(trimWhitespace(" \t\r\n a b \u00A0\u2029"), "a b");
  EXPECT_EQ(trimWhitespace("   "), "");
  EXPECT_EQ(trimWhitespace("\u200Bx"), "\u200Bx");  // zero-width space is no white space
}

TEST(Text, FullCaseMapping) {
  EXPECT_EQ(toUpper("ß"), "SS");
  EXPECT_EQ(toUpper("abc7q"), "ABC7Q");
  EXPECT_EQ(toLower("ÀÉ"), "àé");
  EXPECT_EQ(toLower("I"), "i");  // not the Turkish dotless i
}

TEST(Text, GraphemeClusters) {
  const std::string combined = "e\u0301";  // e + combining acute
  EXPECT_EQ(graphemeCount(combined + "a" + combined), 3u);
  EXPECT_EQ(graphemePrefix(combined + "a" + combined, 1), combined);
  EXPECT_EQ(graphemePrefix(combined + "a" + combined, 2), combined + "a");
  EXPECT_EQ(graphemePrefix("ab", 5), "ab");
  EXPECT_EQ(graphemeCount("\U0001F1EE\U0001F1E9"), 1u);  // a flag: two code points, one character
  EXPECT_EQ(graphemeCount(""), 0u);
}

TEST(Text, ControlAndFormatCharacters) {
  const std::pair<std::string, bool> cases[] = {
      {"plain text", false}, {"tab\there", true}, {"zero\u200Bwidth", true},
      {"\u007F", true},      {"\u00AD", true},    {"emoji \U0001F600", false},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(hasControlCharacters(value), expected) << value;
}

TEST(Text, WellFormedUTF8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"Gr\u00FC\u00DFe \u2713 \U0001F600", true},
      {"\xC3", false},                  // cut short
      {"\x80", false},                  // stray continuation byte
      {"\xC0\xAF", false},              // overlong "/"
      {"\xE0\x80\xAF", false},          // overlong three-byte form
      {"\xED\xA0\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF itself
      {"\xEF\xBF\xBD", true},           // U+FFFD is a character like any other
      {std::string("a\0b", 3), true},   // NUL is a character
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(isUTF8(value), expected) << testing::PrintToString(value);
}

TEST(Text, CaseInsensitiveOrder) {
  std::vector<std::string> names = {"gamma", "beta", "Alpha"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return compareCaseInsensitive(a, b) < 0; });
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(compareCaseInsensitive("ABC", "abc"), 0);
}

}  // namespace
}  // namespace zyl::platform
