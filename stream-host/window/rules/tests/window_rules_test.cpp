/*
 * Checks the host windows' rules by plain calls, without opening a window: resize limits, typeface
 * files, the light or dark choice and the equality of destinations. Tables of cases run in a loop,
 * and the values streamed after an expectation tell which row failed. The tests that need files or
 * stored defaults make a temporary folder of their own, so no test depends on what another left
 * behind.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "stream-host/window/rules/appearance_preference.hpp"
#include "stream-host/window/rules/host_destination.hpp"
#include "stream-host/window/rules/typeface.hpp"
#include "stream-host/window/rules/window_size_rules.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

// Width and height are raised independently: 1300x400 keeps its width and becomes 1300x508, while
// 900x400 is short on both sides and becomes 1152x508. The row of kind other expects the same
// 760x560 floor as the advanced settings.
TEST(WindowSizeRules, ResizesAreRaisedToTheWindowsMinimum) {
  struct Case {
    HostWindowKind kind;
    WindowSize proposed;
    WindowSize expected;
  };
  const std::vector<Case> cases = {
      {HostWindowKind::main, {900, 400}, {1152, 508}},
      {HostWindowKind::main, {1300, 400}, {1300, 508}},
      {HostWindowKind::main, {1400, 900}, {1400, 900}},
      {HostWindowKind::advancedSettings, {700, 500}, {760, 560}},
      {HostWindowKind::advancedSettings, {900, 400}, {900, 560}},
      {HostWindowKind::other, {100, 100}, {760, 560}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resizeAnswer(c.kind, c.proposed), c.expected)
        << static_cast<int>(c.kind) << " " << c.proposed.width << "x" << c.proposed.height;
  }
}

// The rows sit on both sides of a threshold where it matters: 499 is still regular and 500 already
// medium, 599 medium and 600 semibold.
TEST(Typeface, AWeightChoosesTheFaceItIsNotBelow) {
  struct Case {
    int weight;
    TypefaceFace face;
  };
  // 100 thin … 900 black, on the scale Qt and CSS share.
  const std::vector<Case> cases = {
      {100, TypefaceFace::regular}, {400, TypefaceFace::regular}, {499, TypefaceFace::regular},
      {500, TypefaceFace::medium},  {599, TypefaceFace::medium},  {600, TypefaceFace::semibold},
      {700, TypefaceFace::bold},    {800, TypefaceFace::bold},    {900, TypefaceFace::bold},
  };
  for (const auto& c : cases) EXPECT_EQ(faceForWeight(c.weight), c.face) << c.weight;
}

TEST(Typeface, EachFaceComesFromTheFirstFolderThatHoldsIt) {
  const test::TempFolder root;
  const auto installed = root.path() / "share" / "zyl-stream" / "Fonts";
  const auto generated = root.path() / "build" / "fonts";
  std::filesystem::create_directories(installed);
  std::filesystem::create_directories(generated);
  // Bold is put in both folders, Regular and Medium in one each, and SemiBold in neither. One byte
  // of content is enough, because the lookup asks whether a file exists and does not read it.
  for (const auto* name : {"Outfit-Bold.ttf", "Outfit-Regular.ttf"}) std::ofstream(installed / name) << "x";
  for (const auto* name : {"Outfit-Bold.ttf", "Outfit-Medium.ttf"}) std::ofstream(generated / name) << "x";
  const auto exists = [](const std::filesystem::path& path) { return std::filesystem::exists(path); };

  // The order is that of the faces, not of the folders: Medium from the second folder stands
  // between two files of the first. Bold comes from the first folder although both hold it, and
  // SemiBold leaves no gap.
  const std::vector<std::filesystem::path> expected = {
      installed / "Outfit-Regular.ttf", generated / "Outfit-Medium.ttf", installed / "Outfit-Bold.ttf"};
  EXPECT_EQ(typefaceFiles({installed, generated}, exists), expected);
  // An empty folder path must be skipped; joined with a file name it would give a relative path,
  // looked up in the working directory.
  EXPECT_EQ(typefaceFiles({{}, generated}, exists),
            (std::vector<std::filesystem::path>{generated / "Outfit-Medium.ttf", generated / "Outfit-Bold.ttf"}));
  EXPECT_TRUE(typefaceFiles({root.path() / "none"}, exists).empty());
}

TEST(AppearancePreference, OnlyTheExactRawValuesAreStoredChoices) {
  const test::TempFolder folder;
  platform::UserDefaults defaults("com.zyl.stream", folder.path());
  struct Case {
    std::optional<std::string> stored;
    HostAppearancePreference expected;
  };
  const std::vector<Case> cases = {
      {"dark", HostAppearancePreference::dark},    {"light", HostAppearancePreference::light},
      {"Dark", HostAppearancePreference::system},  {"auto", HostAppearancePreference::system},
      {"system", HostAppearancePreference::system}, {std::nullopt, HostAppearancePreference::system},
  };
  for (const auto& c : cases) {
    // The same defaults serve every row, so the absent case has to remove what the row before it
    // stored.
    if (c.stored) defaults.set(kAppearanceDefaultsKey, *c.stored);
    else defaults.remove(kAppearanceDefaultsKey);
    EXPECT_EQ(storedAppearancePreference(defaults), c.expected) << c.stored.value_or("(absent)");
  }
  // A stored number is no choice even though 1 is the raw value of light, as the last line of this
  // test shows: the stored form has to be the text.
  defaults.set(kAppearanceDefaultsKey, 1);
  EXPECT_EQ(storedAppearancePreference(defaults), HostAppearancePreference::system);
  EXPECT_FALSE(hostAppearancePreference(3).has_value());
  EXPECT_FALSE(hostAppearancePreference(-1).has_value());
  EXPECT_EQ(hostAppearancePreference(1), HostAppearancePreference::light);
}

// An explicit preference wins over both other inputs: light stays light with desktop 1 and
// lightness 20. Under system, desktop 1 means dark and 2 means light whatever the lightness; with
// 0 or no value the lightness decides, 127 counting as dark and 240 as light.
TEST(AppearancePreference, SystemFollowsTheDesktopThenThePalette) {
  struct Case {
    HostAppearancePreference preference;
    std::optional<std::uint32_t> desktop;
    int lightness;
    bool dark;
  };
  const std::vector<Case> cases = {
      {HostAppearancePreference::light, 1u, 20, false},
      {HostAppearancePreference::dark, 2u, 240, true},
      {HostAppearancePreference::system, 1u, 240, true},
      {HostAppearancePreference::system, 2u, 20, false},
      {HostAppearancePreference::system, 0u, 20, true},
      {HostAppearancePreference::system, std::nullopt, 240, false},
      {HostAppearancePreference::system, std::nullopt, 127, true},
  };
  for (const auto& c : cases) {
    // In the failure message 99 stands for an absent desktop value.
    EXPECT_EQ(drawsDark(c.preference, c.desktop, c.lightness), c.dark)
        << rawValue(c.preference) << " " << c.desktop.value_or(99) << " " << c.lightness;
  }
}

TEST(HostDestination, EveryFieldTakesPartInEquality) {
  const ZYLHostDestination base{"id-1", "Ruang tamu", "192.0.2.7", 28001, false};
  auto differs = base;
  EXPECT_EQ(base, differs);
  differs.localAccess = true;
  EXPECT_NE(base, differs);
  // Starts again from the base so that the port is the one difference being compared.
  differs = base;
  differs.port = 28002;
  EXPECT_NE(base, differs);
}

}  // namespace
}  // namespace zyl::host
