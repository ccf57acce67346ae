#pragma once
// A JSON integer read as unsigned whether the document was parsed (which
// gives non-negative integers the unsigned type) or built in code (where
// they may be signed).
#include <cstdint>
#include <optional>

#include "platform/json.hpp"

namespace zyl::video::detail {

inline std::optional<std::uint64_t> unsigned_integer(const platform::Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

inline std::optional<std::uint32_t> unsigned_32(const platform::Json& value) {
  const auto number = unsigned_integer(value);
  if (!number || *number > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

}  // namespace zyl::video::detail
