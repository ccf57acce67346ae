/*
 * Plain arithmetic and text rules for drawing a page; the slider functions share
 * sliderStepCount(), so they agree on the last step.
 */
#include "stream-ui/settings/rules/page_rules.hpp"

#include <algorithm>
#include <cmath>

#include "platform/text.hpp"

namespace zyl::ui {

std::string sectionHeaderText(std::string_view title) { return platform::toUpper(title); }

bool rowLabelShowsNote(const std::optional<std::string>& note) { return note.has_value() && !note->empty(); }

bool controlShowsNote(const std::optional<std::string>& note) { return note.has_value(); }

// For 1000 by 600 the padding is 24, the width 840 and left (1000 - 840) / 2 = 80.
ZYLPageColumn pageColumn(double width, double height) {
  ZYLPageColumn column;
  column.sidePadding = height < width ? 24 : 16;
  column.width = std::clamp(width, 0.0, kPageMaximumColumnWidth);
  column.left = std::max(0.0, (width - column.width) / 2);
  return column;
}

int sliderStepCount(const settings::SliderRange& range, double step) {
  const double span = range.upper - range.lower;
  // The negated comparisons also catch NaN. With span 0.3 and step 0.1 the quotient is
  // 2.9999999999999996, and the 1e-9 below brings it to 3 steps, not 2.
  if (!(step > 0) || !(span > 0) || !std::isfinite(span / step)) return 0;
  // A step that does not divide the range ends at the last whole step.
  return static_cast<int>(std::floor(span / step + 1e-9));
}

int sliderPosition(double value, const settings::SliderRange& range, double step) {
  const int count = sliderStepCount(range, step);
  if (count == 0 || std::isnan(value)) return 0;
  const double steps = std::round((value - range.lower) / step);
  // Clamped as a double before the cast, since casting a double outside int's range is undefined.
  return static_cast<int>(std::clamp(steps, 0.0, static_cast<double>(count)));
}

double sliderValue(int position, const settings::SliderRange& range, double step) {
  const int count = sliderStepCount(range, step);
  if (count == 0) return range.lower;
  // The min keeps rounding in the product from passing the upper end: 3 * 0.1 gives
  // 0.30000000000000004.
  return std::min(range.upper, range.lower + std::clamp(position, 0, count) * step);
}

}  // namespace zyl::ui
