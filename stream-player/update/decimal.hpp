#pragma once
// The decimal numbers of the update files: one or more ASCII digits whose
// value fits in 64 unsigned bits. No sign, blank or separator.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zyl::player {

inline std::optional<std::uint64_t> decimalValue(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace zyl::player
