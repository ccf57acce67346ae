#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "stream-ui/look/rules/design.hpp"

namespace zyl::ui {
namespace {

std::string hex(const ZYLColor& color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", color.red, color.green, color.blue);
  return text;
}

TEST(DesignTokens, EveryColourIsItsHexValueAndOpaque) {
  const struct {
    ZYLColor color;
    const char* hex;
  } cases[] = {
      {ZYLDesign::backgroundStart, "#162640"}, {ZYLDesign::backgroundEnd, "#121A27"}, {ZYLDesign::gold, "#FFBB00"},
      {ZYLDesign::pressed, "#D99F00"},         {ZYLDesign::panel, "#121B28"},         {ZYLDesign::card, "#2A2D3D"},
      {ZYLDesign::border, "#2E333B"},          {ZYLDesign::ready, "#7CFFB7"},         {ZYLDesign::mist, "#AAB3BF"},
      {ZYLDesign::ink, "#111720"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(hex(entry.color), entry.hex);
    EXPECT_EQ(entry.color.opacity, 1.0) << entry.hex;
  }
}

TEST(DesignTokens, GoldIsExactFractionsAndTheSameOnEveryRead) {
  EXPECT_EQ(ZYLDesign::gold.redFraction(), 1.0);
  EXPECT_EQ(ZYLDesign::gold.greenFraction(), 187.0 / 255.0);
  EXPECT_EQ(ZYLDesign::gold.blueFraction(), 0.0);
  const ZYLColor first = ZYLDesign::gold;
  const ZYLColor second = ZYLDesign::gold;
  EXPECT_EQ(first, second);
  EXPECT_EQ(&ZYLDesign::gold, &ZYLDesign::gold);
}

TEST(DesignTokens, BackgroundRunsCornerToCornerInTwoStops) {
  const auto& background = ZYLDesign::background;
  EXPECT_EQ(background.first, (ZYLGradientStop{0, ZYLDesign::backgroundStart}));
  EXPECT_EQ(background.last, (ZYLGradientStop{1, ZYLDesign::backgroundEnd}));
  EXPECT_EQ(background.start, (ZYLUnitPoint{0, 0}));
  EXPECT_EQ(background.end, (ZYLUnitPoint{1, 1}));
}

TEST(FontRule, WeightChoosesTheFaceOnly) {
  const struct {
    ZYLFontWeight weight;
    std::string_view face;
  } cases[] = {
      {ZYLFontWeight::ultraLight, "Outfit-Regular"}, {ZYLFontWeight::thin, "Outfit-Regular"},
      {ZYLFontWeight::light, "Outfit-Regular"},      {ZYLFontWeight::regular, "Outfit-Regular"},
      {ZYLFontWeight::medium, "Outfit-Medium"},      {ZYLFontWeight::semibold, "Outfit-Medium"},
      {ZYLFontWeight::bold, "Outfit-Bold"},          {ZYLFontWeight::heavy, "Outfit-Bold"},
      {ZYLFontWeight::black, "Outfit-Bold"},
  };
  for (const auto& entry : cases) {
    const auto spec = ZYLDesign::font(22, entry.weight);
    EXPECT_EQ(spec.face, entry.face) << static_cast<int>(entry.weight);
    EXPECT_EQ(spec.size, 22);
  }
  EXPECT_EQ(ZYLDesign::font(13, ZYLFontWeight::semibold), ZYLDesign::font(13, ZYLFontWeight::medium));
}

TEST(FontRule, SizeScalesAsBodyText) {
  EXPECT_EQ(ZYLDesign::font(40, ZYLFontWeight::bold, kDefaultTextSize).size, 40);
  EXPECT_DOUBLE_EQ(ZYLDesign::font(40, ZYLFontWeight::bold, ZYLTextSize::accessibility3).size, 40 * 40.0 / 17);
  EXPECT_DOUBLE_EQ(ZYLDesign::font(17, ZYLFontWeight::regular, ZYLTextSize::xSmall).size, 14);
}

TEST(TextSize, BodySizesAndAccessibilityCategories) {
  const double sizes[] = {14, 15, 16, 17, 19, 21, 23, 28, 33, 40, 47, 53};
  for (int index = 0; index < 12; ++index) {
    const auto size = static_cast<ZYLTextSize>(index);
    EXPECT_EQ(bodySize(size), sizes[index]);
    EXPECT_EQ(isAccessibilitySize(size), index >= 7) << index;
  }
  EXPECT_EQ(kDefaultTextSize, ZYLTextSize::large);
}

TEST(TextSize, DesktopScalingFactorGivesTheNearestCategory) {
  const struct {
    double factor;
    ZYLTextSize size;
  } cases[] = {
      {1.0, ZYLTextSize::large},           {1.25, ZYLTextSize::xxLarge},  {2.0, ZYLTextSize::accessibility2},
      {0.5, ZYLTextSize::xSmall},          {5.0, ZYLTextSize::accessibility5}, {0.0, ZYLTextSize::large},
      {-1.0, ZYLTextSize::large},          {0.95, ZYLTextSize::medium},
  };
  for (const auto& entry : cases) EXPECT_EQ(nearestTextSize(entry.factor), entry.size) << entry.factor;
}

}  // namespace
}  // namespace zyl::ui
