#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "stream-player/model/computer_catalog.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "stream-player/workspace/tests/support/recording_windows.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using platform::Json;

class PlayerWorkspaceTest : public ::testing::Test {
 protected:
  platform::UserDefaults suite(bool review) { return PlayerWorkspace::suite(review, folder.path()); }

  // A workspace whose scanner and codec inspection are recorded, not run.
  std::shared_ptr<PlayerWorkspace> make(bool review) {
    return PlayerWorkspace::create(
        review, suite(review), 0, [this]() -> PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> {
          ++scans;
          co_return core::ZYLDiscoverySnapshot{};
        },
        [this] { ++inspections; });
  }

  static std::string storedCatalog() {
    PlayerComputer first;
    first.id = "FIRST";
    first.name = "Studio";
    first.address = "192.168.1.20";
    first.platform = "Linux";
    first.environment = "PERSONAL";
    first.origin = ComputerOrigin::manual;
    PlayerComputer second = first;
    second.id = "SECOND";
    second.origin = ComputerOrigin::discovery;
    second.advertisedID = "host-2";
    return *ComputerCatalog::encode({first, second});
  }

  platform::TestMainQueue mainQueue;
  test::TempFolder folder;
  int scans = 0;
  int inspections = 0;
};

TEST_F(PlayerWorkspaceTest, NothingStoredGivesNoComputersAndNoSelection) {
  const auto workspace = make(false);
  EXPECT_TRUE(workspace->computers.current()->empty());
  EXPECT_EQ(*workspace->selected.current(), "");
  EXPECT_TRUE(workspace->internetAutoJoin.empty());
  EXPECT_TRUE(workspace->state.current()->sessions.empty());
  EXPECT_EQ(*workspace->settingsCategory.current(), SettingsCategory::general);
  EXPECT_EQ(*workspace->preferences.current(), PlayerPreferences{});
  EXPECT_EQ(*workspace->draft.current(), PlayerPreferences{});
  EXPECT_FALSE(*workspace->searching.current());
  EXPECT_FALSE(*workspace->quitting.current());
  EXPECT_FALSE(workspace->isReview);
  EXPECT_EQ(workspace->desktop->port, 0);
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(workspace->defaults.file().filename(), "com.zyl.stream.player.macos.development.json");
}

TEST_F(PlayerWorkspaceTest, StoredCatalogIsRestoredAndTheFirstSelected) {
  suite(false).set("computers", storedCatalog());
  const auto workspace = make(false);
  const auto& computers = *workspace->computers.current();
  ASSERT_EQ(computers.size(), 2u);
  EXPECT_EQ(computers[1].advertisedID, "host-2");
  EXPECT_EQ(computers[1].hostState, "offline");
  EXPECT_EQ(*workspace->selected.current(), "FIRST");
}

TEST_F(PlayerWorkspaceTest, MalformedCatalogGivesNoComputers) {
  for (const Json& stored : {Json("[{\"id\": 1}]"), Json("{}"), Json::array({Json::object()}), Json(7)}) {
    suite(false).set("computers", stored);
    const auto workspace = make(false);
    EXPECT_TRUE(workspace->computers.current()->empty()) << stored.dump();
    EXPECT_EQ(*workspace->selected.current(), "") << stored.dump();
  }
}

TEST_F(PlayerWorkspaceTest, ReviewShowsTheSamplesAndLeavesTheStoredCatalogAlone) {
  auto defaults = suite(true);
  defaults.set("computers", storedCatalog());
  const auto workspace = make(true);
  const auto& computers = *workspace->computers.current();
  ASSERT_EQ(computers.size(), 3u);
  EXPECT_EQ(computers[0].id, "review-lab");
  EXPECT_EQ(computers[0].environment, "LAB");
  EXPECT_TRUE(computers[1].online);
  EXPECT_EQ(computers[2].name, "WINDOWS-OFFICE");
  EXPECT_FALSE(computers[2].online);
  for (const auto& computer : computers) {
    EXPECT_EQ(computer.origin, ComputerOrigin::review);
    EXPECT_EQ(computer.hostState, "offline");
  }
  EXPECT_EQ(*workspace->selected.current(), "review-lab");
  EXPECT_TRUE(workspace->isReview);
  EXPECT_EQ(defaults.string("computers"), storedCatalog());
  EXPECT_EQ(workspace->defaults.file().filename(), "com.zyl.stream.unified.review.player.json");
}

TEST_F(PlayerWorkspaceTest, CodecInspectionStartsOnceOutsideReviewOnly) {
  const auto player = make(false);
  EXPECT_EQ(inspections, 1);
  const auto review = make(true);
  EXPECT_EQ(inspections, 1);
}

TEST_F(PlayerWorkspaceTest, AutoJoinMapIsKeptOnlyWhole) {
  const auto map = [](std::size_t count) {
    Json value = Json::object();
    for (std::size_t index = 0; index < count; ++index) value["key-" + std::to_string(index)] = index % 2 == 0;
    return value;
  };
  const auto withEntry = [&](const std::string& key, Json entry) {
    Json value = map(3);
    value[key] = std::move(entry);
    return value;
  };
  const std::vector<std::tuple<std::string, Json, std::size_t>> cases = {
      {"256 entries", map(256), 256},
      {"512-byte key", withEntry(std::string(512, 'k'), true), 4},
      {"257 entries", map(257), 0},
      {"empty key", withEntry("", true), 0},
      {"513-byte key", withEntry(std::string(513, 'k'), true), 0},
      {"string value", withEntry("pair", "true"), 0},
      {"number value", withEntry("pair", 1), 0},
      {"an array", Json::array({true}), 0},
  };
  for (const auto& [name, stored, kept] : cases) {
    suite(false).set("internetAutoJoin", stored);
    const auto workspace = make(false);
    EXPECT_EQ(workspace->internetAutoJoin.size(), kept) << name;
  }
  suite(false).set("internetAutoJoin", Json{{"a", false}, {"b", true}});
  EXPECT_EQ(make(false)->internetAutoJoin, (std::map<std::string, bool>{{"a", false}, {"b", true}}));
}

TEST_F(PlayerWorkspaceTest, HandlersOfAGoneWorkspaceDoNothing) {
  auto workspace = make(false);
  const std::shared_ptr<DesktopSessions> desktop = workspace->desktop;
  EXPECT_EQ(desktop->localPreferences(), PlayerStreamingPreferences{});
  std::weak_ptr<PlayerWorkspace> weak = workspace;
  workspace.reset();
  ASSERT_TRUE(weak.expired());
  bool retried = false;
  desktop->smartPreflightFailed("text", [&] { retried = true; });
  desktop->changed("id", "Koneksi terputus");
  desktop->ready("id", "Layar utama");
  desktop->featuresChanged("id", nullptr);
  desktop->ended("id", "stopped");
  EXPECT_FALSE(retried);
  EXPECT_EQ(desktop->localPreferences(), PlayerStreamingPreferences{});
  EXPECT_EQ(mainQueue.runPending(), 0u);
}

TEST_F(PlayerWorkspaceTest, TheShellsWindowsAreKeptByKey) {
  const auto workspace = make(false);
  const auto windows = std::make_shared<RecordingPlayerWindows>();
  workspace->windows = windows;
  EXPECT_FALSE(workspace->windows->isOpen("manager"));
  workspace->windows->registerWindow("manager", std::make_shared<PlayerWindow>());
  workspace->windows->registerWindow("settings", std::make_shared<PlayerWindow>());
  workspace->windows->registerWindow("manager", std::make_shared<PlayerWindow>());
  EXPECT_TRUE(workspace->windows->isOpen("settings"));
  EXPECT_EQ(workspace->windows->keys(), (std::vector<std::string>{"manager", "settings"}));
  EXPECT_EQ(windows->registered, (std::vector<std::string>{"manager", "settings", "manager"}));
}

}  // namespace
}  // namespace zyl::player
