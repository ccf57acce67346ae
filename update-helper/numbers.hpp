#pragma once
// The feed's two number forms: a plain decimal number and a version of
// three of them joined by dots.
#include <compare>
#include <cstdint>
#include <string_view>

namespace zyl::updates {

// One or more ASCII digits (leading zeros allowed) whose value fits in 64
// bits unsigned; anything else fails with "metadata_number".
std::uint64_t number(std::string_view text);

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;

  // Major first, then minor, then patch; "newer" is strictly greater.
  friend auto operator<=>(const Version&, const Version&) = default;
};

inline constexpr std::uint64_t kVersionPartMaximum = 1'000'000;

// Each part goes through `number` first ("metadata_number"), then the
// structure is judged: exactly three parts, each at most 1000000, else
// "metadata_version".
Version version(std::string_view text);

}  // namespace zyl::updates
