/*
 * Covers the pure parts of the native review run: writing geometry as text, collecting named
 * checks, judging window sizes, reading the command line and writing the reports. Check results
 * accumulate under a name, and a report passes only if none of them is false. The tests feed fixed
 * values and compare exact texts or flags, so no window is opened.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "stream-player/shell/rules/native_review_checks.hpp"

namespace zyl::player {
namespace {

TEST(NativeReviewTexts, WriteRectanglesAndSizesWithNumbersInTheirShortestForm) {
  EXPECT_EQ(rectText({0, 25, 1152, 648}), "{{0, 25}, {1152, 648}}");
  EXPECT_EQ(rectText({-12, 0.25, 1152.5, 647.5}), "{{-12, 0.25}, {1152.5, 647.5}}");
  EXPECT_EQ(rectText({}), "{{0, 0}, {0, 0}}");
  EXPECT_EQ(sizeText({1152, 647.5}), "{1152, 647.5}");
  // The large value stays in plain digits without an exponent, and 0.1 is written without its
  // binary rounding tail.
  EXPECT_EQ(sizeText({16777215, 0.1}), "{16777215, 0.1}");
  // Negative zero compares equal to zero but would print with a sign; the text must drop it.
  EXPECT_EQ(reviewNumber(-0.0), "0");
}

TEST(NativeReviewTexts, RecordFiveTextsAndTheZeroRectangleWithoutAScreen) {
  // screen is left unset here, yet the record still has its key, so readers find the same five
  // entries with or without a screen.
  ReviewWindowGeometry geometry;
  geometry.frame = {100, 80, 1152, 673};
  geometry.content = {0, 25, 1152, 648};
  geometry.minimum = {1152, 648};
  geometry.maximum = {1152, 648};
  const ReviewGeometryRecord expected{{"frame", "{{100, 80}, {1152, 673}}"},
                                      {"content", "{{0, 25}, {1152, 648}}"},
                                      {"minimum", "{1152, 648}"},
                                      {"maximum", "{1152, 648}"},
                                      {"screen", "{{0, 0}, {0, 0}}"}};
  EXPECT_EQ(geometryRecord(geometry), expected);
  geometry.screen = ReviewRect{0, 0, 1920, 1080};
  EXPECT_EQ(geometryRecord(geometry).at("screen"), "{{0, 0}, {1920, 1080}}");
  EXPECT_EQ(geometryKey("light", "Host", "present"), "light-Host-present");
}

TEST(NativeReviewChecks, AnAccumulatedFalseStaysAndLaterEvaluationsAreSkipped) {
  ReviewChecks checks;
  // Counts inside the lambdas, so it shows whether a check was run at all and not just what it
  // returned.
  int evaluated = 0;
  // Light "defaultSettings" false, then every dark section right.
  checks.accumulate("defaultSettings", [&] { return ++evaluated, false; });
  // None of these three run: the stored false already decides the result, which keeps the count at
  // 1.
  for (int section = 0; section < 3; ++section) checks.accumulate("defaultSettings", [&] { return ++evaluated, true; });
  EXPECT_FALSE(checks.values().at("defaultSettings"));
  EXPECT_EQ(evaluated, 1);
  // A true one is evaluated again, and may turn false.
  checks.accumulate("defaultMain", [&] { return ++evaluated, true; });
  checks.accumulate("defaultMain", [&] { return ++evaluated, false; });
  // One run for defaultSettings plus two for defaultMain; a stored true doesn't stop the next
  // evaluation.
  EXPECT_EQ(evaluated, 3);
  EXPECT_FALSE(checks.values().at("defaultMain"));
  // A set check is the last value.
  checks.set("hostStatsReviewScoped", false);
  // Unlike accumulate, set overwrites, so an earlier false is forgotten.
  checks.set("hostStatsReviewScoped", true);
  EXPECT_TRUE(checks.values().at("hostStatsReviewScoped"));
  EXPECT_FALSE(checks.passed());
  // Needs a fresh object, since the first one still holds two false checks.
  ReviewChecks good;
  good.set("noNativeNetworkOrDevicesTested", true);
  EXPECT_TRUE(good.passed());
}

TEST(NativeReviewChecks, HostViewsFillTheirViewportWithinLessThanOnePoint) {
  // The bound is strict: width 1153 against 1152 is off by exactly 1 and fails, while 1039.01
  // against 1040 is off by 0.99 and passes. Heights are compared after taking off the header
  // allowance, so 508 fits a content height of 648, and a view as tall as the content doesn't.
  const struct {
    ReviewSize view;
    ReviewSize content;
    double allowance;
    bool fills;
  } cases[] = {
      {{1152, 508}, {1152, 648}, kReviewMainHeaderAllowance, true},
      {{1152.5, 508.5}, {1152, 648}, kReviewMainHeaderAllowance, true},
      {{1153, 508}, {1152, 648}, kReviewMainHeaderAllowance, false},
      {{1152, 507}, {1152, 648}, kReviewMainHeaderAllowance, false},
      {{1152, 648}, {1152, 648}, kReviewMainHeaderAllowance, false},  // under the header
      {{1040, 648}, {1040, 720}, kReviewSettingsHeaderAllowance, true},
      {{1040, 720}, {1040, 720}, kReviewSettingsHeaderAllowance, false},
      {{1039.01, 648.99}, {1040, 720}, kReviewSettingsHeaderAllowance, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fillsViewport(c.view, c.content, c.allowance), c.fills)
        << sizeText(c.view) << " in " << sizeText(c.content);
  }
}

TEST(NativeReviewChecks, DefaultSizesAreExactAndTheMainWindowHasOneSize) {
  EXPECT_TRUE(exactSize({1152, 648}, kReviewMainSize));
  // Half a point is enough to fail here, though fillsViewport would accept such a difference.
  EXPECT_FALSE(exactSize({1152, 647.5}, kReviewMainSize));
  EXPECT_FALSE(exactSize({1040, 719}, kReviewSettingsSize));
  const ReviewMainShape fixed{kReviewMainSize, kReviewMainSize, false, false};
  EXPECT_TRUE(minimumMainHolds(fixed));
  // Each row departs from the fixed shape in one field, so a failure points at the single
  // condition that was lost.
  const struct {
    const char* change;
    ReviewMainShape shape;
  } broken[] = {
      {"resizable", {kReviewMainSize, kReviewMainSize, true, false}},
      {"zoom", {kReviewMainSize, kReviewMainSize, false, true}},
      {"no maximum", {kReviewMainSize, {16777215, 16777215}, false, false}},
      {"smaller minimum", {{760, 628}, kReviewMainSize, false, false}},
  };
  for (const auto& c : broken) EXPECT_FALSE(minimumMainHolds(c.shape)) << c.change;
}

TEST(NativeReviewChecks, TheReviewBundleIsTheReviewIdentifierOrOneBelowItAfterADot) {
  // The identifier must match from its first character and then end or go on with a dot. A
  // trailing dot with nothing behind it still holds; "reviewx" does not.
  const struct {
    const char* identifier;
    bool holds;
  } cases[] = {
      {"com.zyl.stream.unified.review", true},   {"com.zyl.stream.unified.review.x", true},
      {"com.zyl.stream.unified.review.", true},  {"com.zyl.stream.unified.reviewx", false},
      {"com.zyl.stream", false},                 {"", false},
      {"com.zyl.stream.unified.revie", false},   {"x.com.zyl.stream.unified.review", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reviewBundleHolds(c.identifier), c.holds) << c.identifier;
}

TEST(NativeReviewArguments, TheFolderIsTheArgumentRightAfterTheFirstSwitch) {
  using Arguments = std::vector<std::string>;
  // The word after the switch is taken as it stands, even if it looks like a switch itself. A
  // switch in last place gives no folder, a second one is ignored, and the form with "=" isn't
  // recognised.
  const struct {
    Arguments arguments;
    std::optional<std::string> directory;
  } cases[] = {
      {{"--ui-review", "--native-review-checks", "out", "--native-review-exit"}, "out"},
      {{"--ui-review", "--native-review-checks"}, std::nullopt},
      {{"--ui-review"}, std::nullopt},
      {{"--native-review-checks", "--native-review-exit"}, "--native-review-exit"},
      {{"--native-review-checks", "a", "--native-review-checks", "b"}, "a"},
      {{"--native-review-checks=out"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(nativeReviewDirectory(c.arguments), c.directory) << c.arguments.size();
  EXPECT_TRUE(nativeReviewExit({"--native-review-checks", "out", "--native-review-exit"}));
  // The exit switch must match as a whole word and in case.
  EXPECT_FALSE(nativeReviewExit({"--native-review-exit=1", "--Native-review-exit"}));
}

TEST(NativeReviewReports, TheSuccessFormSortsEveryKeyAndPassesOnlyWithoutAFalseCheck) {
  ReviewReport report;
  report.binarySHA256 = std::string(64, 'a');
  report.processID = 4242;
  report.checks = {{"singleDelegate", true}, {"defaultMain", false}};
  // Given with screen before content, so the sorted output below can't come from the input order.
  report.geometry["initial"] = {{"screen", "{{0, 0}, {0, 0}}"}, {"content", "{{0, 0}, {1152, 648}}"}};
  report.bundle = "com.zyl.stream";
  const std::string text = successReport(report);
  const auto document = nlohmann::json::parse(text);
  EXPECT_FALSE(document.at("passed"));
  EXPECT_FALSE(document.at("runtimeAcceptance"));
  EXPECT_EQ(document.at("processID"), 4242);
  EXPECT_EQ(document.at("bundle"), "com.zyl.stream");
  EXPECT_EQ(document.at("checks").size(), 2u);
  // Pretty and sorted as written, not only once parsed.
  EXPECT_NE(text.find('\n'), std::string::npos);
  // Nested keys follow their parent, which is why defaultMain comes before geometry although the
  // top level alone would not show it.
  const std::vector<std::string> order{"\"binarySHA256\"", "\"bundle\"",  "\"checks\"",  "\"defaultMain\"",
                                       "\"singleDelegate\"", "\"geometry\"", "\"initial\"", "\"content\"",
                                       "\"screen\"", "\"passed\"", "\"processID\"", "\"runtimeAcceptance\""};
  // The search resumes where the last key was found, so a key that appears only earlier in the
  // text counts as missing.
  std::size_t at = 0;
  for (const auto& key : order) {
    const auto found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " out of order in\n" << text;
    at = found;
  }
  // Turning the one false check is enough, which shows that passed is worked out from the checks
  // each time.
  report.checks["defaultMain"] = true;
  EXPECT_TRUE(nlohmann::json::parse(successReport(report)).at("passed"));
}

TEST(NativeReviewReports, TheFailureFormHasPassedThenError) {
  const std::string text = failureReport("cancelled");
  // ordered_json keeps the order of the text; the plain json type would sort error before passed
  // and hide a wrong order.
  const auto document = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(document.size(), 2u);
  EXPECT_EQ(document.begin().key(), "passed");
  EXPECT_FALSE(document.at("passed"));
  EXPECT_EQ(document.at("error"), "cancelled");
}

}  // namespace
}  // namespace zyl::player
