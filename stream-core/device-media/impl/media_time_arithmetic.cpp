/*
 * Brings both times to a common denominator and calculates in 128-bit integers, so rounding
 * happens only at the final conversion.
 */
#include "stream-core/device-media/impl/media_time_arithmetic.hpp"

#include <limits>

namespace zyl::core {

double secondsBetween(platform::MediaTime later, platform::MediaTime earlier) {
  if (!later.isValid() || !earlier.isValid()) return std::numeric_limits<double>::quiet_NaN();
  // Cross-multiplied fractions: 3/2 minus 1/3 gives 7 over 6, so whole is 1, rest is 1 and the
  // result is about 1.1667.
  const __int128 numerator = static_cast<__int128>(later.value) * earlier.timescale -
                             static_cast<__int128>(earlier.value) * later.timescale;
  const __int128 denominator = static_cast<__int128>(later.timescale) * earlier.timescale;
  // Whole seconds first, so a large difference keeps its fraction.
  const __int128 whole = numerator / denominator;
  const __int128 rest = numerator % denominator;
  return static_cast<double>(whole) + static_cast<double>(rest) / static_cast<double>(denominator);
}

std::uint64_t microsecondsAfter(platform::MediaTime start, std::int64_t frames, std::int32_t rate) {
  if (!start.isValid() || rate <= 0) return 0;
  // (start.value / start.timescale + frames / rate) × 10^6, all in 128 bits:
  // below 2^63 · 2^31 · 2^20 in magnitude.
  const __int128 numerator = (static_cast<__int128>(start.value) * rate + static_cast<__int128>(frames) * start.timescale) *
                             1'000'000;
  const __int128 denominator = static_cast<__int128>(start.timescale) * rate;
  if (numerator <= 0) return 0;
  // Adding half the denominator rounds to nearest. For a start of 1/3 and 1024 frames at 48000 the
  // exact value is 354666.67, which becomes 354667. Values too large for 64 bits stop at the
  // maximum instead of wrapping.
  const __int128 micros = (numerator + denominator / 2) / denominator;
  constexpr auto kMost = static_cast<__int128>(std::numeric_limits<std::uint64_t>::max());
  return micros > kMost ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(micros);
}

}  // namespace zyl::core
