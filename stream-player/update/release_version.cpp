/*
 * Splits versions at the dots into numbers and compares the two lists.
 */
#include "stream-player/update/release_version.hpp"

#include <cstdint>
#include <vector>

#include "stream-player/update/decimal.hpp"

namespace zyl::player {
namespace {

std::vector<std::uint64_t> numericParts(std::string_view version) {
  std::vector<std::uint64_t> parts;
  while (!version.empty()) {
    const std::size_t dot = version.find('.');
    // A piece that is no number is skipped: "1.4.x" gives 1 and 4, which is too short to compare.
    if (const auto value = decimalValue(version.substr(0, dot))) parts.push_back(*value);
    version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
  }
  return parts;
}

}  // namespace

bool isNewerRelease(std::string_view installed, std::string_view candidate) {
  const auto current = numericParts(installed);
  const auto offered = numericParts(candidate);
  // Vectors compare by number, left to right, so 1.10.0 is newer than 1.9.3.
  return current.size() == 3 && offered.size() == 3 && current < offered;
}

}  // namespace zyl::player
