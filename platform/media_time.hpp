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
  // Whole microseconds, rounded half away from zero; 0 when invalid.
  constexpr std::int64_t roundedMicroseconds() const {
    if (!isValid()) return 0;
    const auto scaled = static_cast<__int128>(value) * 1'000'000;
    const auto half = static_cast<__int128>(timescale / 2);
    return static_cast<std::int64_t>((scaled >= 0 ? scaled + half : scaled - half) / timescale);
  }

  friend constexpr bool operator==(const MediaTime&, const MediaTime&) = default;
};

}  // namespace zyl::platform
