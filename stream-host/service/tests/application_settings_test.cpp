/*
 * Checks how helper settings are kept in user defaults, with a separate group of keys for each
 * launch profile. A launch mode selects the profile, save writes under that profile's prefix, load
 * falls back to defaults for missing or unusable values, and reset clears the groups while leaving
 * other keys alone. The exit timeout is held between 0 and 60 on save and again on load, so a
 * value written by other means is covered too. Each fixture test works on its own defaults file in
 * a temporary folder.
 */
#include "stream-host/service/application_settings.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

class ApplicationSettingsTest : public testing::Test {
 protected:
  zyl::test::TempFolder folder;
  platform::UserDefaults defaults{"com.zyl.test", folder.path()};
};

TEST(ApplicationSettings, ProfileOfALaunchMode) {
  // The game prefix needs its colon, but the id after it may be empty: "steam_game:" selects the
  // game profile even though it gives no Steam address. Matching is case-sensitive, and a mode
  // that is not recognized falls to desktop.
  const std::pair<const char*, MacApplicationProfile> cases[] = {
      {"desktop", MacApplicationProfile::desktop},
      {"steam_big_picture", MacApplicationProfile::steamBigPicture},
      {"steam_game:570", MacApplicationProfile::steamGame},
      {"steam_game:", MacApplicationProfile::steamGame},
      {"steam_game", MacApplicationProfile::desktop},
      {"STEAM_BIG_PICTURE", MacApplicationProfile::desktop},
      {"", MacApplicationProfile::desktop},
  };
  for (const auto& [mode, profile] : cases) EXPECT_EQ(applicationProfile(mode), profile) << mode;
}

TEST_F(ApplicationSettingsTest, SaveAndLoadPerProfileWithClamping) {
  MacApplicationSettings steam{"/opt/helper.desktop", "helper.desktop", "Helper",
                               MacApplicationFinishBehavior::closeIfLaunched, 90};
  steam.save(MacApplicationProfile::steamGame, defaults);
  EXPECT_EQ(defaults.integer("application.steam_game.exitTimeout"), 60);
  EXPECT_EQ(defaults.string("application.steam_game.finishBehavior"), "closeIfLaunched");
  // save wrote 60 for the 90 without changing the object, so the object is brought to 60 here
  // before it is compared with the loaded copy.
  steam.exitTimeout = 60;
  EXPECT_EQ(MacApplicationSettings::load(MacApplicationProfile::steamGame, defaults), steam);
  // Other profiles keep their defaults.
  EXPECT_EQ(MacApplicationSettings::load(MacApplicationProfile::desktop, defaults), MacApplicationSettings{});
  EXPECT_EQ(MacApplicationSettings{}.exitTimeout, 5);

  // Absent texts remove their keys.
  MacApplicationSettings cleared{std::nullopt, std::nullopt, std::nullopt, MacApplicationFinishBehavior::leaveRunning, -4};
  // Written over the earlier values, so an absent path must erase the stored one; otherwise load
  // would bring the old helper back. The timeout of -4 comes back as 0.
  cleared.save(MacApplicationProfile::steamGame, defaults);
  EXPECT_FALSE(defaults.object("application.steam_game.helperPath"));
  EXPECT_EQ(MacApplicationSettings::load(MacApplicationProfile::steamGame, defaults).exitTimeout, 0);
}

TEST_F(ApplicationSettingsTest, StoredValuesOutOfRangeOrUnknownAreRead) {
  struct Case {
    platform::Json behavior;
    platform::Json timeout;
    MacApplicationFinishBehavior expectedBehavior;
    int expectedTimeout;
  };
  // The behavior must match its stored spelling exactly, or leaveRunning is used. A number loses
  // its fraction and is held to the range: 7.9 gives 7, -1 gives 0, and 1e300, far too large for
  // an int, gives 60. The text "20" is not taken as a number, so the default of 5 stands.
  const Case cases[] = {
      {"closeIfLaunched", 12, MacApplicationFinishBehavior::closeIfLaunched, 12},
      {"CloseIfLaunched", 90, MacApplicationFinishBehavior::leaveRunning, 60},
      {"close", -1, MacApplicationFinishBehavior::leaveRunning, 0},
      {true, 7.9, MacApplicationFinishBehavior::leaveRunning, 7},
      {nullptr, "20", MacApplicationFinishBehavior::leaveRunning, 5},
      {nullptr, 1e300, MacApplicationFinishBehavior::leaveRunning, 60},
  };
  for (const auto& c : cases) {
    // Both keys are set on each pass, so no value from the row before can decide the result.
    defaults.set("application.desktop.finishBehavior", c.behavior);
    defaults.set("application.desktop.exitTimeout", c.timeout);
    const auto loaded = MacApplicationSettings::load(MacApplicationProfile::desktop, defaults);
    EXPECT_EQ(loaded.finishBehavior, c.expectedBehavior) << c.behavior;
    EXPECT_EQ(loaded.exitTimeout, c.expectedTimeout) << c.timeout;
  }
}

TEST_F(ApplicationSettingsTest, ResetRemovesAllFifteenKeysAndNothingElse) {
  const MacApplicationSettings full{"/a", "a", "A", MacApplicationFinishBehavior::closeIfLaunched, 3};
  for (const auto profile :
       {MacApplicationProfile::desktop, MacApplicationProfile::steamBigPicture, MacApplicationProfile::steamGame}) {
    full.save(profile, defaults);
  }
  defaults.set("language", "id");
  std::ifstream saved(defaults.file());
  // Three profiles with five keys each make 15, and the language key makes 16. It stands for the
  // settings that reset must leave alone.
  EXPECT_EQ(platform::parseJson(std::string(std::istreambuf_iterator<char>(saved), {})).size(), 16u);

  MacApplicationSettings::reset(defaults);
  EXPECT_TRUE(defaults.synchronize());
  std::ifstream reset(defaults.file());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reset), {}), R"({"language":"id"})");
}

}  // namespace
}  // namespace zyl::host
