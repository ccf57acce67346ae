/*
 * Checks the tab-separated key and value text in both directions, and the number and version
 * readers used with it. Accepted input is compared with the parsed value, and refused input with
 * the exact failure word, so a change in which rule fires first shows up as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "update-helper/key_value_text.hpp"
#include "update-helper/numbers.hpp"
#include "update-helper/tests/support/failure_word.hpp"

namespace zyl::updates {
namespace {

using test::failureOf;

TEST(KeyValueText, ReadsLinesWhateverTheirEnding) {
  const Fields expected{{"a", "1"}, {"b", ""}, {"c", "x y"}};
  // Four spellings of the same three pairs: LF, CRLF, blank lines with no final newline, and
  // another line order ending in a lone CR. The empty value of "b" is kept, not dropped.
  for (const std::string text : {"a\t1\nb\t\nc\tx y\n", "a\t1\r\nb\t\r\nc\tx y\r\n", "\n\na\t1\n\r\nb\t\n\nc\tx y",
                                 "c\tx y\na\t1\nb\t\r"}) {
    EXPECT_EQ(fields(text), expected) << text;
  }
  EXPECT_TRUE(fields("").empty());
  // Only the CR right before the LF (or at the very end) is dropped.
  EXPECT_EQ(fields("k\tv\xC3\xA9\x80\n"), (Fields{{"k", "v\xC3\xA9\x80"}}));
}

TEST(KeyValueText, RefusesMalformedText) {
  // A second tab, a CR inside a value and control bytes are format errors. A repeated key has a
  // word of its own, and counts even when the value is the same and a blank line lies between.
  const struct {
    std::string text;
    const char* word;
  } cases[] = {
      {"no tab here\n", "metadata_format"},
      {"\tvalue\n", "metadata_format"},
      {"url\thttps://a\tb\n", "metadata_format"},
      {"key\tvalue\rinside\n", "metadata_format"},
      {"key\tbell\x07\n", "metadata_format"},
      {"key\tdelete\x7F\n", "metadata_format"},
      {"key\tone\nkey\ttwo\n", "metadata_duplicate"},
      {"key\tone\r\n\r\nkey\tone\n", "metadata_duplicate"},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf([&] { fields(c.text); }), c.word) << c.text;
}

TEST(KeyValueText, HoldsAtMost16384Bytes) {
  const std::string prefix = "k\t";
  // The limit covers the whole text, so the key and tab take two bytes and the value gets the
  // rest. One more byte is too much.
  const std::string largest = prefix + std::string(kKeyValueLimit - prefix.size(), 'v');
  EXPECT_EQ(fields(largest).at("k").size(), kKeyValueLimit - prefix.size());
  EXPECT_EQ(failureOf([&] { fields(largest + "v"); }), "metadata_size");
}

TEST(KeyValueText, EncodesInByteOrderOfTheKeys) {
  EXPECT_EQ(encode({{"status", "checking"}}), "status\tchecking\n");
  EXPECT_EQ(encode({{"status", "error"}, {"error", "network"}}), "error\tnetwork\nstatus\terror\n");
  // Keys are ordered as unsigned bytes: "B" is 0x42, "b" is 0x62 and the last key starts with
  // 0xC3. Signed characters would put that key first.
  EXPECT_EQ(encode({{"b", "1"}, {"\xC3\xA9", "2"}, {"B", "3"}}), "B\t3\nb\t1\n\xC3\xA9\t2\n");
  const Fields map{{"version", "1.2.3"}, {"status", "available"}};
  EXPECT_EQ(fields(encode(map)), map);
}

TEST(Numbers, ReadsPlainDecimalNumbers) {
  EXPECT_EQ(number("0"), 0u);
  EXPECT_EQ(number("007"), 7u);
  // This is the largest 64-bit value; the next number up must be refused and not wrap round to 0.
  EXPECT_EQ(number("18446744073709551615"), 18446744073709551615u);
  for (const char* text : {"", "18446744073709551616", "99999999999999999999", "-1", "+1", " 1", "1 ", "1e3", "0x10"})
    EXPECT_EQ(failureOf([&] { number(text); }), "metadata_number") << text;
}

TEST(Numbers, ReadsVersionsPartByPart) {
  EXPECT_EQ(version("1.2.3"), (Version{1, 2, 3}));
  EXPECT_EQ(version("01.02.03"), (Version{1, 2, 3}));
  EXPECT_EQ(version("1000000.0.1000000"), (Version{1000000, 0, 1000000}));
  // An empty or unreadable part gives "metadata_number", so "1.2." fails on its empty third part.
  // Readable numbers give "metadata_version" when there are not exactly three or when one is above
  // 1000000.
  const struct {
    const char* text;
    const char* word;
  } cases[] = {
      {"1..2", "metadata_number"},     {"1.2.", "metadata_number"},     {".1.2", "metadata_number"},
      {"1.2.3 ", "metadata_number"},   {"1.2.x", "metadata_number"},    {"", "metadata_number"},
      {"1.2", "metadata_version"},     {"1", "metadata_version"},       {"1.2.3.4", "metadata_version"},
      {"1.2.1000001", "metadata_version"}, {"1000001.0.0", "metadata_version"},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf([&] { version(c.text); }), c.word) << c.text;
}

TEST(Numbers, ComparesVersionsMajorFirst) {
  EXPECT_LT(version("1.9.9"), version("2.0.0"));
  // Parts compare as numbers, 2 below 10; compared as text, "1.10.0" would come first.
  EXPECT_LT(version("1.2.9"), version("1.10.0"));
  EXPECT_LT(version("1.2.3"), version("1.2.4"));
  EXPECT_EQ(version("1.2.3"), version("001.2.3"));
}

}  // namespace
}  // namespace zyl::updates
