#pragma once
// The widths of the dashboards' two columns: side by side on a wide screen
// (5/9 and 4/9 of what the gap leaves), or one above the other at most 600
// wide. Widths are points; pure functions.
namespace zyl::ui {

struct ZYLDashboardColumns {
  double left = 0;
  double right = 0;
  friend bool operator==(const ZYLDashboardColumns&, const ZYLDashboardColumns&) = default;
};

struct ZYLAdaptiveDashboardMeasures {
  double sideBySideSpacing = 32;
  double sidePadding = 24;
  double topBottomPadding = 10;
  double stackedSpacing = 16;
  double stackedPadding = 16;
  double stackedMaximumWidth = 600;
  double rightMinimumHeight = 260;
};

// From the width offered to the dashboard: the columns' reported width is
// `offered` less the 24-point side paddings, W is that less the 32-point
// gap (never below 0); left W × 1.25 / 2.25, right W / 2.25.
ZYLDashboardColumns sideBySideColumns(double offered);
// The stacked column's width in a scroll view `offered` wide: at most 600,
// else the width less 16 on each side (never below 0).
double stackedWidth(double offered);

}  // namespace zyl::ui
