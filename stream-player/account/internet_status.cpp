#include "stream-player/account/internet_status.hpp"

#include <algorithm>
#include <cstdint>

namespace zyl::player {

InternetStatus engineStatus(const platform::Json* value) {
  if (value == nullptr || !value->is_number_integer()) return InternetStatus::unavailable;
  // Parsed non-negative numbers are unsigned and may lie past the signed range.
  const std::int64_t code = value->is_number_unsigned()
                                ? static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), 4))
                                : std::clamp<std::int64_t>(value->get<std::int64_t>(), 0, 4);
  return static_cast<InternetStatus>(code);
}

}  // namespace zyl::player
