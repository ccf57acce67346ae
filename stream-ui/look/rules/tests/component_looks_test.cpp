#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "stream-ui/look/rules/bundled_asset_path.hpp"
#include "stream-ui/look/rules/code_tiles.hpp"
#include "stream-ui/look/rules/role_segments.hpp"
#include "stream-ui/look/rules/status_pill_look.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::ui {
namespace {

using platform::Json;

class ComponentLooks : public ::testing::Test {
 protected:
  void english() { language_.store(Json("english")); }
  void indonesian() { language_.store(Json("indonesian")); }

 private:
  test::ClientLanguage language_;
};

TEST_F(ComponentLooks, StatusPillTextAndColourFollowLabelAndState) {
  english();
  const struct {
    ZYLReceiverState state;
    std::optional<std::string> label;
    std::string text;
    ZYLColor color;
  } cases[] = {
      {ZYLReceiverState::ready, "Hosting", "Hosting", ZYLDesign::ready},
      {ZYLReceiverState::ready, std::nullopt, "READY TO RECEIVE STREAM", ZYLDesign::ready},
      {ZYLReceiverState::ready, "", "", ZYLDesign::ready},
      {ZYLReceiverState::starting, std::nullopt, "STARTING RECEIVER", ZYLDesign::gold},
      {ZYLReceiverState::error, std::nullopt, "RECEIVER ERROR", ZYLDesign::gold},
      {ZYLReceiverState::error, "Ready", "Ready", ZYLDesign::gold},
  };
  for (const auto& entry : cases) {
    const auto look = statusPillLook(entry.state, entry.label, true);
    EXPECT_EQ(look.text, entry.text);
    EXPECT_EQ(look.color, entry.color) << entry.text;
  }
  indonesian();
  EXPECT_EQ(statusPillLook(ZYLReceiverState::starting, std::nullopt, false).text, "MENYIAPKAN RECEIVER");
}

TEST_F(ComponentLooks, StatusPillMeasuresOfBothForms) {
  english();
  const auto compact = statusPillLook(ZYLReceiverState::ready, std::nullopt, true);
  EXPECT_EQ(compact.dotSize, 8);
  EXPECT_EQ(compact.font, (ZYLFontSpec{"Outfit-Medium", 10}));
  EXPECT_EQ(compact.spacing, 6);
  EXPECT_EQ(compact.horizontalPadding, 12);
  EXPECT_EQ(compact.height, 30);
  const auto large = statusPillLook(ZYLReceiverState::ready, std::nullopt, false);
  EXPECT_EQ(large.dotSize, 18);
  EXPECT_EQ(large.font, (ZYLFontSpec{"Outfit-Medium", 22}));
  EXPECT_EQ(large.spacing, 10);
  EXPECT_EQ(large.horizontalPadding, 20);
  EXPECT_EQ(large.height, 50);
}

TEST_F(ComponentLooks, CodeTilesTakeFourCharactersAndLabelTheWholeCode) {
  english();
  using Tiles = std::array<std::string, 4>;
  const std::string dash(kMissingCodeCharacter);
  const struct {
    std::string code;
    Tiles tiles;
    std::string label;
  } cases[] = {
      {"AB", {"A", "B", dash, dash}, "Device code: AB"},
      {"ABCDE", {"A", "B", "C", "D"}, "Device code: ABCDE"},
      {"e\u0301XY", {"e\u0301", "X", "Y", dash}, "Device code: e\u0301XY"},
      {"", {dash, dash, dash, dash}, "Device code: "},
      {"\U0001F1EE\U0001F1E9Z", {"\U0001F1EE\U0001F1E9", "Z", dash, dash}, "Device code: \U0001F1EE\U0001F1E9Z"},
      {"\xff\xfe", {dash, dash, dash, dash}, "Device code: \xff\xfe"},
  };
  for (const auto& entry : cases) {
    const auto tiles = codeTiles(entry.code);
    EXPECT_EQ(tiles.characters, entry.tiles) << entry.code;
    EXPECT_EQ(tiles.accessibleLabel, entry.label);
  }
  indonesian();
  EXPECT_EQ(codeTiles("AB").accessibleLabel, "Kode perangkat: AB");
}

TEST(CodeTileSize, RowWidthIsSharedAndTheAspectFitsInside) {
  EXPECT_EQ(codeTileSize(400, 1000, false), (ZYLTileSize{91, 91}));
  EXPECT_EQ(codeTileSize(400, 50, false), (ZYLTileSize{50, 50}));
  EXPECT_EQ(codeTileSize(901, 125, true).height, 125);
  EXPECT_EQ(codeTileSize(901, 125, true).width, 200);
  EXPECT_EQ(codeTileSize(10, 10, false), (ZYLTileSize{0, 0}));
  const auto television = codeBoxMeasures(true);
  EXPECT_EQ(television.spacing, 33.5);
  EXPECT_EQ(television.cornerRadius, 25);
  EXPECT_EQ(television.font, (ZYLFontSpec{"Outfit-Medium", 70}));
  EXPECT_EQ(codeBoxMeasures(false).font, (ZYLFontSpec{"Outfit-Medium", 40}));
}

TEST_F(ComponentLooks, RoleSegmentsMarkTheBoundRole) {
  indonesian();
  const auto segments = roleSegments(ZYLUIRole::host);
  EXPECT_EQ(segments[0].role, ZYLUIRole::player);
  EXPECT_EQ(segments[0].title, "Player");
  EXPECT_EQ(segments[0].detail, "Terima stream");
  EXPECT_EQ(segments[0].symbol, "play.rectangle");
  EXPECT_FALSE(segments[0].selected);
  EXPECT_EQ(segments[0].foreground, ZYLDesign::white);
  EXPECT_FALSE(segments[0].background);
  EXPECT_EQ(segments[1].role, ZYLUIRole::host);
  EXPECT_EQ(segments[1].detail, "Kirim langsung");
  EXPECT_EQ(segments[1].symbol, "rectangle.on.rectangle.angled");
  EXPECT_TRUE(segments[1].selected);
  EXPECT_EQ(segments[1].foreground, ZYLDesign::ink);
  EXPECT_EQ(segments[1].background, ZYLDesign::gold);
  EXPECT_EQ(roleTitleFont(), (ZYLFontSpec{"Outfit-Bold", 14}));
  EXPECT_EQ(roleDetailFont(), (ZYLFontSpec{"Outfit-Regular", 10}));
}

TEST(BundledAssetPath, NamesNeverLeaveTheFolders) {
  const struct {
    std::string name;
    bool usable;
  } cases[] = {
      {"tv_apple", true}, {"", false}, {"../x", false}, {"..", false}, {"a/b", false},
      {"a\\b", false},    {std::string("a\0b", 3), false}, {"tv..x", false},
  };
  for (const auto& entry : cases) EXPECT_EQ(isBundledAssetName(entry.name), entry.usable) << entry.name;
}

TEST(BundledAssetPath, SearchesTheFoldersInOrderOnEveryCall) {
  const zyl::test::TempFolder root;
  const auto first = root.path() / "first";
  const auto second = root.path() / "second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  std::filesystem::create_directories(first / "tv_linux.png");  // a folder is no image
  std::ofstream(second / "tv_linux.png") << "x";
  std::ofstream(root.path() / "x.png") << "x";
  EXPECT_EQ(bundledAssetPath("tv_linux", {first, second}), second / "tv_linux.png");
  EXPECT_EQ(bundledAssetPath("../x", {first}), std::nullopt);
  EXPECT_EQ(bundledAssetPath("tv_apple", {first, second}), std::nullopt);
  std::ofstream(first / "tv_apple.png") << "x";
  EXPECT_EQ(bundledAssetPath("tv_apple", {first, second}), first / "tv_apple.png");
}

TEST(BundledAssetPath, TheBundleResourcesComeFirst) {
  const zyl::test::TempFolder root;
  const zyl::test::ScopedEnvironment bundle("ZYL_BUNDLE_ROOT", root.path().string());
  const auto folders = bundledAssetFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.front(), root.path() / "share" / "zyl-stream" / "Client");
}

}  // namespace
}  // namespace zyl::ui
