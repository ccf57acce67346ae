/*
 * Formats window measurements as text, keeps named pass or fail results, and writes both as a JSON
 * report. The geometry functions build on each other: reviewNumber feeds rectText and sizeText,
 * which feed geometryRecord, whose records the success report files under the caller's names. The
 * layout rules are plain predicates without state; only ReviewChecks holds any, the map of results
 * by name.
 */
#include "stream-player/shell/rules/native_review_checks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace zyl::player {

// Negative zero compares equal to 0, so the conditional swaps it for plain zero and the text is
// "0", not "-0".
std::string reviewNumber(double value) {
  char buffer[64];
  // Without a format, to_chars gives the shortest text that reads back the
  // same value, and no exponent for the sizes a window has.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0 : value);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string rectText(const ReviewRect& rect) {
  return "{{" + reviewNumber(rect.x) + ", " + reviewNumber(rect.y) + "}, {" + reviewNumber(rect.width) + ", " +
         reviewNumber(rect.height) + "}}";
}

std::string sizeText(const ReviewSize& size) {
  return "{" + reviewNumber(size.width) + ", " + reviewNumber(size.height) + "}";
}

ReviewGeometryRecord geometryRecord(const ReviewWindowGeometry& geometry) {
  return {{"frame", rectText(geometry.frame)},
          {"content", rectText(geometry.content)},
          {"minimum", sizeText(geometry.minimum)},
          {"maximum", sizeText(geometry.maximum)},
          {"screen", rectText(geometry.screen.value_or(ReviewRect{}))}};
}

std::string geometryKey(std::string_view appearance, std::string_view role, std::string_view phase) {
  return std::string(appearance) + "-" + std::string(role) + "-" + std::string(phase);
}

// The early return is what makes a failure stick: with results true, false, true the third
// evaluation is never called and the value stays false. A later set() still overwrites it.
void ReviewChecks::accumulate(const std::string& name, const std::function<bool()>& evaluate) {
  const auto found = values_.find(name);
  if (found != values_.end() && !found->second) return;
  values_[name] = evaluate();
}

// An empty map passes, since there is no false entry to find.
bool ReviewChecks::passed() const {
  return std::none_of(values_.begin(), values_.end(), [](const auto& entry) { return !entry.second; });
}

bool fillsViewport(ReviewSize view, ReviewSize content, double allowance) {
  return std::abs(view.width - content.width) < 1 && std::abs(view.height - content.height + allowance) < 1;
}

bool exactSize(ReviewSize measured, ReviewSize expected) { return measured == expected; }

bool minimumMainHolds(const ReviewMainShape& shape) {
  return exactSize(shape.minimum, kReviewMainSize) && exactSize(shape.maximum, kReviewMainSize) &&
         !shape.resizable && !shape.zoomEnabled;
}

bool reviewBundleHolds(std::string_view identifier) {
  constexpr std::string_view review = "com.zyl.stream.unified.review";
  // The dot test keeps out names that merely begin alike: a suffix of ".beta" holds, a suffix of
  // "er" does not.
  return identifier == review || (identifier.starts_with(review) && identifier.substr(review.size()).starts_with("."));
}

std::optional<std::string> nativeReviewDirectory(const std::vector<std::string>& arguments) {
  const auto found = std::find(arguments.begin(), arguments.end(), "--native-review-checks");
  // The second test guards the dereference below. The following argument is taken as it stands,
  // even if it looks like another switch.
  if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
  return *(found + 1);
}

bool nativeReviewExit(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--native-review-exit") != arguments.end();
}

std::string successReport(const ReviewReport& report) {
  // nlohmann's objects keep their keys sorted.
  nlohmann::json geometry = nlohmann::json::object();
  // Both maps start as explicit objects, so an empty one prints as {} rather than null.
  for (const auto& [name, record] : report.geometry) geometry[name] = record;
  nlohmann::json checks = nlohmann::json::object();
  bool passed = true;
  for (const auto& [name, value] : report.checks) {
    checks[name] = value;
    passed = passed && value;
  }
  const nlohmann::json document{{"binarySHA256", report.binarySHA256},
                                {"processID", report.processID},
                                {"checks", checks},
                                {"geometry", geometry},
                                {"passed", passed},
                                {"bundle", report.bundle},
                                {"runtimeAcceptance", false}};
  return document.dump(2) + "\n";
}

std::string failureReport(const std::string& error) {
  nlohmann::ordered_json document;
  document["passed"] = false;
  document["error"] = error;
  // The replace handler turns invalid UTF-8 in the error text into the replacement character; the
  // default handler would throw and leave no failure report.
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace zyl::player
