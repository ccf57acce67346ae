// Starting and stopping the role: preferences and appearance at launch,
// the key monitor, the first scan, review's capture run, and the player's
// own listener started once the codec inspection is done.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/clock.hpp"
#include "platform/process_arguments.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// The program name goes in front, so callers list just the options; `arguments({})` gives a
// command line without options.
void arguments(std::vector<const char*> list) {
  list.insert(list.begin(), "zyl-stream");
  platform::setProcessArguments(static_cast<int>(list.size()), list.data());
}

// Returns the preferences as JSON text, because the stored entry is a string that holds JSON. The
// "not data" row below stores the parsed object instead and is expected to fall back to the
// defaults.
std::string savedPreferences(const std::string& appearance) {
  PlayerPreferences saved;
  saved.appearance = appearance;
  saved.audio = "Surround 5.1";
  return Json(saved).dump();
}

class WorkspaceStartTest : public test::WorkspaceFixture {
 protected:
  // The process arguments are shared by the whole test binary, so each test starts from an empty
  // command line and not from the options of the test before it.
  void SetUp() override { arguments({}); }
  std::shared_ptr<PlayerWorkspace> workspace(bool review = false) {
    auto made = make(review);
    // The hook stands in for the codec check and counts how often it is asked. It captures the
    // fixture and reads `inspecting` at each call, so a test can end the inspection in the middle
    // of a run.
    made->inspectionChecking = [this] {
      ++inspectionPolls;
      return inspecting;
    };
    return made;
  }

  // While this is true, the workspace is told that the inspection is still running and holds back
  // its listener.
  bool inspecting = false;
  int inspectionPolls = 0;
};

// A command-line option changes the draft and the applied appearance but not the saved
// preferences. With "dark" stored and `--light` given, the draft is "light", the saved value stays
// "dark" and the window port gets light.
TEST_F(WorkspaceStartTest, AppearanceFromTheSavedPreferencesAndTheCommandLine) {
  struct Case {
    const char* name;
    std::optional<Json> stored;
    std::vector<const char*> arguments;
    std::string draft;
    std::string saved;
    AppearanceChoice applied;
  };
  // `--light` beats `--dark` in either order: two rows list them in opposite orders and both end
  // in light. An unknown word such as "sepia" is kept in the draft and the saved preferences, but
  // system is what gets applied.
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt, {}, "system", "system", AppearanceChoice::system},
      {"saved dark", savedPreferences("dark"), {}, "dark", "dark", AppearanceChoice::dark},
      {"--dark", std::nullopt, {"--dark"}, "dark", "system", AppearanceChoice::dark},
      {"--light wins", std::nullopt, {"--light", "--dark"}, "light", "system", AppearanceChoice::light},
      {"over saved", savedPreferences("dark"), {"--dark", "--light"}, "light", "dark", AppearanceChoice::light},
      {"undecodable", Json("{\"appearance\": \"dark\"}"), {}, "system", "system", AppearanceChoice::system},
      {"not data", Json::parse(savedPreferences("dark")), {}, "system", "system", AppearanceChoice::system},
      {"unknown word", savedPreferences("sepia"), {}, "sepia", "sepia", AppearanceChoice::system},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Review mode: no listener and no scan get in the way.
    if (entry.stored) suite(true).set("preferences", *entry.stored);
    else suite(true).remove("preferences");
    arguments(entry.arguments);
    // A fresh recorder for each row keeps the appearance list down to the single entry expected
    // below.
    windows = std::make_shared<RecordingPlayerWindows>();
    const auto player = workspace(true);
    player->start();
    EXPECT_EQ(player->draft.current()->appearance, entry.draft);
    EXPECT_EQ(player->preferences.current()->appearance, entry.saved);
    EXPECT_EQ(windows->appearances, std::vector<AppearanceChoice>{entry.applied});
    // The audio check applies just to rows whose stored text decodes. The name is compared as a
    // `std::string`, since comparing two `const char*` would compare addresses and not the words.
    if (entry.stored && entry.stored->is_string() && entry.name != std::string("undecodable")) {
      EXPECT_EQ(player->preferences.current()->audio, "Surround 5.1");
      EXPECT_EQ(player->draft.current()->audio, "Surround 5.1");
    }
  }
}

// Start sets up fonts, appearance and key monitor in that order, then leaves the listener task and
// the first scan running. The recorded call list has to match exactly, so a new step in start has
// to be added here too.
TEST_F(WorkspaceStartTest, StartsOnceInOrder) {
  const auto player = workspace();
  player->start();
  EXPECT_EQ(windows->calls, (std::vector<std::string>{"fonts", "appearance", "install monitor"}));
  EXPECT_TRUE(player->keyboardMonitor);
  EXPECT_TRUE(player->receiverStartup);
  EXPECT_TRUE(*player->searching.current());
  runUntil([&] { return !*player->searching.current(); });
  EXPECT_EQ(scripted.scans, 1);

  player->start();
  runUntil([&] { return true; });
  EXPECT_EQ(windows->calls.size(), 3u) << "a second start does nothing";
  EXPECT_EQ(scripted.scans, 1);

  // The monitor passes key events on while no shortcut takes them.
  PlayerKeyEvent event;
  // The key window names a session that was not opened in this test, so no shortcut can claim the
  // event.
  event.keyWindow = "session:one";
  event.characters = "q";
  EXPECT_FALSE(windows->keyDown(event));

  player->shutdown();
  EXPECT_FALSE(windows->monitorInstalled());
  EXPECT_FALSE(player->keyboardMonitor);
  EXPECT_FALSE(player->receiverStartup);
  // Shutdown may be called twice; the count below shows that the monitor is removed by the first
  // call alone.
  player->shutdown();
  EXPECT_EQ(std::count(windows->calls.begin(), windows->calls.end(), "remove monitor"), 1);
}

TEST_F(WorkspaceStartTest, TheShellsAppearanceHookReplacesTheWindowPort) {
  const auto player = workspace(true);
  int applied = 0;
  // The hook has to be in place before start, because start is what applies the appearance. The
  // `--dark` option still reaches the draft, while the window port is left out.
  player->appearanceChanged = [&] { ++applied; };
  arguments({"--dark"});
  player->start();
  EXPECT_EQ(applied, 1);
  EXPECT_TRUE(windows->appearances.empty());
  EXPECT_EQ(player->draft.current()->appearance, "dark");
}

TEST_F(WorkspaceStartTest, ReviewSchedulesTheCaptureASecondLaterAndNeitherScansNorListens) {
  // Under the test clock time moves just by `advance`, which lets the steps of 999 ms and 1 ms pin
  // the delay to exactly one second.
  platform::ScopedTestClock clock;
  // Only an option followed by a folder leads to a capture run; `--capture` without a value and an
  // empty command line both leave the list empty.
  for (const auto& [list, expected] :
       std::vector<std::pair<std::vector<const char*>, std::vector<std::string>>>{
           {{"--capture", "shots"}, {"shots"}}, {{"--capture"}, {}}, {{}, {}}}) {
    arguments(list);
    const auto player = workspace(true);
    std::vector<std::string> captures;
    player->captureRun = [&](const std::string& folder) { captures.push_back(folder); };
    player->start();
    mainQueue.runPending();
    clock.advance(999ms);
    mainQueue.runPending();
    EXPECT_TRUE(captures.empty());
    clock.advance(1ms);
    mainQueue.runPending();
    EXPECT_EQ(captures, expected);
    EXPECT_FALSE(player->receiverStartup);
    EXPECT_FALSE(*player->searching.current());
    EXPECT_EQ(player->desktop->localListener(), nullptr);
  }
  // Both counters belong to the fixture and add up over the three rows, so zero here covers every
  // start above.
  EXPECT_EQ(scripted.scans, 0);
  EXPECT_EQ(inspectionPolls, 0);
}

TEST_F(WorkspaceStartTest, TheListenerStartsOnlyAfterTheCodecInspection) {
  platform::ScopedTestClock clock;
  inspecting = true;
  const auto player = workspace();
  player->start();
  // Twenty steps of 100 ms make two seconds of waiting. The check for at least 20 polls therefore
  // demands about one poll per step, with no listener in the meantime.
  for (int step = 0; step < 20; ++step) {
    mainQueue.runPending();
    clock.advance(100ms);
  }
  mainQueue.runPending();
  EXPECT_GE(inspectionPolls, 20);
  EXPECT_EQ(player->desktop->localListener(), nullptr);

  inspecting = false;
  // The startup task waits on the test clock, so the predicate has to move time itself; without
  // that the wait would not end.
  runUntil([&] {
    clock.advance(100ms);
    return player->receiverStartup->done();
  });
  // A result entry under this name stands for a failed startup, so its absence means success.
  EXPECT_FALSE(player->results.current()->contains("receiver-startup"));
  const auto listener = player->desktop->localListener();
  ASSERT_TRUE(listener && listener->port());
  ASSERT_NE(player->desktop->localAccess(), nullptr);

  // The player presents its own identity: a client pinned to it gets in.
  const std::string playerKey =
      core::ZYLDeviceIdentity(PlayerPeerConnection::kPlayerNamespace).fingerprint();
  EXPECT_EQ(player->desktop->localAccess()->store()->key(), playerKey);
  EXPECT_EQ(player->desktop->localAccess()->store()->role(), "player");
  EXPECT_EQ(player->desktop->localAccess()->store()->id(), suite().string("player.deviceID"));
  // The connecting side keeps its identity in a keychain below the test folder, apart from the
  // player's own.
  const core::ZYLDeviceIdentity hostIdentity("com.zyl.test.host", platform::Keychain(folder.path() / "host"));
  // The policy refuses a key by throwing, so returning normally accepts the player's key.
  auto pinned = core::ZYLPeerTrustPolicy::local([playerKey](const std::string& presented) {
    if (presented != playerKey) throw std::runtime_error("another key");
  });
  const auto client = core::ZYLSecureConnection::connect("127.0.0.1", *listener->port(), hostIdentity,
                                                         core::ZYLTrustStore::create("com.zyl.test.host"), pinned, 6s);
  ASSERT_NE(client, nullptr);
  client->close();

  player->shutdown();
  EXPECT_EQ(player->desktop->localListener(), nullptr);
}

TEST_F(WorkspaceStartTest, AnUnreadableKeychainIsOneResultAndNoRetry) {
  {
    // A plain file now sits where the keychain directory is expected, so the keychain cannot be
    // opened there.
    std::ofstream occupied(folder.path() / "keychain-file");
  }
  zyl::test::ScopedEnvironment broken{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain-file").string()};
  const auto player = workspace();
  player->start();
  runUntil([&] { return player->receiverStartup->done(); });
  const auto results = *player->results.current();
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results.contains("receiver-startup"));
  EXPECT_FALSE(results.at("receiver-startup").empty());
  // The poll count is taken after the failure. A later search that started the listener again
  // would ask for the inspection state again and raise it.
  const int polls = inspectionPolls;
  player->search();
  runUntil([&] { return !*player->searching.current(); });
  EXPECT_EQ(inspectionPolls, polls) << "not retried";
  EXPECT_EQ(player->desktop->localListener(), nullptr);
}

TEST_F(WorkspaceStartTest, ShutdownDuringTheWaitLeavesNoListenerAndNoTask) {
  platform::ScopedTestClock clock;
  inspecting = true;
  auto player = workspace();
  player->start();
  mainQueue.runPending();
  clock.advance(100ms);
  mainQueue.runPending();
  // The handle is copied because shutdown clears `receiverStartup`, and the test still has to
  // watch the task end.
  const PlayerWorkspace::Task<> startup = *player->receiverStartup;
  ASSERT_FALSE(startup.done());

  player->shutdown();
  // `inspecting` is still true here, so the task can finish only because shutdown stopped it, not
  // because the inspection ended.
  runUntil([&] { return startup.done(); });
  // Even with the inspection over and a further second gone by, no listener may appear.
  inspecting = false;
  clock.advance(1s);
  mainQueue.runPending();
  EXPECT_EQ(player->desktop->localListener(), nullptr);
  EXPECT_FALSE(player->receiverStartup);
  EXPECT_TRUE(player->results.current()->empty());

  // Nothing else holds the workspace.
  std::weak_ptr<PlayerWorkspace> weak = player;
  // The fixture's list and the local pointer are both let go. If the weak pointer then expires, no
  // task, timer or hook keeps a strong reference to the workspace.
  made_.clear();
  player.reset();
  mainQueue.runPending();
  EXPECT_TRUE(weak.expired());
}

TEST_F(WorkspaceStartTest, QuittingDuringTheWaitStartsNoListener) {
  platform::ScopedTestClock clock;
  inspecting = true;
  const auto player = workspace();
  player->start();
  mainQueue.runPending();
  // Quitting is set while the task waits, and the inspection ends afterwards. The task then has to
  // finish by itself, with neither a listener nor a failure result.
  player->setQuitting(true);
  inspecting = false;
  runUntil([&] {
    clock.advance(100ms);
    return player->receiverStartup->done();
  });
  EXPECT_EQ(player->desktop->localListener(), nullptr);
  EXPECT_TRUE(player->results.current()->empty());
}

}  // namespace
}  // namespace zyl::player
