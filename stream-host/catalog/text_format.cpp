/*
 * Builds output text from a printf-style format in one pass from left to right. formatText copies
 * plain characters and lets readConversion parse what starts at a percent sign; convert then
 * brings the next argument to the type the conversion wants and sees to sign and padding, for
 * numbers through number. Digits come from std::to_chars, which ignores the C locale, and the
 * decimal mark is swapped in afterwards. No state outlives a call.
 */
#include "stream-host/catalog/text_format.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "stream-host/catalog/text_rules.hpp"

namespace zyl::host {
namespace {

// Reads the number at the start of the text and ignores the rest: "42 TV" gives 42.
// std::from_chars accepts no plus sign, so one is skipped first, and it skips no spaces, so " 42"
// gives 0.
template <typename Number>
Number parseLeadingNumber(const std::string& text) {
  Number value{};
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, value);
  // An error means that no number was found or that it is out of range; both give zero.
  return result.ec == std::errc() ? value : Number{};
}

std::int64_t asInteger(const FormatArgument& argument) {
  if (const auto* integer = std::get_if<std::int64_t>(&argument)) return *integer;
  if (const auto* real = std::get_if<double>(&argument)) {
    // Casting NaN or an out-of-range real to an integer is undefined, so these cases are settled
    // before the cast.
    if (std::isnan(*real)) return 0;
    if (*real <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) {
      return std::numeric_limits<std::int64_t>::min();
    }
    // The largest int64 has no exact double and rounds up to 2^63, so >= is needed: 2^63 itself
    // would not fit.
    if (*real >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
      return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(*real);
  }
  return parseLeadingNumber<std::int64_t>(std::get<std::string>(argument));
}

double asReal(const FormatArgument& argument) {
  if (const auto* real = std::get_if<double>(&argument)) return *real;
  if (const auto* integer = std::get_if<std::int64_t>(&argument)) return static_cast<double>(*integer);
  return parseLeadingNumber<double>(std::get<std::string>(argument));
}

char decimalMark(NumberLocale locale) { return locale == NumberLocale::indonesian ? ',' : '.'; }

std::string withDecimalMark(std::string digits, NumberLocale locale) {
  for (char& c : digits) {
    if (c == '.') c = decimalMark(locale);
  }
  return digits;
}

// Text passes through untouched, dots included; just numbers get the locale's mark. Without a
// precision, to_chars writes the shortest form that reads back as the same value, so 1.5 stays
// 1.5, well within 64 bytes.
std::string asText(const FormatArgument& argument, NumberLocale locale) {
  if (const auto* text = std::get_if<std::string>(&argument)) return *text;
  char buffer[64];
  const auto result = std::holds_alternative<std::int64_t>(argument)
                          ? std::to_chars(buffer, buffer + sizeof buffer, std::get<std::int64_t>(argument))
                          : std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(argument));
  return withDecimalMark(std::string(buffer, result.ptr), locale);
}

std::size_t codePoints(std::string_view text) {
  std::size_t count = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted: é is C3 A9 and counts as one.
  // Nothing is validated here, unlike in codePointCount.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Sign and digits of a number, then padded to the conversion's width.
std::string number(const PrintfConversion& conversion, bool negative, std::string digits, bool finite = true) {
  std::string sign;
  // A minus outranks the + flag, which outranks the space flag; %u takes neither flag.
  if (negative) sign = "-";
  else if (conversion.type != 'u' && conversion.forceSign) sign = "+";
  else if (conversion.type != 'u' && conversion.spaceSign) sign = " ";
  const std::size_t width = conversion.width.value_or(0);
  const std::size_t length = sign.size() + digits.size();
  if (length >= width) return sign + digits;
  const std::size_t fill = width - length;
  // Left alignment outranks zero padding, since zeros after the digits would change the value.
  if (conversion.leftAlign) return sign + digits + std::string(fill, ' ');
  // printf drops zero padding for integers with a precision, and never pads
  // infinities or NaN with zeros.
  const bool zeros = conversion.zeroPad && finite && !(conversion.type != 'f' && conversion.precision);
  // Zeros go between sign and digits: -42 under %05d has length 3 and fill 2, giving -0042.
  if (zeros) return sign + std::string(fill, '0') + digits;
  return std::string(fill, ' ') + sign + digits;
}

std::string integerDigits(std::uint64_t magnitude, const PrintfConversion& conversion) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  std::string digits(buffer, result.ptr);
  // For integers the precision is a minimum digit count: 7 under %.3d becomes 007, and zero under
  // %.0d becomes an empty string.
  if (conversion.precision) {
    const auto minimum = static_cast<std::size_t>(*conversion.precision);
    if (*conversion.precision == 0 && magnitude == 0) digits.clear();
    else if (digits.size() < minimum) digits.insert(0, minimum - digits.size(), '0');
  }
  return digits;
}

std::string convert(const PrintfConversion& conversion, const FormatArgument& argument, NumberLocale locale) {
  // '%' does not arrive here, as formatText handles it, so the default branch is 'f'.
  switch (conversion.type) {
    case '@': {
      // Text uses the width and left alignment; the other flags and the precision have no effect
      // on it.
      std::string text = asText(argument, locale);
      const std::size_t width = conversion.width.value_or(0);
      const std::size_t length = codePoints(text);
      if (length >= width) return text;
      const std::string fill(width - length, ' ');
      return conversion.leftAlign ? text + fill : fill + text;
    }
    case 'd':
    case 'i': {
      const std::int64_t value = asInteger(argument);
      // Negating the smallest int64 would overflow; subtracting in unsigned arithmetic gives its
      // magnitude, 2^63.
      const std::uint64_t magnitude =
          value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
      return number(conversion, value < 0, integerDigits(magnitude, conversion));
    }
    case 'u': {
      // A negative value wraps, as it does in C.
      const auto value = static_cast<std::uint64_t>(asInteger(argument));
      return number(conversion, false, integerDigits(value, conversion));
    }
    default: {
      const double value = asReal(argument);
      if (!std::isfinite(value)) {
        return number(conversion, std::signbit(value), std::isnan(value) ? "nan" : "inf", false);
      }
      // The largest double has 309 digits before the point; with the point and 64 decimals that
      // makes 374 characters, so to_chars has room.
      char buffer[400 + kMaxConversionPrecision];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed,
                                        conversion.precision.value_or(6));
      // signbit also catches negative zero, which prints as -0.0 under %.1f.
      return number(conversion, std::signbit(value), withDecimalMark(std::string(buffer, result.ptr), locale));
    }
  }
}

}  // namespace

std::string formatText(std::string_view format, std::span<const FormatArgument> arguments, NumberLocale locale) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') {
      out.push_back(format[at]);
      continue;
    }
    const auto conversion = readConversion(format, at);
    if (!conversion) {
      // Just the percent sign is copied here; the loop goes on with the character after it.
      out.push_back('%');
      continue;
    }
    // The loop's own increment makes the last step past the conversion.
    at += conversion->length - 1;
    if (conversion->type == '%') {
      out.push_back('%');
    } else if (next < arguments.size()) {
      // next moves on when an argument is used, so %% leaves it alone. Surplus arguments are
      // ignored.
      out += convert(*conversion, arguments[next++], locale);
    }
  }
  return out;
}

}  // namespace zyl::host
