/*
 * Splits an offered width into column widths that are never negative.
 */
#include "stream-ui/dashboards/rules/dashboard_columns.hpp"

#include <algorithm>

namespace zyl::ui {

ZYLDashboardColumns sideBySideColumns(double offered) {
  constexpr ZYLAdaptiveDashboardMeasures measures{};
  const double reported = offered - 2 * measures.sidePadding;
  const double shared = std::max(0.0, reported - measures.sideBySideSpacing);
  // Offered 980 leaves 932, then 900 after the gap: 500 left, 400 right.
  return {shared * 1.25 / 2.25, shared / 2.25};
}

double stackedWidth(double offered) {
  constexpr ZYLAdaptiveDashboardMeasures measures{};
  // 700 gives 600; 20 gives 0.
  return std::clamp(offered - 2 * measures.stackedPadding, 0.0, measures.stackedMaximumWidth);
}

}  // namespace zyl::ui
