/*
 * Converts a double to an integer only when nothing is lost.
 */
#include "stream-ui/presentation/raw_value_coding.hpp"

#include <cmath>

namespace zyl::ui {

std::optional<std::int64_t> exactWholeNumber(double value) {
  // The range test is negated so that NaN, which fails every comparison, is refused. It must
  // precede the cast, which is undefined for values out of range.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0) || std::trunc(value) != value) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace zyl::ui
