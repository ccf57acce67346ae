#pragma once
// The settings components' rules as pure functions: the section header's
// text, which notes are shown, where the page's column lies and how a
// slider's value maps to its steps. Safe on any thread.
#include <optional>
#include <string>
#include <string_view>

#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

// The section header: the title upper-cased by the locale-independent full
// mapping ("straße" → "STRASSE").
std::string sectionHeaderText(std::string_view title);

// A row label leaves out an empty note; toggles, pickers and sliders show
// any note that is present, the empty one included.
bool rowLabelShowsNote(const std::optional<std::string>& note);
bool controlShowsNote(const std::optional<std::string>& note);

struct ZYLPageColumn {
  double sidePadding = 16;
  double left = 0;   // from the page's leading edge
  double width = 0;  // the side padding included
};

inline constexpr double kPageMaximumColumnWidth = 840;
inline constexpr double kPageVerticalPadding = 18;

// 24 points of side padding when the page is wider than tall, 16 otherwise
// (square included); the column at most 840 wide, padding included, centred.
ZYLPageColumn pageColumn(double width, double height);

// A slider over `range` in steps of `step`: the number of steps (at least
// 0; a step that is not positive, or a range that is empty or reversed,
// gives 0), the step a value is shown at (clamped into the range, so a
// value outside it is drawn at the nearest end), and the value of a step.
int sliderStepCount(const settings::SliderRange& range, double step);
int sliderPosition(double value, const settings::SliderRange& range, double step);
double sliderValue(int position, const settings::SliderRange& range, double step);

}  // namespace zyl::ui
