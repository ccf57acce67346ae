/*
 * Exercises the parts that settings pages are made of without any screen: pickers, bindings to one
 * field, header and note rules, the page column, slider arithmetic and the comparison of page
 * structure. Where a test writes, it does so through a Counted, which holds the value, hands out a
 * binding to it and counts the writes, so a refused write can be told from one that stored the
 * same value again. The tests do not depend on each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stream-ui/settings/rules/binding.hpp"
#include "stream-ui/settings/rules/page_model.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"
#include "stream-ui/settings/rules/tests/support/counted_binding.hpp"

namespace zyl::ui {
namespace {

using namespace settings;

enum class Codec { h264, hevc, av1 };

std::string codecLabel(const Codec& codec) {
  switch (codec) {
    case Codec::h264: return "H.264";
    case Codec::hevc: return "HEVC";
    case Codec::av1: return "AV1";
  }
  // Reached only for a value that is none of the enumerators; its label is then empty.
  return {};
}

using test::Counted;

TEST(PickerChoices, MapsAnIndexBackToItsValueAndRefusesADisabledOne) {
  Counted<Codec> codec{Codec::h264};
  // The labels come from codecLabel and the enabled flags from the last argument, one entry per
  // value in the order given. The selected index is where the bound value stands in that list.
  const auto picker = Picker::of<Codec>("Codec", std::nullopt, {Codec::h264, Codec::hevc, Codec::av1}, codecLabel,
                                        codec.binding(), [](const Codec& c) { return c != Codec::av1; });
  EXPECT_EQ(picker.choices.labels, (std::vector<std::string>{"H.264", "HEVC", "AV1"}));
  EXPECT_EQ(picker.choices.enabled, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(picker.choices.selected, 0u);

  // choose returns whether it wrote. Index 1 stores HEVC; index 2 is disabled and index 3 lies
  // past the three values, so both are refused and the count stays at one write.
  EXPECT_TRUE(picker.choices.choose(1));
  EXPECT_EQ(codec.value, Codec::hevc);
  EXPECT_FALSE(picker.choices.choose(2));
  EXPECT_FALSE(picker.choices.choose(3));
  EXPECT_EQ(codec.value, Codec::hevc);
  EXPECT_EQ(codec.writes, 1);
}

TEST(PickerChoices, AnOmittedEnabledEnablesEveryValue) {
  Counted<Codec> codec{Codec::av1};
  const auto picker =
      Picker::of<Codec>("Codec", "", {Codec::h264, Codec::hevc, Codec::av1}, codecLabel, codec.binding());
  EXPECT_EQ(picker.choices.enabled, (std::vector<bool>{true, true, true}));
  // AV1 is the third value, hence index 2, and without a predicate it is enabled like the others.
  EXPECT_EQ(picker.choices.selected, 2u);
  EXPECT_TRUE(picker.choices.choose(0));
  EXPECT_EQ(codec.value, Codec::h264);
}

TEST(PickerChoices, ASelectionOutsideTheValuesShowsNoChoiceAndWritesNothing) {
  Counted<Codec> codec{Codec::av1};
  // The bound AV1 is not among the two values offered. The picker then shows no selection rather
  // than the first value, and building it must not write a replacement through the binding.
  const auto picker = Picker::of<Codec>("Codec", std::nullopt, {Codec::h264, Codec::hevc}, codecLabel,
                                        codec.binding());
  EXPECT_FALSE(picker.choices.selected.has_value());
  EXPECT_EQ(codec.writes, 0);
}

struct Draft {
  bool hdr = false;
  int frameRate = 60;
  std::string codec = "H.264";
};

TEST(FieldBinding, WritesExactlyOneFieldOfTheRecordOnce) {
  // The frame rate and codec differ from the defaults of Draft, so a write that rebuilt the record
  // from defaults would show in the checks below.
  Counted<Draft> draft{Draft{false, 120, "AV1"}};
  auto hdr = fieldBinding(draft.binding(), &Draft::hdr);
  EXPECT_FALSE(hdr.get());
  hdr.set(true);
  EXPECT_EQ(draft.writes, 1);
  EXPECT_TRUE(draft.value.hdr);
  EXPECT_EQ(draft.value.frameRate, 120);
  EXPECT_EQ(draft.value.codec, "AV1");
  // A later change of another field is read back, not overwritten.
  draft.value.frameRate = 30;
  // set has to read the record again at this moment. Working from a copy taken when the binding
  // was made would bring back 120.
  hdr.set(false);
  EXPECT_EQ(draft.value.frameRate, 30);
}

TEST(SectionHeader, UpperCasesLocaleIndependently) {
  // "ß" grows into two letters, so a letter-by-letter mapping is not enough. "istilah" must start
  // with a plain "I", where Turkish casing rules would give a dotted one. Digits, the middle dot
  // and an empty title pass through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Video", "VIDEO"}, {"straße", "STRASSE"}, {"istilah", "ISTILAH"}, {"", ""}, {"Audio · 5.1", "AUDIO · 5.1"},
  };
  for (const auto& [title, header] : cases) EXPECT_EQ(sectionHeaderText(title), header) << title;
}

TEST(Notes, OnlyTheRowLabelHidesAnEmptyNote) {
  EXPECT_FALSE(rowLabelShowsNote(std::nullopt));
  EXPECT_FALSE(rowLabelShowsNote(std::string()));
  EXPECT_TRUE(rowLabelShowsNote(std::string("Note")));
  EXPECT_FALSE(controlShowsNote(std::nullopt));
  EXPECT_TRUE(controlShowsNote(std::string()));
  EXPECT_TRUE(controlShowsNote(std::string("Note")));
}

TEST(PageColumn, PaddingAndWidthFollowTheShapeOfThePage) {
  struct Case {
    double width, height;
    double padding, left, column;
  };
  // The column is at most 840 wide and centred: for 1000 the left edge is (1000 - 840) / 2 = 80,
  // for 1920 it is 540. Narrower pages use their full width from 0. Side padding is 24 when the
  // width exceeds the height, otherwise 16.
  const std::vector<Case> cases = {
      {1000, 600, 24, 80, 840},  // a tablet held sideways
      {390, 844, 16, 0, 390},    // a portrait phone
      {500, 500, 16, 0, 500},    // square counts as portrait
      {840, 400, 24, 0, 840},    // exactly the column
      {1920, 1080, 24, 540, 840},
  };
  for (const auto& c : cases) {
    const auto column = pageColumn(c.width, c.height);
    EXPECT_EQ(column.sidePadding, c.padding) << c.width << "x" << c.height;
    EXPECT_EQ(column.left, c.left) << c.width << "x" << c.height;
    EXPECT_EQ(column.width, c.column) << c.width << "x" << c.height;
  }
}

TEST(SliderSteps, ValuesOutsideTheRangeAreShownAtTheNearestEnd) {
  // The range holds (100 - 3) / 1 = 97 steps, so positions run from 0 to 97. A value becomes its
  // distance from the lower end in steps: 50.4 gives 47.4 and lands on 47, and back again 3 + 47 =
  // 50.
  const SliderRange range{3, 100};
  EXPECT_EQ(sliderStepCount(range, 1), 97);
  EXPECT_EQ(sliderPosition(2.0, range, 1), 0);
  EXPECT_EQ(sliderPosition(250, range, 1), 97);
  EXPECT_EQ(sliderPosition(50.4, range, 1), 47);
  EXPECT_EQ(sliderValue(47, range, 1), 50);
  EXPECT_EQ(sliderValue(97, range, 1), 100);

  // 1.5 / 0.25 gives 6 steps, and position 3 stands for 0.5 + 3 * 0.25 = 1.25.
  const SliderRange half{0.5, 2};
  EXPECT_EQ(sliderStepCount(half, 0.25), 6);
  EXPECT_DOUBLE_EQ(sliderValue(3, half, 0.25), 1.25);
  // A step that does not divide the range stops at its last whole step.
  EXPECT_EQ(sliderStepCount({0, 10}, 3), 3);
  // Three whole steps of 3 reach 9, so the upper end 10 cannot be chosen.
  EXPECT_EQ(sliderValue(3, {0, 10}, 3), 9);
  // Nothing to slide over.
  EXPECT_EQ(sliderStepCount({5, 5}, 1), 0);
  // A step of 0 cannot divide the range and reversed ends would give a negative count; both yield
  // 0 steps.
  EXPECT_EQ(sliderStepCount({0, 1}, 0), 0);
  EXPECT_EQ(sliderStepCount({1, 0}, 0.1), 0);
  // NaN compares false with every number, so a plain clamp to the ends would not catch it. It is
  // shown at the lower end.
  EXPECT_EQ(sliderPosition(std::nan(""), range, 1), 0);
}

// Two calls with equal arguments give pages of equal structure, so each comparison below differs
// in just the one thing it changes: an id, the divider, the block order, or mere values.
ZYLSettingsPageModel sample(std::string rowID, bool withDivider) {
  Section section{"video", "Video", {}};
  section.items.push_back(RowLabel{rowID, "Resolution"});
  if (withDivider) section.items.push_back(Divider{});
  section.items.push_back(Toggle{"hdr", "HDR"});
  return {"Settings", {section, PrimaryButton{"apply", "Apply"}}};
}

TEST(PageStructure, KeptOnlyForTheSameKindsAndIdsInOrder) {
  auto changedValues = sample("resolution", true);
  // A title and an enabled flag are values, not structure, so changing them keeps the two pages
  // alike.
  std::get<Section>(changedValues.blocks[0]).title = "Audio";
  std::get<PrimaryButton>(changedValues.blocks[1]).enabled = false;
  EXPECT_TRUE(sameStructure(sample("resolution", true), changedValues));
  EXPECT_FALSE(sameStructure(sample("resolution", true), sample("codec", true)));
  EXPECT_FALSE(sameStructure(sample("resolution", true), sample("resolution", false)));

  auto reordered = sample("resolution", true);
  std::swap(reordered.blocks[0], reordered.blocks[1]);
  EXPECT_FALSE(sameStructure(sample("resolution", true), reordered));

  // The comparison looks inside a card as well: the card's id is the same, but one Text against
  // two makes the structure differ. The empty ids of the texts do not matter here, as their number
  // alone decides.
  ZYLSettingsPageModel oneLine{"About", {Card{"report", {Text{"", "H.264"}}}}};
  ZYLSettingsPageModel twoLines{"About", {Card{"report", {Text{"", "H.264"}, Text{"", "HEVC"}}}}};
  EXPECT_FALSE(sameStructure(oneLine, twoLines));
  EXPECT_TRUE(sameStructure(twoLines, twoLines));
}

}  // namespace
}  // namespace zyl::ui
