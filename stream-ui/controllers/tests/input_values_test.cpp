/*
 * Pins the number conversions for sticks, triggers, touch positions, motion, pointer and wheel,
 * and the translation of keyboard keys. Each test hands plain values to free functions and
 * compares the result, without a fixture or shared state. Most rows sit on an edge where rounding,
 * a limit or a dead zone changes the answer.
 */
#include "stream-ui/controllers/input_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zyl::ui {
namespace {

// As a float 0.07 is about 0.0700000003, slightly above the double 0.07, so comparing a float
// stick with a double dead zone would let the edge row through.
TEST(ControllerInputValues, SticksKeepTheDeadZoneInSinglePrecisionAndRoundAwayFromZero) {
  struct Case {
    double value;
    bool inverted;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0.07, false, 0},          // on the edge of the dead zone
      {-0.07, true, 0},
      {0.0701, false, 2297},     // no rescaling: the jump to about d x 32,767
      {-0.0701, false, -2297},
      {1.0, false, 32767},
      {1.0, true, -32767},       // a y axis pushed up
      {-1.0, true, 32767},
      {1.5, false, 32767},       // beyond the range: limited
      {-1.5, false, -32767},
      {0.5, false, 16384},       // 16,383.5 rounds away from zero
      {-0.5, false, -16384},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stickValue(c.value, 0.07, c.inverted), c.expected) << c.value << (c.inverted ? " inverted" : "");
  }
}

TEST(ControllerInputValues, TriggersAreClampedDeadZonedAndScaledToSixteenBits) {
  // Negative input gives 0 and 1.2 is held at full. 0.5 x 65535 is 32767.5, which rounds up to
  // 32768.
  const std::pair<double, std::int32_t> cases[] = {
      {1.0, 65535}, {1.2, 65535}, {0.07, 0}, {0.05, 0}, {-0.3, 0}, {0.5, 32768}, {0.0701, 4594},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(triggerValue(value, 0.07), expected) << value;
}

TEST(ControllerInputValues, TouchPositionsRunFromTheTopLeftEdgeToTheBottomRight) {
  // Each pair: x as given, y as the pad reports it (up positive).
  const std::tuple<double, double, std::int32_t, std::int32_t> cases[] = {
      {-1, 1, 0, 0},
      {0, 0, 32768, 32768},  // 32,767.5 rounds away from zero
      {1, -1, 65535, 65535},
      {-2, 3, 0, 0},  // outside the surface: clamped
      {std::numeric_limits<double>::quiet_NaN(), 0, 32768, 32768},
  };
  for (const auto& [x, y, expectedX, expectedY] : cases) {
    EXPECT_EQ(touchCoordinate(x), expectedX) << x;
    // The surface counts y downwards while the pad reports up as positive, so the caller negates
    // it: y = 1 becomes -1 and lands on 0, the top edge.
    EXPECT_EQ(touchCoordinate(-y), expectedY) << y;
  }
}

TEST(ControllerInputValues, MotionIsSentInThousandthsWithinItsLimit) {
  EXPECT_EQ(motionValue(degreesPerSecond(std::numbers::pi)), 180000);
  EXPECT_EQ(motionValue(degreesPerSecond(100)), 2048000);
  EXPECT_EQ(motionValue(degreesPerSecond(-100)), -2048000);
  EXPECT_EQ(motionValue(-1.0), -1000);
  EXPECT_EQ(motionValue(1e300), 2048000);
  // A finite value that is too large is limited, but infinity and NaN count as no motion and give
  // 0.
  EXPECT_EQ(motionValue(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(motionValue(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(ControllerInputValues, PointerAndWheelFollowTheStick) {
  EXPECT_EQ(pointerPixels(32767), 18);
  EXPECT_EQ(pointerPixels(-32767), -18);
  EXPECT_EQ(pointerPixels(910), 0);  // 0.4999 px
  EXPECT_EQ(pointerPixels(911), 1);
  // Steps have the opposite sign to the stick. Just past the threshold, 2001 x 20 / 32767 is about
  // 1.2, which gives one step.
  const std::pair<std::int32_t, std::optional<std::int32_t>> wheel[] = {
      {-2000, std::nullopt}, {2000, std::nullopt}, {-2001, 1}, {2001, -1}, {-32767, 20}, {32767, -20},
  };
  for (const auto& [stick, steps] : wheel) EXPECT_EQ(wheelSteps(stick), steps) << stick;
}

TEST(ControllerInputValues, KeysTranslateToWindowsVirtualKeysAndOthersAreDropped) {
  // Letters and 1 to 9 run in step in both numberings, but 0 follows 9 as a usage and precedes 1
  // as a Windows key, so 39 gives 48. Left and right modifiers share one key.
  const std::pair<std::uint16_t, std::optional<std::uint16_t>> cases[] = {
      {4, 65},   {29, 90},  {30, 49},  {38, 57},  {39, 48},  {40, 13},  {41, 27},  {42, 8},   {43, 9},
      {44, 32},  {58, 112}, {69, 123}, {73, 45},  {74, 36},  {75, 33},  {76, 46},  {77, 35},  {78, 34},
      {79, 39},  {80, 37},  {81, 40},  {82, 38},  {224, 17}, {228, 17}, {225, 16}, {229, 16}, {226, 18},
      {230, 18},
      // Punctuation, Caps Lock, the keypad, the Command keys and the rest.
      {3, std::nullopt}, {45, std::nullopt}, {57, std::nullopt}, {70, std::nullopt}, {83, std::nullopt},
      {89, std::nullopt}, {227, std::nullopt}, {231, std::nullopt}, {0, std::nullopt},
  };
  for (const auto& [usage, key] : cases) EXPECT_EQ(windowsVirtualKey(usage), key) << usage;
}

}  // namespace
}  // namespace zyl::ui
