/*
 * Pins down the exact bytes of trigger effects, first as encoded alone and then placed in the
 * DualSense report. The expected values are written out by hand rather than computed, so a change
 * in rounding, bit order or layout shows up. Many cases concern input that must collapse to the
 * off effect instead of giving a mode with nothing to do.
 */
#include "platform/gamepad/trigger_effect.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zyl::platform::gamepad {
namespace {

using Bytes = TriggerEffectBytes;
// The bytes after the mode are zero, so an effect that falls back to off must leave no parameters
// behind.
constexpr Bytes kOff{0x05};

// Fills from zone 0 and leaves the remaining zones at 0, so zones({}) means no zone at all. The
// index is not checked: pass no more values than there are zones.
TriggerEffect::Zones zones(std::initializer_list<float> values) {
  TriggerEffect::Zones result{};
  std::size_t index = 0;
  for (float value : values) result[index++] = value;
  return result;
}

TEST(TriggerEffect, EncodesEveryModeAtItsEdges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    TriggerEffect effect;
    Bytes bytes;
  };
  // Plain values are clamped to 0..1 and scaled by 255, so 0.25 gives 63.75, rounded to 64. Zone
  // strengths have eight steps, 0 to 7: 0.125 is step 0, visible only through its mask bit. In the
  // case with zone 1 half and zone 2 clamped, the steps are 3 and 7: 3 << 3 is 0x18, 7 << 6 is
  // 0x1c0, together 0x1d8, stored low byte first as 0xd8, 0x01.
  const Case cases[] = {
      {"off", TriggerEffect::off(), kOff},
      {"feedback full", TriggerEffect::feedback(0, 1), {0x01, 0, 255}},
      {"feedback middle", TriggerEffect::feedback(0.5F, 0.25F), {0x01, 128, 64}},
      {"feedback without strength is off", TriggerEffect::feedback(0.5F, 0), kOff},
      {"feedback clamped", TriggerEffect::feedback(-3, 7), {0x01, 0, 255}},
      {"feedback NaN start reads as 0", TriggerEffect::feedback(nan, 1), {0x01, 0, 255}},
      {"weapon", TriggerEffect::weapon(0.2F, 0.6F, 1), {0x02, 51, 153, 255}},
      {"weapon over the whole pull", TriggerEffect::weapon(0, 1, 0.5F), {0x02, 0, 255, 128}},
      {"weapon start after end is off", TriggerEffect::weapon(0.7F, 0.3F, 1), kOff},
      {"weapon start at end is off", TriggerEffect::weapon(0.5F, 0.5F, 1), kOff},
      {"weapon clamped end", TriggerEffect::weapon(0.5F, 4, 2), {0x02, 128, 255, 255}},
      {"weapon without strength is off", TriggerEffect::weapon(0, 1, 0), kOff},
      {"vibration: frequency, amplitude, start", TriggerEffect::vibration(0.5F, 0.25F, 1), {0x06, 255, 64, 128}},
      {"vibration without amplitude is off", TriggerEffect::vibration(0.5F, 0, 1), kOff},
      {"vibration without frequency is off", TriggerEffect::vibration(0.5F, 1, -1), kOff},
      // Zone i's three bits sit at 3 * i in the four bytes after the mask.
      {"positional feedback, all full", TriggerEffect::positionalFeedback(zones({1, 1, 1, 1, 1, 1, 1, 1, 1, 1})),
       {0x21, 0xff, 0x03, 0xff, 0xff, 0xff, 0x3f}},
      {"positional feedback, zone 0 weakest and zone 9 full",
       TriggerEffect::positionalFeedback(zones({0.125F, 0, 0, 0, 0, 0, 0, 0, 0, 1})),
       {0x21, 0x01, 0x02, 0x00, 0x00, 0x00, 0x38}},
      {"positional feedback, a trace is the weakest step",
       TriggerEffect::positionalFeedback(zones({0, 0.01F, 0, 0, 0, 0, 0, 0, 0, 0})), {0x21, 0x02, 0x00}},
      {"positional feedback, zone 1 half, out of range clamped",
       TriggerEffect::positionalFeedback(zones({0, 0.5F, 9, 0, 0, 0, 0, 0, 0, 0})),
       {0x21, 0x06, 0x00, 0xd8, 0x01, 0x00, 0x00}},
      {"positional feedback, no zone is off", TriggerEffect::positionalFeedback(zones({0, -1, 0})), kOff},
      {"positional vibration", TriggerEffect::positionalVibration(zones({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0.5F),
       {0x26, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 128}},
      {"positional vibration without frequency is off",
       TriggerEffect::positionalVibration(zones({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 0), kOff},
      {"positional vibration without zones is off", TriggerEffect::positionalVibration(zones({}), 1), kOff},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeTriggerEffect(c.effect), c.bytes) << c.name;
}

TEST(TriggerEffect, TheReportCarriesOneSideWithItsEnableBit) {
  const auto effect = TriggerEffect::feedback(0, 1);
  const auto right = dualSenseTriggerReport(TriggerSide::right, effect);
  const auto left = dualSenseTriggerReport(TriggerSide::left, effect);
  // The effect encodes as 0x01, 0, 255 and starts at byte 10, so byte 11 holds the start of 0 and
  // needs no line of its own. On the left the same three bytes begin at 21.
  DualSenseEffectsReport expectedRight{};
  expectedRight[0] = 0x04;
  expectedRight[10] = 0x01;
  expectedRight[12] = 255;
  DualSenseEffectsReport expectedLeft{};
  expectedLeft[0] = 0x08;
  expectedLeft[21] = 0x01;
  expectedLeft[23] = 255;
  EXPECT_EQ(right, expectedRight);
  EXPECT_EQ(left, expectedLeft);
}

}  // namespace
}  // namespace zyl::platform::gamepad
