/*
 * Checks the player's colours, button metrics, asset lookup and icon table. The colour and button
 * tests compare plain functions with tables and touch no files. The asset tests point
 * ZYL_BUNDLE_ROOT at a temporary folder, create and delete files there and ask again, so each
 * answer must reflect the disk at that moment. A source tree, when one is configured, is the
 * fallback behind the bundle, and tests that involve it adapt or skip when there is none.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "stream-player/window/rules/button_metrics.hpp"
#include "stream-player/window/rules/player_assets.hpp"
#include "stream-player/window/rules/player_icon_files.hpp"
#include "stream-player/window/rules/player_tokens.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
// Lives in the namespace of Rgb so that the test framework finds it by argument-dependent lookup
// and prints a failed colour as "255,187,0". The casts make the channels print as numbers, where a
// byte type would come out as characters.
void PrintTo(const Rgb& rgb, std::ostream* out) {
  *out << int(rgb.red) << "," << int(rgb.green) << "," << int(rgb.blue);
}
}  // namespace zyl::host

namespace zyl::player {
namespace {

namespace fs = std::filesystem;

TEST(PlayerStyleRules, EveryTokenHasItsDarkAndLightValue) {
  struct Row {
    PlayerToken token;
    Rgb light, dark;
  };
  // The columns are light first, then dark, while tokenValue takes true for dark. Accent and its
  // ink have the same value in both, so swapped columns would not show on those two rows.
  const Row rows[] = {
      {PlayerToken::accent, {255, 187, 0}, {255, 187, 0}},
      {PlayerToken::accentInk, {23, 19, 0}, {23, 19, 0}},
      {PlayerToken::background, {242, 244, 246}, {2, 18, 41}},
      {PlayerToken::pane, {242, 244, 246}, {19, 30, 51}},
      {PlayerToken::card, {255, 255, 255}, {27, 39, 58}},
      {PlayerToken::field, {246, 248, 250}, {16, 27, 49}},
      {PlayerToken::text, {23, 32, 44}, {244, 246, 250}},
      {PlayerToken::secondary, {83, 97, 116}, {178, 189, 207}},
      {PlayerToken::border, {214, 221, 229}, {71, 83, 105}},
      {PlayerToken::ok, {20, 100, 60}, {133, 216, 174}},
      {PlayerToken::error, {163, 35, 48}, {255, 146, 155}},
  };
  // A token added to kPlayerTokens without a row here fails at once, before the values are
  // compared.
  ASSERT_EQ(std::size(rows), kPlayerTokens.size());
  std::set<std::string_view> names;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(tokenName(row.token)));
    EXPECT_EQ(tokenValue(row.token, false), row.light);
    EXPECT_EQ(tokenValue(row.token, true), row.dark);
    // Insertion reports false for a name already in the set, so two tokens sharing a name fail
    // here. With the size check above, no row can stand in twice for a missing token.
    EXPECT_TRUE(names.insert(tokenName(row.token)).second);
  }
}

TEST(PlayerStyleRules, PlayerButtonsByKindAndState) {
  using host::TypefaceFace;
  struct Case {
    const char* what;
    bool primary, compact, enabled, pressed;
    ButtonMetrics expected;
  };
  // Height is 48 for primary and 40 for plain, but compact makes it 36 for both and lowers the
  // padding value from 14 to 10. The last number is the opacity: 1 normally, 0.75 pressed, 0.45
  // disabled. Disabled is decided before pressed, so a button that is both gets 0.45.
  const Case cases[] = {
      {"primary", true, false, true, false,
       {TypefaceFace::semibold, 16, 14, 48, PlayerToken::accentInk, PlayerToken::accent, PlayerToken::accent, 4, 1}},
      {"plain", false, false, true, false,
       {TypefaceFace::regular, 16, 14, 40, PlayerToken::text, PlayerToken::card, PlayerToken::border, 4, 1}},
      {"compact primary", true, true, true, false,
       {TypefaceFace::semibold, 16, 10, 36, PlayerToken::accentInk, PlayerToken::accent, PlayerToken::accent, 4, 1}},
      {"compact plain pressed", false, true, true, true,
       {TypefaceFace::regular, 16, 10, 36, PlayerToken::text, PlayerToken::card, PlayerToken::border, 4, 0.75}},
      // Disabled keeps the colours, fainter, and shows no pressed state.
      {"disabled primary", true, false, false, false,
       {TypefaceFace::semibold, 16, 14, 48, PlayerToken::accentInk, PlayerToken::accent, PlayerToken::accent, 4, 0.45}},
      {"disabled primary pressed", true, false, false, true,
       {TypefaceFace::semibold, 16, 14, 48, PlayerToken::accentInk, PlayerToken::accent, PlayerToken::accent, 4, 0.45}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(playerButtonMetrics(c.primary, c.compact, c.enabled, c.pressed), c.expected) << c.what;
  }
}

TEST(PlayerStyleRules, ManagerButtonsByKindAndState) {
  using host::TypefaceFace;
  struct Case {
    const char* what;
    bool primary;
    double height;
    bool routeChoice, enabled, pressed;
    ButtonMetrics expected;
  };
  // Unlike the player's buttons, the height is passed in and comes back unchanged. A route choice
  // drops the value 12 before the height to 0 and gives a neutral button its outline; other
  // neutral buttons have none. Pressed and disabled use the same 0.75 and 0.45, again with
  // disabled winning.
  const Case cases[] = {
      {"primary", true, 40, false, true, false,
       {TypefaceFace::medium, 14, 12, 40, PlayerToken::accentInk, PlayerToken::accent, std::nullopt, 12, 1}},
      {"neutral", false, 32, false, true, false,
       {TypefaceFace::medium, 14, 12, 32, PlayerToken::text, PlayerToken::field, std::nullopt, 12, 1}},
      {"route choice", false, 48, true, true, true,
       {TypefaceFace::medium, 14, 0, 48, PlayerToken::text, PlayerToken::field, PlayerToken::border, 12, 0.75}},
      // A primary button never has an outline, also as a route choice.
      {"primary route choice", true, 48, true, true, false,
       {TypefaceFace::medium, 14, 0, 48, PlayerToken::accentInk, PlayerToken::accent, std::nullopt, 12, 1}},
      {"disabled pressed", false, 40, false, false, true,
       {TypefaceFace::medium, 14, 12, 40, PlayerToken::text, PlayerToken::field, std::nullopt, 12, 0.45}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(managerButtonMetrics(c.primary, c.height, c.routeChoice, c.enabled, c.pressed), c.expected) << c.what;
  }
}

// Parent folders are created first, because opening a stream does not create them. The stream is a
// temporary, so the file is written and closed when the statement ends and can be looked up right
// after the call.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

class PlayerStyleAssets : public ::testing::Test {
 protected:
  fs::path resources() const { return bundle.path() / "share" / "zyl-stream"; }

  // Must be declared before the environment entry, whose initialiser reads this folder's path.
  // Members are destroyed in reverse, so the variable is dealt with before the folder goes.
  test::TempFolder bundle;
  test::ScopedEnvironment root{"ZYL_BUNDLE_ROOT", bundle.path().string()};
};

TEST_F(PlayerStyleAssets, TheResourceFolderComesBeforeFontsIconsAndManager) {
  // Present everywhere; each removal uncovers the next candidate.
  const std::vector<fs::path> order = {resources() / "logo.png", resources() / "Fonts" / "logo.png",
                                       resources() / "Icons" / "logo.png", resources() / "Manager" / "logo.png"};
  for (const auto& file : order) touch(file);
  // Each turn finds the first file left and deletes it: the resource folder itself, then Fonts,
  // Icons and Manager. After the fourth deletion the lookup has nothing to return, which also
  // shows that the source folder named "anywhere" adds no match.
  for (const auto& file : order) {
    EXPECT_EQ(PlayerStyle::asset("logo.png", "anywhere"), file);
    fs::remove(file);
  }
  EXPECT_EQ(PlayerStyle::asset("logo.png", "anywhere"), std::nullopt);
}

TEST_F(PlayerStyleAssets, TheBundleComesBeforeTheSourceTreeAndNothingIsCached) {
  const auto repository = PlayerStyle::repository();
  // Without a source tree there is nothing to fall back on, so the test is skipped and not failed.
  if (!repository) GTEST_SKIP() << "configured without the source-tree fallback";
  const auto source = *repository / PlayerStyle::kIconSetFolder / "eye.svg";
  ASSERT_TRUE(fs::exists(source)) << "run scripts/install-deps.sh";

  // The temporary bundle is still empty, so the source tree answers.
  EXPECT_EQ(PlayerStyle::asset("eye.svg", PlayerStyle::kIconSetFolder), source);
  // Created after the previous call: found at once.
  touch(resources() / "Icons" / "eye.svg");
  EXPECT_EQ(PlayerStyle::asset("eye.svg", PlayerStyle::kIconSetFolder), resources() / "Icons" / "eye.svg");
  // Deleting the bundled copy must bring the source file back; a remembered path would now point
  // at a missing file.
  fs::remove(resources() / "Icons" / "eye.svg");
  EXPECT_EQ(PlayerStyle::asset("eye.svg", PlayerStyle::kIconSetFolder), source);
}

TEST_F(PlayerStyleAssets, NamesThatLeaveTheirFolderFindNothing) {
  touch(resources() / "Icons" / "eye.svg");
  // The file really exists, two levels above the resource folder, where "../../outside.svg" leads.
  // An empty result therefore means that the name was refused and not that the file was missing.
  // The absolute path to the same file is refused as well.
  touch(bundle.path() / "outside.svg");
  for (const std::string& name : std::vector<std::string>{"", "../../outside.svg", (bundle.path() / "outside.svg").string()}) {
    EXPECT_EQ(PlayerStyle::asset(name, "."), std::nullopt) << name;
  }
  // A slash alone is no reason to refuse a name: a path that stays inside the resource folder is
  // found.
  EXPECT_EQ(PlayerStyle::asset("Icons/eye.svg", "."), resources() / "Icons" / "eye.svg");
}

TEST_F(PlayerStyleAssets, ManagerIconsComeFromManagerThenTheIconSet) {
  // This test creates no such file, so the candidates are places to try, in order, and not files
  // known to exist. The ".svg" ending is added to the bare name.
  std::vector<fs::path> expected{resources() / "Manager" / "settings.svg"};
  if (const auto repository = PlayerStyle::repository()) {
    expected.push_back(*repository / PlayerStyle::kIconSetFolder / "settings.svg");
  }
  EXPECT_EQ(PlayerStyle::managerIconCandidates("settings"), expected);
  // A name that climbs out of the folder gives an empty list, so the caller has no path to try.
  EXPECT_TRUE(PlayerStyle::managerIconCandidates("../../secret").empty());
}

TEST(PlayerStyleRules, TheIconTableNamesEachIconOnceAndCoversTheViews) {
  // Keyed by folder and name together, because "plus" occurs in both Icons and Manager and is a
  // duplicate just within one folder.
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const auto& file : playerIconFiles()) {
    EXPECT_TRUE(file.folder == "Icons" || file.folder == "Manager") << file.folder;
    EXPECT_TRUE(seen.insert({file.folder, file.name}).second) << file.folder << "/" << file.name;
  }
  // These two lists are a minimum: the table may hold more icons, but a missing one fails with its
  // name.
  for (const auto* name : {"monitor", "eye", "info", "triangle-alert", "folder-up", "fullscreen", "gamepad-2",
                           "chevron-down", "pause", "play", "square", "mouse", "hand", "ellipsis", "minus", "plus",
                           "keyboard"}) {
    EXPECT_TRUE(seen.count({"Icons", name})) << name;
  }
  for (const auto* name : {"connect", "disconnect", "refresh", "plus", "more-vertical", "settings"}) {
    EXPECT_TRUE(seen.count({"Manager", name})) << name;
  }
}

}  // namespace
}  // namespace zyl::player
