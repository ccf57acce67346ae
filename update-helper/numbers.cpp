/*
 * Parses decimal numbers and dotted versions strictly: a sign, a space or an empty part throws
 * instead of being skipped.
 */
#include "update-helper/numbers.hpp"

#include <limits>

#include "update-helper/failure.hpp"

namespace zyl::updates {

std::uint64_t number(std::string_view text) {
  if (text.empty()) throw Failure("metadata_number");
  constexpr auto kMaximum = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char character : text) {
    if (character < '0' || character > '9') throw Failure("metadata_number");
    const auto digit = static_cast<std::uint64_t>(character - '0');
    // Tested before multiplying, so nothing wraps: at 1844674407370955161 a next digit 5 still
    // fits and gives the maximum, 18446744073709551615, while a 6 fails.
    if (value > (kMaximum - digit) / 10) throw Failure("metadata_number");
    value = value * 10 + digit;
  }
  return value;
}

Version version(std::string_view text) {
  // One part: the text up to the next dot, through `number` before its
  // place in the structure is judged.
  const auto part = [&text](bool dotFollows) {
    const auto dot = text.find('.');
    const auto value = number(text.substr(0, dot));
    if ((dot != std::string_view::npos) != dotFollows || value > kVersionPartMaximum) throw Failure("metadata_version");
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    return value;
  };
  Version parsed;
  parsed.major = part(true);
  parsed.minor = part(true);
  parsed.patch = part(false);
  return parsed;
}

}  // namespace zyl::updates
