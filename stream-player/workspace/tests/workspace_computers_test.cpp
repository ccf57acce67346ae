// The catalog through the workspace: scans folded in, hosts that moved
// losing their connection and request, failed scans, typed-in entries,
// removal and lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "smart-client/desktop/desktop_media_profile.hpp"
#include "stream-player/model/computer_catalog.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

using Record = DesktopSessions::Record;

// Drives the catalog through the workspace's public calls and checks what stays in memory, in the
// stored defaults and in the things tied to a computer: its connection in `peers`, its desktop
// request and its result text. Scans take their answers from the scripted scanner, so an answer
// has to be queued before scan() runs. Desktop requests stay parked at their media step, which
// keeps them there to be dropped or kept. Opening a session through setStateForTest marks its
// window as open, and that protects the computer or its session in several tests.
core::ZYLDiscoveredHost host(std::string id, std::string address, std::string system = "windows",
                             std::string mode = "push") {
  core::ZYLDiscoveredHost value;
  value.id = std::move(id);
  // Reads `value.id`, since the parameter has been moved from. "windows-lower" becomes "Host
  // windows-"; an empty id just gives "Host ".
  value.name = "Host " + value.id.substr(0, 8);
  value.address = std::move(address);
  value.enginePort = 48300;
  value.controlPort = 48301;
  value.state = "ready";
  value.operatingSystem = std::move(system);
  value.launchModes = {"desktop"};
  value.mode = std::move(mode);
  return value;
}

// A computer as the workspace makes one without discovery data.
PlayerComputer typedIn(std::string id, std::string name, std::string address) {
  // Results are compared with this value as a whole, so a field not set here must also be left at
  // its default by the workspace.
  PlayerComputer computer;
  computer.id = std::move(id);
  computer.name = std::move(name);
  computer.address = std::move(address);
  computer.platform = "Belum diketahui";
  computer.environment = "PERSONAL";
  computer.origin = ComputerOrigin::manual;
  computer.hostState = "offline";
  return computer;
}

core::ZYLDiscoverySnapshot snapshot(std::vector<core::ZYLDiscoveredHost> hosts) {
  core::ZYLDiscoverySnapshot value;
  value.hosts = std::move(hosts);
  return value;
}

class WorkspaceComputersTest : public test::WorkspaceFixture {
 protected:
  std::shared_ptr<PlayerWorkspace> workspace(bool review = false) {
    auto made = make(review);
    // Desktop requests wait at their media step until the test ends.
    made->desktop->steps.prepareMedia = [](Record, PlayerStreamingPreferences, auto) -> PlayerWorkspace::Task<> {
      co_await platform::OneShot<bool>();
    };
    return made;
  }
  // search() only starts the work; `searching` falling back to false marks its end, for a failed
  // scan too. This relies on search() raising the flag before it returns, or the wait would be
  // over at once.
  void scan(PlayerWorkspace& workspace) {
    workspace.search();
    runUntil([&] { return !*workspace.searching.current(); });
  }
  // Maps the id a host announces to the catalog's own id, under which peers, requests and results
  // are kept. An empty text means that no such host is listed.
  static std::string idOf(const PlayerWorkspace& workspace, const std::string& advertised) {
    for (const auto& computer : *workspace.computers.current()) {
      if (computer.advertisedID == advertised) return computer.id;
    }
    return "";
  }
  // A pending desktop request for computer `id`, authorised by `pair`.
  void requestDesktop(PlayerWorkspace& workspace, const zyl::test::PlayerPair& pair, const std::string& id) {
    workspace.desktop->request(pair.target(id), smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                               PlayerStreamingPreferences{}, std::nullopt);
    // A failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_NE(workspace.desktop->context(id), nullptr);
  }
  // Puts a connection into the map directly, with callbacks that do nothing, so a test can see
  // whether the workspace drops it. The tests call it before requestDesktop, because computer()
  // answers with the session's computer once a request exists.
  void addPeer(PlayerWorkspace& workspace, const std::string& id) {
    workspace.peers[id] = PlayerPeerConnection::create(workspace.computer(id), workspace.defaults,
                                                       std::string(PlayerPeerConnection::kPlayerNamespace),
                                                       std::nullopt, [](const std::string&) {}, [](const std::string&) {});
  }
  // Opens the suite anew on each call, so the answer comes from what was stored, not from the
  // workspace's list. It is empty when nothing has been stored.
  std::optional<std::string> storedComputers() { return suite().string("computers"); }
};

TEST_F(WorkspaceComputersTest, AScanAddsOnlyUsableHosts) {
  const auto player = workspace();
  // Two of the six get in. Each of the others has one thing against it: a capitalised system name,
  // the invite mode, an empty id, or an id of 161 characters where 160 still passes.
  std::vector<core::ZYLDiscoveredHost> hosts = {
      host("windows-lower", "10.0.0.1"),          host("windows-upper", "10.0.0.2", "Windows"),
      host("invite-mode", "10.0.0.3", "linux", "invite"), host("", "10.0.0.4"),
      host(std::string(160, 'a'), "10.0.0.5", "macos"),  host(std::string(161, 'b'), "10.0.0.6", "linux"),
  };
  scripted.answers.push_back(snapshot(hosts));
  std::vector<core::ZYLDiscoverySnapshot> told;
  player->discovered = [&](const core::ZYLDiscoverySnapshot& value) { told.push_back(value); };
  scan(*player);

  ASSERT_EQ(told.size(), 1u);
  // The callback gets the snapshot as it was scanned, all six hosts, before unusable ones are left
  // out.
  EXPECT_EQ(told[0].hosts.size(), hosts.size());
  const auto& computers = *player->computers.current();
  ASSERT_EQ(computers.size(), 2u);
  EXPECT_EQ(computers[0].advertisedID, "windows-lower");
  EXPECT_EQ(computers[0].platform, "Windows");
  EXPECT_TRUE(computers[0].online);
  EXPECT_EQ(computers[1].advertisedID, std::string(160, 'a'));
  EXPECT_EQ(computers[1].platform, "macOS");
  // Nothing was selected before, so the first host added becomes the selection.
  EXPECT_EQ(*player->selected.current(), computers[0].id);
  EXPECT_EQ(ComputerCatalog::decode(storedComputers()).size(), 2u) << "persisted";
  EXPECT_FALSE(player->discoveryTask);
}

TEST_F(WorkspaceComputersTest, AHostThatMovedKeepsItsIdAndLosesItsConnectionAndRequest) {
  const auto player = workspace();
  scripted.answers.push_back(snapshot({host("moving", "10.0.0.1"), host("shown", "10.0.0.2"), host("still", "10.0.0.3")}));
  scan(*player);
  const std::string moving = idOf(*player, "moving");
  const std::string shown = idOf(*player, "shown");
  const std::string still = idOf(*player, "still");
  const zyl::test::PlayerPair pairA(3, zyl::test::key64('a'));
  const zyl::test::PlayerPair pairC(3, zyl::test::key64('c'));
  const zyl::test::PlayerPair pairD(3, zyl::test::key64('d'));
  // Gives all three hosts the same things to lose, a connection and a pending request, each under
  // its own key. What is missing after the second scan is then due to the move alone.
  for (const auto& [id, pair] : {std::pair{moving, &pairA}, {shown, &pairC}, {still, &pairD}}) {
    addPeer(*player, id);
    requestDesktop(*player, *pair, id);
  }
  // An open window for `shown` is the one difference that should save its request when it moves.
  ReviewSessionState state;
  state.open(shown, true);
  player->setStateForTest(state);

  auto movedShown = host("shown", "10.0.0.2");
  // The address stays and only the control port goes from 48301 to 48400, which already counts as
  // a move. "moving" changes its address instead, and "still" changes nothing.
  movedShown.controlPort = 48400;
  scripted.answers.push_back(snapshot({host("moving", "10.0.0.9"), movedShown, host("still", "10.0.0.3")}));
  scan(*player);

  EXPECT_EQ(idOf(*player, "moving"), moving);
  EXPECT_EQ(player->computer(moving).id, moving);
  // Both moved hosts lose their connection, as it leads to the old place. The request goes too,
  // unless a session window is open on it.
  EXPECT_FALSE(player->peers.contains(moving));
  EXPECT_EQ(player->desktop->context(moving), nullptr);
  EXPECT_FALSE(player->peers.contains(shown));
  EXPECT_NE(player->desktop->context(shown), nullptr) << "its session window is open";
  EXPECT_TRUE(player->peers.contains(still));
  EXPECT_NE(player->desktop->context(still), nullptr);
  const auto stored = ComputerCatalog::decode(storedComputers());
  const auto entry = std::find_if(stored.begin(), stored.end(), [&](const auto& c) { return c.id == moving; });
  ASSERT_NE(entry, stored.end());
  EXPECT_EQ(entry->address, "10.0.0.9");
}

TEST_F(WorkspaceComputersTest, TwoSearchesRunOneScan) {
  const auto player = workspace();
  // Keeps the first scan waiting, so the later calls come while it is still running.
  scripted.hold.emplace();
  player->search();
  player->search();
  runUntil([&] { return scripted.scans == 1; });
  // One more turn of the queue, so that a second scan started by the earlier calls would be
  // counted by now.
  mainQueue.runPending();
  // The third call comes with the scan already under way, unlike the first two, which came before
  // the queue had run.
  player->search();
  EXPECT_TRUE(*player->searching.current());
  EXPECT_TRUE(player->discoveryTask);
  scripted.hold->give(true);
  runUntil([&] { return !*player->searching.current(); });
  EXPECT_EQ(scripted.scans, 1);
  EXPECT_FALSE(player->discoveryTask);
}

TEST_F(WorkspaceComputersTest, AFailedScanTurnsTheCatalogOfflineWithoutWritingIt) {
  for (const bool managerOpen : {true, false}) {
    SCOPED_TRACE(managerOpen ? "manager open" : "no manager");
    // Both rounds share one folder, so the first round's catalog has to go or the second would
    // start with a computer in it.
    suite().remove("computers");
    // Replaced before workspace() is called, because make() hands this object to the new
    // workspace. It also starts each round with no alerts and no manager window.
    windows = std::make_shared<RecordingPlayerWindows>();
    const auto player = workspace();
    if (managerOpen) windows->registerWindow("manager", std::make_shared<PlayerWindow>());
    scripted.answers.push_back(snapshot({host("online", "10.0.0.1")}));
    scan(*player);
    const auto written = storedComputers();
    ASSERT_TRUE(written);

    // A text instead of a snapshot makes the scripted scanner throw it, and it comes back as the
    // alert's detail.
    scripted.answers.push_back(std::string("network down"));
    scan(*player);
    ASSERT_EQ(player->computers.current()->size(), 1u);
    EXPECT_FALSE(player->computers.current()->front().online);
    // The host is offline in memory, but the stored text is the very one written after the good
    // scan.
    EXPECT_EQ(storedComputers(), written);
    if (managerOpen) {
      ASSERT_EQ(windows->alerts.size(), 1u);
      const auto& alert = windows->alerts[0];
      EXPECT_EQ(alert.key, "manager");
      EXPECT_EQ(alert.message, "Host tidak dapat dijangkau");
      EXPECT_EQ(alert.detail, "network down");
      EXPECT_EQ(alert.buttons, std::vector<std::string>{"Kembali"});
    } else {
      // With no manager window to carry the alert, the failure shows in the catalog alone.
      EXPECT_TRUE(windows->alerts.empty());
    }
    EXPECT_FALSE(player->discoveryTask);
  }
}

TEST_F(WorkspaceComputersTest, ReviewScansOnlyShowSearchingForASecond) {
  // Has to exist before search(), so that the one-second wait is measured on this clock.
  platform::ScopedTestClock clock;
  const auto player = workspace(true);
  player->search();
  // Lets the search reach its wait before time moves. The steps then add up to 999 ms, still
  // searching, and 1000 ms, done.
  mainQueue.runPending();
  EXPECT_TRUE(*player->searching.current());
  clock.advance(std::chrono::milliseconds(999));
  mainQueue.runPending();
  EXPECT_TRUE(*player->searching.current());
  clock.advance(std::chrono::milliseconds(1));
  mainQueue.runPending();
  EXPECT_FALSE(*player->searching.current());
  // The scanner was not asked at all, and the three sample computers are still there.
  EXPECT_EQ(scripted.scans, 0);
  EXPECT_EQ(player->computers.current()->size(), 3u);
}

TEST_F(WorkspaceComputersTest, AddedComputers) {
  const auto player = workspace();
  const std::string named = player->addComputer("Studio", "10.0.0.5", "Linux");
  const std::string unnamed = player->addComputer("", "10.0.0.6");
  // The generated id is an upper-case random UUID: the third group starts with the version digit
  // 4, the fourth with 8, 9, A or B.
  EXPECT_TRUE(std::regex_match(unnamed, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << unnamed;
  EXPECT_EQ(*player->selected.current(), unnamed);
  const auto stored = ComputerCatalog::decode(storedComputers());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].id, named);
  EXPECT_EQ(stored[0].platform, "Linux");
  const PlayerComputer expected = typedIn(unnamed, "10.0.0.6", "10.0.0.6");
  EXPECT_EQ(stored[1], expected);
  EXPECT_EQ(player->computers.current()->back(), expected);

  const auto review = workspace(true);
  const std::string sample = review->addComputer("", "192.0.2.40");
  // The platform was left out here as well, yet review mode fills in "Windows" where the other
  // workspace has "Belum diketahui". The new entry makes four with the three samples.
  EXPECT_EQ(review->computer(sample).platform, "Windows");
  EXPECT_EQ(review->computer(sample).origin, ComputerOrigin::review);
  EXPECT_EQ(review->computers.current()->size(), 4u);
  EXPECT_FALSE(suite(true).object("computers")) << "review writes nothing";
}

TEST_F(WorkspaceComputersTest, EditingNamesAndPlatforms) {
  const auto player = workspace();
  const std::string id = player->addComputer("Studio", "10.0.0.5");
  const std::string other = player->addComputer("Office", "10.0.0.6");
  ReviewSessionState state;
  state.open(other, true);
  player->setStateForTest(state);
  // Three refusals: an empty name, an id not in the catalog, and a computer whose session window
  // is open. The last must also leave the old name in place.
  EXPECT_FALSE(player->editComputerMetadata(id, "", "Linux"));
  EXPECT_FALSE(player->editComputerMetadata("unknown", "Name", "Linux"));
  EXPECT_FALSE(player->editComputerMetadata(other, "Renamed", "Linux")) << "its session window is open";
  EXPECT_EQ(player->computer(other).name, "Office");
  EXPECT_TRUE(player->editComputerMetadata(id, "Lab", "Linux"));
  const auto stored = ComputerCatalog::decode(storedComputers());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].name, "Lab");
  EXPECT_EQ(stored[0].platform, "Linux");
}

TEST_F(WorkspaceComputersTest, RemovingKeepsTheOrderAndMovesTheSelection) {
  const auto player = workspace();
  const std::string first = player->addComputer("First", "10.0.0.1");
  const std::string second = player->addComputer("Second", "10.0.0.2");
  const std::string third = player->addComputer("Third", "10.0.0.3");
  const zyl::test::PlayerPair pair;
  addPeer(*player, second);
  requestDesktop(*player, pair, second);
  // Puts a text into `results` under this id. The second computer now has a connection, a request
  // and a result, and removing it has to clear all three.
  player->sessionChanged(second, "Menunggu Host");

  // The selected one (the last added) goes: the first is selected.
  player->removeComputer(third);
  EXPECT_EQ(*player->selected.current(), first);
  // Not the selected one: the selection stays; its request is cancelled.
  player->removeComputer(second);
  EXPECT_EQ(*player->selected.current(), first);
  EXPECT_FALSE(player->peers.contains(second));
  EXPECT_EQ(player->desktop->context(second), nullptr);
  EXPECT_FALSE(player->results.current()->contains(second));
  ASSERT_EQ(player->computers.current()->size(), 1u);

  ReviewSessionState state;
  state.open(first, true);
  player->setStateForTest(state);
  player->removeComputer(first);
  EXPECT_EQ(player->computers.current()->size(), 1u) << "its session window is open";
  // Once the window is gone, the same call succeeds. Removing the last computer empties the
  // selection and stores an empty list, "[]", instead of leaving the old one.
  player->setStateForTest(ReviewSessionState{});
  player->removeComputer(first);
  EXPECT_TRUE(player->computers.current()->empty());
  EXPECT_EQ(*player->selected.current(), "");
  EXPECT_EQ(storedComputers(), "[]");
}

TEST_F(WorkspaceComputersTest, LookupPrefersARunningSessionAndNeverAddsThePlaceholder) {
  const auto player = workspace();
  // Named differently from the "Studio" of the pair's target, so the answer tells which of the two
  // sources was used.
  const std::string id = player->addComputer("Catalog name", "10.0.0.1");
  const zyl::test::PlayerPair pair;
  requestDesktop(*player, pair, id);
  EXPECT_EQ(player->computer(id).name, "Studio") << "the session's computer";

  // An unknown id still gets a usable value, with the id kept, a general name and no address. It
  // is made for the caller alone, so the catalog still holds one computer.
  const PlayerComputer unknown = player->computer("nobody");
  EXPECT_EQ(unknown, typedIn("nobody", "ZYL Stream Host", ""));
  EXPECT_EQ(player->computers.current()->size(), 1u);
}

TEST_F(WorkspaceComputersTest, CancellingARequestKeepsAShownSession) {
  const auto player = workspace();
  const std::string id = player->addComputer("Studio", "10.0.0.1");
  const zyl::test::PlayerPair pair;
  addPeer(*player, id);
  requestDesktop(*player, pair, id);
  ReviewSessionState state;
  state.open(id, true);
  player->setStateForTest(state);
  player->sessionChanged(id, "Menunggu Host");

  // Cancelling clears the result and the connection, but the open window keeps the desktop session
  // alive.
  player->cancelRequest(id);
  EXPECT_FALSE(player->results.current()->contains(id));
  EXPECT_FALSE(player->peers.contains(id));
  EXPECT_NE(player->desktop->context(id), nullptr);
  // The state is cleared first: with no session shown any more, closing the request window ends
  // the session.
  player->setStateForTest(ReviewSessionState{});
  player->requestWindowClosed(id);
  EXPECT_EQ(player->desktop->context(id), nullptr);
}

}  // namespace
}  // namespace zyl::player
