#pragma once
// How a 64-bit count of a record enters a 32-bit field of a C record.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace zyl::core {

// Held to 0..4,294,967,295: negative gives 0, larger gives the maximum.
constexpr std::uint32_t clampedU32(std::int64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace zyl::core
