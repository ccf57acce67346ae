#pragma once
// A media time: a count of units of 1/timescale seconds. A timescale of 0
// marks an invalid (absent) time, as for a decode time nobody knows.
#include <cstdint>

namespace zyl::platform {

struct MediaTime {
  std::int64_t value = 0;
  std::int32_t timescale = 0;

  static constexpr MediaTime invalid() { return {}; }
  static constexpr MediaTime microseconds(std::int64_t count) { return {count, 1'000'000}; }

  constexpr bool isValid() const { return timescale > 0; }
  constexpr double seconds() const { return isValid() ? static_cast<double>(value) / timescale : 0.0; }

  friend constexpr bool operator==(const MediaTime&, const MediaTime&) = default;
};

}  // namespace zyl::platform
