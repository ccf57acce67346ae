/*
 * Checks formatText against a table of formats, arguments and expected output, then its size
 * limits and its independence from the C locale. Plain and English output share one expected
 * column; Indonesian has its own because of the decimal comma.
 */
#include "stream-host/catalog/text_format.hpp"

#include <clocale>
#include <limits>

#include <gtest/gtest.h>

namespace zyl::host {
namespace {

using Arguments = std::vector<FormatArgument>;

TEST(TextFormat, ConversionsFlagsAndTypes) {
  struct Case {
    const char* format;
    Arguments arguments;
    const char* plain;
    const char* indonesian;
  };
  // Exact halves round to the even digit: 2.5 gives 2, 0.125 gives 0.12 and -1.25 gives -1.2.
  // Width counts code points, so the two-byte é in %4@ gets three spaces. In the %x row the 7 is
  // left for %d, because %x takes no argument.
  const Case cases[] = {
      {"%02d:%02d", {std::int64_t{5}, std::int64_t{42}}, "05:42", "05:42"},
      {"%02d", {std::int64_t{-5}}, "-5", "-5"},
      {"%.1f / %.0f / %.2f", {59.94, 2.5, 0.125}, "59.9 / 2 / 0.12", "59,9 / 2 / 0,12"},
      {"%f", {1.0}, "1.000000", "1,000000"},
      {"loss %.2f%%", {0.25}, "loss 0.25%", "loss 0,25%"},
      {"%d", {std::int64_t{1234567}}, "1234567", "1234567"},
      {"[%5d|%-5d|%05d|%+d|% d]", {std::int64_t{42}, std::int64_t{42}, std::int64_t{-42}, std::int64_t{7},
                                   std::int64_t{7}},
       "[   42|42   |-0042|+7| 7]", "[   42|42   |-0042|+7| 7]"},
      {"[%.3d|%.0d]", {std::int64_t{7}, std::int64_t{0}}, "[007|]", "[007|]"},
      {"[%6.1f|%-6.1f|%+.1f]", {-1.25, 2.0, 0.0}, "[  -1.2|2.0   |+0.0]", "[  -1,2|2,0   |+0,0]"},
      {"[%4@|%-4@]", {std::string("é"), std::string("ab")}, "[   é|ab  ]", "[   é|ab  ]"},
      {"%u", {std::int64_t{-1}}, "18446744073709551615", "18446744073709551615"},
      {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808", "-9223372036854775808"},
      // A missing argument prints nothing.
      {"a%@b%dc", {std::string("x")}, "axbc", "axbc"},
      {"%%%@", {}, "%", "%"},
      // Another type is converted.
      {"%d|%d|%d|%d", {std::string("42 TV"), 3.9, -3.9, std::string("none")}, "42|3|-3|0", "42|3|-3|0"},
      {"%.1f|%.1f", {std::int64_t{2}, std::string("1.5x")}, "2.0|1.5", "2,0|1,5"},
      {"%@|%@", {std::int64_t{60}, 1.5}, "60|1.5", "60|1,5"},
      {"%d", {1e300}, "9223372036854775807", "9223372036854775807"},
      {"%.1f", {std::numeric_limits<double>::infinity()}, "inf", "inf"},
      // Anything that is no conversion is copied, and takes no argument.
      {"%x %d %", {std::int64_t{7}}, "%x 7 %", "%x 7 %"},
      {"{percent}%", {std::int64_t{7}}, "{percent}%", "{percent}%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatText(c.format, c.arguments, NumberLocale::plain), c.plain) << c.format;
    EXPECT_EQ(formatText(c.format, c.arguments, NumberLocale::english), c.plain) << c.format;
    EXPECT_EQ(formatText(c.format, c.arguments, NumberLocale::indonesian), c.indonesian) << c.format;
  }
}

TEST(TextFormat, HugeWidthsAndPrecisionsStayBounded) {
  const auto text = formatPlain("%999999999999d|%.999999f", {std::int64_t{1}, 1.0});
  // The width is cut to 1024, which gives 1023 spaces and the digit 1; then come the bar, the two
  // characters "1." and 64 decimals, 1091 in total.
  EXPECT_EQ(text.size(), 1024u + 1u + 2u + 64u);
}

TEST(TextFormat, DecimalMarkIgnoresTheProcessLocale) {
  const char* comma = nullptr;
  for (const char* name : {"id_ID.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
    // setlocale returns null for a locale that is not installed, so localeconv is consulted just
    // for one that took effect.
    if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
      comma = name;
      break;
    }
  }
  if (!comma) {
    // A locale without a decimal comma may still be in force after the loop, so it is reset before
    // skipping.
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  const auto english = formatText("%.1f %@", Arguments{1.5, 2.5}, NumberLocale::english);
  // Reset ahead of the check, so that the comma locale does not leak into later tests.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(english, "1.5 2.5") << comma;
}

}  // namespace
}  // namespace zyl::host
