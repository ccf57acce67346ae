/*
 * Pins the shell's unified rules to literal tables: the starting role, the content of each window,
 * the login item texts, the fitting of a window to the screen and the list of local access
 * destinations. The looping tests stream the row's input or description into the assertion, so a
 * failing row identifies itself. The status texts are compared exactly, so a change of wording has
 * to be made here too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "stream-player/shell/rules/unified_rules.hpp"

namespace zyl::player {
namespace {

// The stored word has to match exactly: "player" in lower case, an empty word and no word at each
// start as Host. Review wins over a stored "Player".
TEST(UnifiedRules, TheRoleAtStartIsPlayerOnlyWhenStoredSoOutsideReview) {
  const struct {
    std::optional<std::string> stored;
    bool review;
    std::string role;
  } cases[] = {
      {"Player", false, "Player"}, {"Host", false, "Host"},    {"Guest", false, "Host"}, {"", false, "Host"},
      {"player", false, "Host"},   {std::nullopt, false, "Host"}, {"Player", true, "Host"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(initialRole(c.stored, c.review), c.role) << c.stored.value_or("<none>") << " review " << c.review;
  }
}

// The two fallbacks differ: an unknown role lands on the player content, an unknown settings
// section on the general one. Lower-case "host" and "player" count as unknown.
TEST(UnifiedRules, EachWindowShowsItsContentByWord) {
  EXPECT_EQ(mainContent("Host"), MainContent::host);
  for (const char* role : {"Player", "", "host", "Guest"}) EXPECT_EQ(mainContent(role), MainContent::player) << role;
  const struct {
    const char* section;
    SettingsContent content;
  } sections[] = {{"Host", SettingsContent::host},     {"Player", SettingsContent::player},
                  {"Umum", SettingsContent::general},  {"", SettingsContent::general},
                  {"Jaringan", SettingsContent::general}, {"player", SettingsContent::general}};
  for (const auto& c : sections) EXPECT_EQ(settingsContent(c.section), c.content) << c.section;
}

TEST(UnifiedRules, TheLoginItemReadsAsItsStatusText) {
  EXPECT_EQ(startupStatusText(LoginItemReading::enabled), "Aktif");
  EXPECT_EQ(startupStatusText(LoginItemReading::notRegistered), "Tidak terdaftar");
  EXPECT_EQ(startupStatusText(LoginItemReading::unavailable), "Tidak tersedia");
  EXPECT_EQ(reviewStartupStatusText(true), "Aktif");
  EXPECT_EQ(reviewStartupStatusText(false), "Tidak terdaftar");
}

// A frame that fits keeps its size and moves only as far as needed: 400 wide at x 900 would end at
// 1300, so x becomes 1024 - 400 = 624.
TEST(UnifiedRules, APresentedWindowFitsTheScreenKeepingItsOrigin) {
  const ShellRect screen{0, 0, 1024, 600};
  const struct {
    const char* what;
    ShellRect frame;
    std::optional<ShellRect> available;
    ShellRect shown;
  } cases[] = {
      {"larger than the screen", {0, 0, 1152, 648}, screen, {0, 0, 1024, 600}},
      {"smaller stays", {10, 20, 400, 300}, screen, {10, 20, 400, 300}},
      {"wider only", {0, 30, 2000, 300}, screen, {0, 30, 1024, 300}},
      {"hanging off the right moves in", {900, 0, 400, 300}, screen, {624, 0, 400, 300}},
      {"above the free area moves down", {0, 10, 400, 300}, ShellRect{0, 24, 1024, 576}, {0, 24, 400, 300}},
      {"no screen", {5, 5, 5000, 5000}, std::nullopt, {5, 5, 5000, 5000}},
  };
  for (const auto& c : cases) EXPECT_EQ(presentedFrame(c.frame, c.available), c.shown) << c.what;
}

// The final flag alone decides: "tv-1" has false and is left out, while "p-2" stays although it is
// "busy". The hosts entry adds nothing, and the receivers' order is kept.
TEST(UnifiedRules, OnlyLocalAccessReceiversBecomeDestinationsAtTheirControlPort) {
  core::ZYLDiscoverySnapshot snapshot;
  snapshot.hosts.push_back({});
  snapshot.receivers.push_back({"tv-1", "Living room", "10.0.0.5", 48201, "idle", false});
  snapshot.receivers.push_back({"p-1", "Laptop", "10.0.0.6", 28001, "idle", true});
  snapshot.receivers.push_back({"p-2", "Desk", "10.0.0.7", 28011, "busy", true});
  const std::vector<host::ZYLHostDestination> expected = {{"p-1", "Laptop", "10.0.0.6", 28001, true},
                                                          {"p-2", "Desk", "10.0.0.7", 28011, true}};
  EXPECT_EQ(localAccessDestinations(snapshot), expected);
  EXPECT_TRUE(localAccessDestinations({}).empty());
}

}  // namespace
}  // namespace zyl::player
