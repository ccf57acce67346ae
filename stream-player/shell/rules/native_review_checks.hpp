#pragma once
// The native review's bookkeeping without a toolkit: the texts of window
// rectangles and sizes, the geometry record of one measurement, the checks
// map with its two kinds, the layout rules the checks apply, which process
// arguments start and end a run, and the two forms of "native-review.json".
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::player {

struct ReviewSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const ReviewSize&, const ReviewSize&) = default;
};
struct ReviewRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  ReviewSize size() const { return {width, height}; }
  friend bool operator==(const ReviewRect&, const ReviewRect&) = default;
};

inline constexpr ReviewSize kReviewMainSize{1152, 648};
inline constexpr ReviewSize kReviewSettingsSize{1040, 720};
inline constexpr ReviewSize kReviewMinimumSettingsSize{760, 628};
// How much shorter than the window's content the host's views are: the
// main window's header and footer, the settings window's footer.
inline constexpr double kReviewMainHeaderAllowance = 140;
inline constexpr double kReviewSettingsHeaderAllowance = 72;

// A number in its shortest form that reads back the same ("1152", "647.5").
std::string reviewNumber(double value);
// "{{x, y}, {width, height}}" and "{width, height}".
std::string rectText(const ReviewRect& rect);
std::string sizeText(const ReviewSize& size);

// One measurement of the main window; no screen measures as the zero rectangle.
struct ReviewWindowGeometry {
  ReviewRect frame;
  ReviewRect content;
  ReviewSize minimum;
  ReviewSize maximum;
  std::optional<ReviewRect> screen;
};
using ReviewGeometryRecord = std::map<std::string, std::string>;
ReviewGeometryRecord geometryRecord(const ReviewWindowGeometry& geometry);
// "<appearance>-<role>-<phase>", the role as listed ("light-Host-present").
std::string geometryKey(std::string_view appearance, std::string_view role, std::string_view phase);

class ReviewChecks {
 public:
  // Once false it stays false, and later evaluations are not made.
  void accumulate(const std::string& name, const std::function<bool()>& evaluate);
  // The value of the last evaluation.
  void set(const std::string& name, bool value) { values_[name] = value; }
  const std::map<std::string, bool>& values() const { return values_; }
  // No check is false.
  bool passed() const;

 private:
  std::map<std::string, bool> values_;
};

// Width within the tolerance (strictly less than 1 apart) and height the
// allowance shorter than the content, within the same tolerance.
bool fillsViewport(ReviewSize view, ReviewSize content, double allowance);
// Exact, with no tolerance: half a point off fails.
bool exactSize(ReviewSize measured, ReviewSize expected);
// The main window at its one size: content minimum and maximum both the
// default, the window not resizable, its zoom (maximise) turned off.
struct ReviewMainShape {
  ReviewSize minimum;
  ReviewSize maximum;
  bool resizable = false;
  bool zoomEnabled = false;
};
bool minimumMainHolds(const ReviewMainShape& shape);
// The review build's identifier, or one under it after a dot.
bool reviewBundleHolds(std::string_view identifier);

// The argument right after the first "--native-review-checks"; none when
// the switch is missing or last.
std::optional<std::string> nativeReviewDirectory(const std::vector<std::string>& arguments);
// One argument is exactly "--native-review-exit".
bool nativeReviewExit(const std::vector<std::string>& arguments);

struct ReviewReport {
  std::string binarySHA256;
  std::int32_t processID = 0;
  std::map<std::string, bool> checks;
  std::map<std::string, ReviewGeometryRecord> geometry;
  std::string bundle;
};
// Pretty-printed with every object's keys sorted; "passed" from the checks,
// "runtimeAcceptance" always false.
std::string successReport(const ReviewReport& report);
// Exactly "passed" (false) and "error", in that order.
std::string failureReport(const std::string& error);

}  // namespace zyl::player
