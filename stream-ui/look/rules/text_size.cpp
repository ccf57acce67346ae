/*
 * Maps text-size categories to body point sizes and back, with the enum's value as the index into
 * one ascending table, so table and enum must keep the same order and length.
 */
#include "stream-ui/look/rules/text_size.hpp"

#include <cmath>
#include <cstddef>

namespace zyl::ui {
namespace {

constexpr std::array<double, 12> kBodySizes{14, 15, 16, 17, 19, 21, 23, 28, 33, 40, 47, 53};

}  // namespace

double bodySize(ZYLTextSize size) { return kBodySizes[static_cast<std::size_t>(size)]; }

bool isAccessibilitySize(ZYLTextSize size) { return size >= ZYLTextSize::accessibility1; }

double textScale(ZYLTextSize size) { return bodySize(size) / kDefaultBodySize; }

ZYLTextSize nearestTextSize(double factor) {
  if (!std::isfinite(factor) || factor <= 0) return kDefaultTextSize;
  const double wanted = kDefaultBodySize * factor;
  std::size_t best = 0;
  for (std::size_t index = 1; index < kBodySizes.size(); ++index) {
    // Strictly less keeps the smaller size on a tie: 18 is 1 away from both 17 and 19, and 17
    // stays.
    if (std::abs(kBodySizes[index] - wanted) < std::abs(kBodySizes[best] - wanted)) best = index;
  }
  return static_cast<ZYLTextSize>(best);
}

}  // namespace zyl::ui
