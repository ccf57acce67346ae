// The computer list's, row's, actions' and add sheet's rules over a real
// workspace whose desktop sessions stay registered (roads parked at their
// media step) and a player internet client fed by the test.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/records/tests/support/paired_snapshot.hpp"
#include "stream-player/window/rules/add_computer_form.hpp"
#include "stream-player/window/rules/computer_actions_model.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/rules/computer_row_presentation.hpp"
#include "stream-player/workspace/tests/support/session_fixture.hpp"

namespace zyl::player {
namespace {

// Looks the Indonesian source text up in the host's catalog for the selected language, so an
// expectation written with tr() follows the translation. Expectations written as plain literals,
// such as "Tersedia" or "Dijeda", must come back exactly as spelled even though SetUp selects
// English.
std::string tr(const char* text) { return host::ZYLHostRoleText::localizedCopy(text); }

// Builds a computer as a free value that no workspace knows unless the caller passes an id the
// workspace already has. That lets a test combine origin, online and hostState at will, without a
// scan. advertisedID stays unset, so entryOf() cannot find such a computer.
PlayerComputer computerOf(std::string id, ComputerOrigin origin, bool online, std::string hostState = "ready",
                          std::string platform = "Windows") {
  PlayerComputer computer;
  computer.id = std::move(id);
  computer.name = "Studio " + computer.id;
  computer.address = "192.0.2.7";
  computer.platform = std::move(platform);
  computer.environment = "PERSONAL";
  computer.origin = origin;
  computer.online = online;
  computer.hostState = std::move(hostState);
  return computer;
}

// One device as the account's list would give it. The label becomes the listed computer's name,
// and kind is kept exactly as typed because the filter under test is sensitive to its case.
InternetDevice device(std::string id, std::string kind, bool online) {
  InternetDevice value;
  value.id = std::move(id);
  value.label = "Device " + value.id;
  value.platform = "Linux";
  value.kind = std::move(kind);
  value.online = online;
  return value;
}

using platform::Json;
using zyl::test::pairingWith;

class ComputerViewsTest : public test::SessionFixture {
 protected:
  // Runs before each test of all four suites below, since their names are aliases of this class.
  // Expected texts such as "Trusted devices" and "Available PC" hold only with English selected.
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::english); }

  // Paired with every device unless `snapshot` says otherwise.
  std::shared_ptr<InternetClient> client(std::vector<InternetDevice> devices, std::optional<double> checked,
                                         InternetStatus status = InternetStatus::connected,
                                         std::optional<Json> snapshot = std::nullopt) {
    // Clients made in one test share this defaults name and folder. The setters below therefore
    // give each new client its snapshot, devices, status and check time explicitly.
    auto made = InternetClient::create(InternetRole::player, platform::UserDefaults("views-client", folder.path()),
                                       {}, false);
    // Must come before the devices are moved away on the next line: value_or() evaluates its
    // argument even when a snapshot was passed, and the default pairings are derived from the
    // device list.
    made->setSnapshotForTest(snapshot.value_or(zyl::test::pairedWithEach(devices)));
    made->publishDevicesForTest(std::move(devices));
    made->publishStatusForTest(status);
    // An empty optional stands for a list that was never checked, which the presentation must
    // treat as not current. The value is on the same clock as the `now` a test passes to of().
    made->setCheckedForTest(checked);
    return made;
  }
  // Finds `hosts` by a scripted scan: discovered, online, in the state given.
  void discover(PlayerWorkspace& workspace, std::vector<core::ZYLDiscoveredHost> hosts) {
    // A later call stands for a later scan. With an empty host list the scan sees nothing, and
    // computers found earlier stay in the catalog but go offline.
    core::ZYLDiscoverySnapshot snapshot;
    snapshot.hosts = std::move(hosts);
    // The answer has to be queued before search() starts, because the scripted scan takes its
    // result from here.
    scripted.answers.emplace_back(std::move(snapshot));
    workspace.search();
    // The search ends asynchronously, so the loop has to run until the flag falls. Reading the
    // catalog before that could miss the scan's result.
    runUntil([&] { return !*workspace.searching.current(); });
  }
  // The id given here is what the catalog entry later carries as advertisedID, which is how
  // entryOf() finds it. The state is passed through so that a test can make a host busy, for
  // example with "Streaming".
  static core::ZYLDiscoveredHost found(std::string id, std::string state = "ready") {
    core::ZYLDiscoveredHost value;
    value.id = std::move(id);
    value.name = "Host " + value.id;
    value.address = "192.0.2.40";
    value.enginePort = 48300;
    value.controlPort = 48301;
    value.state = std::move(state);
    value.operatingSystem = "linux";
    value.launchModes = {"desktop"};
    value.mode = "push";
    return value;
  }
  // The catalog entry the scan made of host `hostID`.
  static PlayerComputer entryOf(const PlayerWorkspace& workspace, const std::string& hostID) {
    // Matches on the id the host advertised, not on the entry's own id. Tests take the entry's id
    // from the result and hand that one to the workspace and the actions.
    for (const auto& computer : *workspace.computers.current()) {
      if (computer.advertisedID == hostID) return computer;
    }
    // ADD_FAILURE records the failure and carries on, because the fatal ASSERT macros cannot be
    // used in a function that returns a value. The caller then gets an empty computer.
    ADD_FAILURE() << "no entry for " << hostID;
    return {};
  }
};

// ---- list ----

using ComputerListPresentationTable = ComputerViewsTest;

// Without a client the list falls back to the local catalog although internet mode is on. The
// toolbar still belongs to internet mode: its title and connect-code button show, but adding and
// connecting by code are both disabled.
TEST_F(ComputerListPresentationTable, InternetModeWithoutAClientListsTheLocalComputersWithTheInternetToolbar) {
  auto workspace = player();
  workspace->addComputer("Desk", "192.0.2.9");
  const auto shown = ComputerListPresentation::of(*workspace, nullptr, true, platform::uptimeSeconds());
  ASSERT_EQ(shown.computers.size(), 1u);
  EXPECT_EQ(shown.computers[0].name, "Desk");
  EXPECT_FALSE(shown.internetListed);
  // Checked twice on purpose: once against the text key, and once against the English words, which
  // also catches a key whose translation is missing or changed.
  EXPECT_EQ(shown.title, internetText("trusted"));
  EXPECT_EQ(shown.title, "Trusted devices");
  EXPECT_TRUE(shown.showsConnectCode);
  EXPECT_FALSE(shown.connectCodeEnabled);
  EXPECT_FALSE(shown.addEnabled);
  EXPECT_TRUE(shown.emptyTitle.empty());
}

// All four devices are paired by client()'s default and the list is one second old, so kind is the
// sole reason to drop one. "player" goes, and so does "Host" because of its capital letter; "host"
// and "both" stay, in the order given.
TEST_F(ComputerListPresentationTable, OnlyDevicesOfKindExactlyHostOrBothAreListedAsInternetComputers) {
  auto workspace = player();
  const double now = 1000;
  auto internet = client({device("a", "host", true), device("b", "player", true), device("c", "Host", true),
                          device("d", "both", false)},
                         now - 1);
  const auto shown = ComputerListPresentation::of(*workspace, internet.get(), true, now);
  ASSERT_EQ(shown.computers.size(), 2u);
  const PlayerComputer& first = shown.computers[0];
  // The prefix keeps an internet computer's id apart from local ids. The device's own id "a"
  // follows it unchanged.
  EXPECT_EQ(first.id, "internet:a");
  EXPECT_EQ(first.name, "Device a");
  EXPECT_EQ(first.address, "Internet");
  EXPECT_EQ(first.platform, "Linux");
  EXPECT_EQ(first.origin, ComputerOrigin::internet);
  EXPECT_TRUE(first.online);
  EXPECT_EQ(first.hostState, "online");
  EXPECT_EQ(shown.computers[1].id, "internet:d");
  EXPECT_FALSE(shown.computers[1].online);
  // The list is current, so a device reported as not online reads "offline". A list that is out of
  // date gives "unknown" instead, as the 45-second test shows.
  EXPECT_EQ(shown.computers[1].hostState, "offline");
  EXPECT_TRUE(shown.addEnabled);
  EXPECT_TRUE(shown.connectCodeEnabled);
}

// Each device has a kind that would be listed, so what drops four of the five is the pairing:
// "own" has none, "revoked" has revoked_at set, "closed" has internet_enabled off, and
// "other-player" was requested by a device other than this snapshot's device_id.
TEST_F(ComputerListPresentationTable, OnlyHostsWithALivePairingFromThisPlayerAreListed) {
  auto workspace = player();
  const double now = 1000;
  Json revoked = pairingWith("revoked");
  revoked["revoked_at"] = "2026-12-01T00:00:00Z";
  Json closed = pairingWith("closed");
  closed["internet_enabled"] = false;
  Json theirs = pairingWith("other-player");
  theirs["requester_id"] = "someone-else";
  // "own" is this installation's host: in the account, never paired with itself.
  const Json snapshot{{"device_id", "me"},
                      {"pairings", Json::array({revoked, closed, theirs, pairingWith("paired")})}};
  auto internet = client({device("own", "host", true), device("revoked", "host", true), device("closed", "both", true),
                          device("other-player", "host", true), device("paired", "both", true)},
                         now - 1, InternetStatus::connected, snapshot);
  const auto shown = ComputerListPresentation::of(*workspace, internet.get(), true, now);
  ASSERT_EQ(shown.computers.size(), 1u);
  EXPECT_EQ(shown.computers[0].id, "internet:paired");
}

// Two conditions must hold together: a check less than 45 seconds old and a connected status. A
// list that fails either one still shows its computers, but they count as not online and the add
// and connect-code buttons are disabled.
TEST_F(ComputerListPresentationTable, TheInternetListIsCurrentForLessThan45SecondsSinceItsCheck) {
  auto workspace = player();
  struct Case {
    std::optional<double> age;
    InternetStatus status;
    bool current;
  };
  // The limit itself is already too old. With now at 5000, an age of 45.0 gives a check time of
  // 4955, and both are exact in a double, so the row tests the boundary without rounding. The last
  // row is a fresh check of one second that the unavailable status overrules.
  for (const Case& row : {Case{44.9, InternetStatus::connected, true}, Case{45.0, InternetStatus::connected, false},
                          Case{std::nullopt, InternetStatus::connected, false},
                          Case{1.0, InternetStatus::unavailable, false}}) {
    const double now = 5000;
    auto internet = client({device("a", "host", true)}, row.age ? std::optional(now - *row.age) : std::nullopt,
                           row.status);
    const auto shown = ComputerListPresentation::of(*workspace, internet.get(), true, now);
    // The -1 is just a label in the failure trace for the row that has no check time.
    SCOPED_TRACE(row.age ? *row.age : -1);
    ASSERT_EQ(shown.computers.size(), 1u);
    EXPECT_EQ(shown.computers[0].online, row.current);
    EXPECT_EQ(shown.computers[0].hostState, row.current ? "online" : "unknown");
    EXPECT_EQ(shown.addEnabled, row.current);
    EXPECT_EQ(shown.connectCodeEnabled, row.current);
  }
}

TEST_F(ComputerListPresentationTable, RefreshIsDisabledWhileAScanRunsAlsoInInternetMode) {
  auto workspace = player();
  // Holds the scan open so that it cannot finish before the checks below. It has to be set before
  // search() is called.
  scripted.hold.emplace();
  workspace->search();
  ASSERT_TRUE(*workspace->searching.current());
  // Checked at 1.0 and asked about at 2.0, so the internet list is one second old and current. The
  // disabled refresh can then be blamed on the running scan alone.
  auto internet = client({}, 1.0);
  EXPECT_FALSE(ComputerListPresentation::of(*workspace, nullptr, false, 2.0).refreshEnabled);
  EXPECT_FALSE(ComputerListPresentation::of(*workspace, internet.get(), true, 2.0).refreshEnabled);
  // Lets the held scan finish. The loop must still run afterwards, because the searching flag
  // falls asynchronously.
  scripted.hold->give(true);
  runUntil([&] { return !*workspace->searching.current(); });
  EXPECT_TRUE(ComputerListPresentation::of(*workspace, internet.get(), true, 2.0).refreshEnabled);
}

// The same empty catalog gives different titles and advice depending on the mode. Local mode also
// hides the connect-code button and keeps adding enabled, since it needs no client for that.
TEST_F(ComputerListPresentationTable, AnEmptyListShowsTheEmptyStateOfItsMode) {
  auto workspace = player();
  const auto local = ComputerListPresentation::of(*workspace, nullptr, false, 1.0);
  EXPECT_EQ(local.title, "Available PC");
  EXPECT_EQ(local.emptyTitle, tr("Belum ada komputer"));
  EXPECT_EQ(local.emptyDetail, tr("Cari komputer di jaringan lokal atau tambahkan alamat Host."));
  EXPECT_FALSE(local.showsConnectCode);
  EXPECT_TRUE(local.addEnabled);
  auto internet = client({}, 0.5);
  const auto remote = ComputerListPresentation::of(*workspace, internet.get(), true, 1.0);
  EXPECT_EQ(remote.emptyTitle, "No trusted Hosts");
  EXPECT_EQ(remote.emptyDetail, "Pair devices to see Hosts here.");
}

// ---- row ----

using ComputerRowPresentationTable = ComputerViewsTest;

// An offline computer can still be tried if it was entered by hand, but not if it came from
// discovery, and in review not even then. A busy host keeps its button enabled and differs from an
// available one in its status text.
TEST_F(ComputerRowPresentationTable, StatusDotAndMainButtonFollowTheComputer) {
  auto workspace = player();
  auto review = player(true);
  struct Case {
    const char* name;
    PlayerComputer computer;
    bool inReview;
    std::string status;
    bool enabled;
  };
  // None of these ids is in either workspace, so no session, pending request or stored result can
  // influence a row. The two busy states are spelled "Streaming" and "RECONNECTING" to show that
  // letter case does not matter here.
  const std::vector<Case> cases{
      {"offline discovered", computerOf("d1", ComputerOrigin::discovery, false), false, "Offline", false},
      {"offline manual", computerOf("m1", ComputerOrigin::manual, false), false, "Offline", true},
      {"offline manual in review", computerOf("m2", ComputerOrigin::manual, false), true, "Offline", false},
      {"streaming", computerOf("s1", ComputerOrigin::discovery, true, "Streaming"), false, "Host sedang digunakan",
       true},
      {"reconnecting", computerOf("s2", ComputerOrigin::discovery, true, "RECONNECTING"), false,
       "Host sedang digunakan", true},
      {"available", computerOf("a1", ComputerOrigin::discovery, true), false, "Tersedia", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto shown = ComputerRowPresentation::of(row.inReview ? *review : *workspace, row.computer, {});
    EXPECT_EQ(shown.status, row.status);
    EXPECT_EQ(shown.main.enabled, row.enabled);
    EXPECT_EQ(shown.main.icon, "connect");
    EXPECT_EQ(shown.main.title, tr("Hubungkan"));
    // Review changes the tooltip but not the button's title or icon, which stay the same in all
    // six cases.
    EXPECT_EQ(shown.main.help, row.inReview ? "Tinjau akses" : tr("Hubungkan"));
    EXPECT_EQ(shown.identityAccessible, row.computer.name + ", " + row.status);
  }
}

// Fixes the precedence of the status text: an active session first, then the last result, then the
// offline, busy and available texts. The three computers share one id, so the same stored result
// is tried against each of those idle states.
TEST_F(ComputerRowPresentationTable, AResultTextBeatsIdleStatusesButNotAnActiveSession) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.9");
  workspace->sessionChanged(id, "Host menolak");
  for (const auto& computer : {computerOf(id, ComputerOrigin::manual, false),
                               computerOf(id, ComputerOrigin::discovery, true, "busy"),
                               computerOf(id, ComputerOrigin::discovery, true)}) {
    EXPECT_EQ(ComputerRowPresentation::statusOf(*workspace, computer), "Host menolak");
  }
  // Puts an open session window into the workspace's state directly, with no request or connection
  // behind it. The stored result "Host menolak" is still there and must lose to it.
  ReviewSessionState state;
  state.open(id, false);
  workspace->setStateForTest(state);
  EXPECT_EQ(ComputerRowPresentation::statusOf(*workspace, computerOf(id, ComputerOrigin::manual, true)), "Berlangsung");
}

// The colour depends on what the result says, not just on there being one: waiting for approval
// and a session that ended keep the normal tone, while a refusal, invalid media capabilities and
// an unknown status turn it to error.
TEST_F(ComputerRowPresentationTable, AFailedRequestsResultIsDrawnInTheErrorColour) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.9");
  const PlayerComputer online = computerOf(id, ComputerOrigin::manual, true);
  EXPECT_EQ(ComputerRowPresentation::of(*workspace, online, {}).statusTone, PlayerToken::ok);
  EXPECT_EQ(ComputerRowPresentation::of(*workspace, computerOf(id, ComputerOrigin::manual, false), {}).statusTone,
            PlayerToken::secondary);
  const struct {
    const char* result;
    PlayerToken tone;
  } cases[] = {
      {"Menunggu persetujuan Host", PlayerToken::ok},
      {"Sesi berakhir", PlayerToken::ok},
      {"Permintaan ditolak", PlayerToken::error},
      {"Kemampuan media Host tidak valid. Periksa versi Host dan coba lagi.", PlayerToken::error},
      {"Status belum diketahui", PlayerToken::error},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.result);
    // Each call replaces the previous result for this id, so the rows can share one workspace.
    workspace->sessionChanged(id, row.result);
    EXPECT_EQ(ComputerRowPresentation::of(*workspace, online, {}).statusTone, row.tone);
  }
  // An open session shows its own state, not the last result.
  ReviewSessionState state;
  // The last table row left an error result behind. The ok tone expected below therefore shows
  // that the session's state has taken over.
  state.open(id, false);
  workspace->setStateForTest(state);
  EXPECT_EQ(ComputerRowPresentation::of(*workspace, online, {}).statusTone, PlayerToken::ok);
}

TEST_F(ComputerRowPresentationTable, APausedSessionReadsDijedaAndItsButtonResumesByOpening) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.9");
  ReviewSessionState state;
  state.open(id, false);
  // A paused session still counts as active, so editing stays disabled and the button keeps its
  // "disconnect" icon while its title changes to the one for resuming.
  state.sessions[id].paused = true;
  workspace->setStateForTest(state);
  const PlayerComputer computer = workspace->computer(id);
  const auto shown = ComputerRowPresentation::of(*workspace, computer, {});
  EXPECT_TRUE(shown.active);
  EXPECT_EQ(shown.status, "Dijeda");
  EXPECT_EQ(shown.main.icon, "disconnect");
  EXPECT_EQ(shown.main.title, tr("Lanjutkan"));
  EXPECT_FALSE(shown.editEnabled);
  windows->calls.clear();
  // The session already exists, so the press opens it again and selects the computer. It must not
  // start a second request.
  EXPECT_EQ(ComputerRowPresentation::press(*workspace, computer), MainPress::open);
  EXPECT_EQ(*workspace->selected.current(), id);
}

TEST_F(ComputerRowPresentationTable, APendingRequestReadsBatalStaysEnabledOfflineAndPressingCancels) {
  auto workspace = player();
  const std::string id = computer(*workspace, "Desk");  // a registered, not yet active session
  // A discovered computer that is offline would normally have a disabled button, as the status
  // table shows. Here the pending request alone keeps it enabled, so the user can still cancel
  // after the host disappears.
  const PlayerComputer offline = computerOf(id, ComputerOrigin::discovery, false);
  const auto shown = ComputerRowPresentation::of(*workspace, offline, {});
  EXPECT_TRUE(shown.waiting);
  EXPECT_EQ(shown.main.icon, "disconnect");
  EXPECT_EQ(shown.main.title, tr("Batal"));
  EXPECT_EQ(shown.main.help, tr("Batal"));
  EXPECT_TRUE(shown.main.enabled);
  EXPECT_EQ(ComputerRowPresentation::press(*workspace, offline), MainPress::cancel);
  // Cancelling does not remove the session's context at once, so the loop runs until it is gone.
  // Only then is the row expected to stop waiting.
  runUntil([&] { return workspace->desktop->context(id) == nullptr; });
  EXPECT_FALSE(ComputerRowPresentation::isWaiting(*workspace, id));
}

TEST_F(ComputerRowPresentationTable, InternetRowsShowTheirOwnStatusAndGateTheirButtonOnTheInternetSide) {
  auto workspace = player();
  auto internet = client({}, platform::uptimeSeconds());
  // The second argument says whether the list is current. With false the status is "Unknown"
  // although the device itself reports online.
  const PlayerComputer unknown = ComputerListPresentation::internetComputer(device("x", "host", true), false);
  const auto shown = ComputerRowPresentation::of(*workspace, unknown, {internet.get(), false, false});
  EXPECT_EQ(shown.status, "Unknown");
  EXPECT_FALSE(shown.actionsMenuEnabled);
  EXPECT_TRUE(shown.editEnabled);
  for (const auto& button : shown.capabilities) EXPECT_FALSE(button.enabled);
  EXPECT_FALSE(shown.main.enabled);  // not supported
  // press() does not look at the button's enabled flag: this row's button is disabled, yet the
  // press still selects the computer and reports that the internet side is to be reviewed.
  EXPECT_EQ(ComputerRowPresentation::press(*workspace, unknown), MainPress::reviewInternet);
  EXPECT_EQ(*workspace->selected.current(), unknown.id);

  const PlayerComputer online = ComputerListPresentation::internetComputer(device("y", "host", true), true);
  EXPECT_EQ(ComputerRowPresentation::statusOf(*workspace, online), "Online");
  // From here the client reports support, so the four checks below vary just the context. The
  // button needs a client and the first flag off; the second flag, on its own, makes no
  // difference.
  internet->takeSupported(true);
  EXPECT_TRUE(ComputerRowPresentation::of(*workspace, online, {internet.get(), false, false}).main.enabled);
  EXPECT_TRUE(ComputerRowPresentation::of(*workspace, online, {internet.get(), false, true}).main.enabled);
  EXPECT_FALSE(ComputerRowPresentation::of(*workspace, online, {internet.get(), true, true}).main.enabled);
  EXPECT_FALSE(ComputerRowPresentation::of(*workspace, online, {nullptr, false, false}).main.enabled);
}

// A capability has three values: true, false, and empty for unknown. It stays unknown until the
// computer is online and has a context that is active and not stopping. The index follows the
// button order: screen and audio, keyboard, mouse, gamepad.
TEST_F(ComputerRowPresentationTable, CapabilitiesWaitForAnActiveContextAndItsInputScope) {
  auto workspace = player();
  auto review = player(true);
  const std::string id = computer(*workspace, "Desk");
  const PlayerComputer online = computerOf(id, ComputerOrigin::manual, true);
  auto helps = [&](PlayerWorkspace& on, const PlayerComputer& shown) {
    std::vector<std::string> texts;
    for (const auto& button : ComputerRowPresentation::of(on, shown, {}).capabilities) texts.push_back(button.help);
    return texts;
  };
  const std::vector<std::string> unknown{"Layar & audio · Belum diketahui", "Keyboard · Belum diketahui",
                                         "Mouse · Belum diketahui", "Gamepad · Belum diketahui"};
  EXPECT_EQ(helps(*workspace, online), unknown);  // registered but not active
  EXPECT_EQ(helps(*workspace, computerOf("none", ComputerOrigin::manual, true)), unknown);

  // This is the live record the presentation reads, so each change made to it below shows in the
  // next call without telling the workspace.
  const auto record = workspace->desktop->context(id);
  record->active = true;
  // With 1, both keyboard and mouse read as unavailable; with 4, set further down, the mouse
  // becomes available. The gamepad does not depend on this value but has its own flag.
  record->availableExtras = 1;
  record->gamepadAvailable = true;
  EXPECT_EQ(helps(*workspace, online),
            (std::vector<std::string>{"Layar & audio · Kemampuan Host · Izin sesi terpisah",
                                      "Keyboard · Perlu penyiapan / belum tersedia",
                                      "Mouse · Perlu penyiapan / belum tersedia",
                                      "Gamepad · Kemampuan Host · Izin sesi terpisah"}));
  const auto buttons = ComputerRowPresentation::of(*workspace, online, {}).capabilities;
  // An unavailable capability is drawn smaller, 22 against 24, and its accessible text says so
  // too, so size is not the sole sign.
  EXPECT_EQ(buttons[1].size, 22);
  EXPECT_EQ(buttons[0].size, 24);
  EXPECT_EQ(buttons[1].accessible, "Keyboard, belum tersedia");
  EXPECT_EQ(buttons[0].accessible, "Layar & audio, tersedia");
  record->availableExtras = 4;
  // Comparing the optional itself with true fails for false and for empty alike. Testing just
  // whether it holds a value would accept a known but missing capability.
  EXPECT_EQ(ComputerRowPresentation::capability(*workspace, online, 2), true);
  EXPECT_EQ(ComputerRowPresentation::capability(*workspace, online, 4), std::nullopt);
  record->stopping = true;
  EXPECT_EQ(ComputerRowPresentation::capability(*workspace, online, 0), std::nullopt);
  record->stopping = false;
  EXPECT_EQ(ComputerRowPresentation::capability(*workspace, computerOf(id, ComputerOrigin::manual, false), 0),
            std::nullopt);

  EXPECT_EQ(helps(*review, computerOf("r", ComputerOrigin::review, true))[3],
            "Gamepad · Kemampuan contoh · Izin sesi terpisah");
  // Index 4 lies past the four buttons. A review workspace answers false for it, whereas the real
  // workspace above answers unknown.
  EXPECT_EQ(ComputerRowPresentation::capability(*review, computerOf("r", ComputerOrigin::review, true), 4), false);
  EXPECT_EQ(ComputerRowPresentation::capability(*review, computerOf("r", ComputerOrigin::review, false), 0),
            std::nullopt);
}

TEST_F(ComputerRowPresentationTable, PressingAnIdleLocalComputerSelectsItAndRequestsASession) {
  auto workspace = player();
  workspace->addComputer("Other", "192.0.2.10");
  const std::string id = workspace->addComputer("Desk", "192.0.2.9");
  // Sets the selection explicitly, so the check after the press does not lean on whatever adding a
  // computer left selected.
  workspace->select(workspace->computers.current()->front().id);
  EXPECT_EQ(ComputerRowPresentation::press(*workspace, workspace->computer(id)), MainPress::request);
  EXPECT_EQ(*workspace->selected.current(), id);
  // The request is registered during the press itself, so no loop run is needed before looking for
  // it.
  EXPECT_TRUE(workspace->peers.contains(id));
}

// ---- actions ----

using ComputerActionsModelTable = ComputerViewsTest;

// Keeps separators as "-", so a position in this list is also the item's index in the menu.
// enabled() below drops them, so its positions differ: the menu has ten entries with three
// separators, and "Stop sesi…" is entry 8 here but flag 5 there.
std::vector<std::string> titles(const std::vector<ComputerActionItem>& items) {
  std::vector<std::string> texts;
  for (const auto& item : items) texts.push_back(item.separator ? "-" : item.title);
  return texts;
}
std::vector<bool> enabled(const std::vector<ComputerActionItem>& items) {
  std::vector<bool> flags;
  for (const auto& item : items) {
    if (!item.separator) flags.push_back(item.enabled);
  }
  return flags;
}

TEST_F(ComputerActionsModelTable, ItemsFollowTheSessionWindow) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.9");
  auto items = ComputerActionsModel::items(*workspace, id);
  EXPECT_EQ(titles(items), (std::vector<std::string>{"Hubungkan", "Pause", "-", tr("Detail & kemampuan"),
                                                     tr("Diagnostik"), tr("Izin sesi"), "-", "-", tr("Stop sesi…"),
                                                     tr("Hapus dari daftar…")}));
  // Without a session window, pausing and stopping are disabled and removal is allowed. Once a
  // session is open the flags below show the reverse: pause and stop become available and removal
  // is blocked.
  EXPECT_EQ(enabled(items), (std::vector<bool>{true, false, true, true, true, false, true}));

  ReviewSessionState state;
  state.open(id, false);
  workspace->setStateForTest(state);
  items = ComputerActionsModel::items(*workspace, id);
  EXPECT_EQ(items[0].title, "Buka/Lanjutkan sesi");
  EXPECT_EQ(items[1].title, "Pause");
  EXPECT_EQ(enabled(items), (std::vector<bool>{true, true, true, true, true, true, false}));
  state.sessions[id].paused = true;
  // The workspace has to be given the state again after the local copy changes. The second item
  // then turns from pausing to resuming.
  workspace->setStateForTest(state);
  EXPECT_EQ(ComputerActionsModel::items(*workspace, id)[1].title, "Lanjutkan");
}

// The menu's first item is stricter than the row's main button: a busy host disables it, while the
// row table keeps the button enabled for a busy host. For computers in review, being online
// decides.
TEST_F(ComputerActionsModelTable, TheFirstItemIsEnabledByTheComputersReachAndState) {
  auto workspace = player();
  auto review = player(true);
  const std::string manual = workspace->addComputer("Desk", "192.0.2.9");
  discover(*workspace, {found("h-ready"), found("h-busy", "Streaming")});
  const std::string ready = entryOf(*workspace, "h-ready").id;
  const std::string busy = entryOf(*workspace, "h-busy").id;
  EXPECT_TRUE(ComputerActionsModel::connectEnabled(*workspace, manual));
  EXPECT_TRUE(ComputerActionsModel::connectEnabled(*workspace, ready));
  EXPECT_FALSE(ComputerActionsModel::connectEnabled(*workspace, busy));
  // Busy stays disabled with a session window open too.
  ReviewSessionState state;
  state.open(busy, false);
  workspace->setStateForTest(state);
  EXPECT_FALSE(ComputerActionsModel::connectEnabled(*workspace, busy));
  // The row of the busy host keeps its main button.
  EXPECT_TRUE(ComputerRowPresentation::of(*workspace, workspace->computer(ready), {}).main.enabled);
  // A scan that no longer sees them leaves them offline.
  discover(*workspace, {});
  // The same host was enabled before the empty scan, so it is the lost reach that disables it now.
  // The manual computer was never seen by a scan and stays enabled.
  EXPECT_FALSE(ComputerActionsModel::connectEnabled(*workspace, ready));
  EXPECT_TRUE(ComputerActionsModel::connectEnabled(*workspace, manual));
  // An unknown id is an offline manual placeholder.
  EXPECT_TRUE(ComputerActionsModel::connectEnabled(*workspace, "unknown-id"));
  for (const auto& computer : *review->computers.current()) {
    EXPECT_EQ(ComputerActionsModel::connectEnabled(*review, computer.id), computer.online);
  }
  const std::string offlineReview = review->addComputer("Sample", "192.0.2.77");
  EXPECT_FALSE(ComputerActionsModel::connectEnabled(*review, offlineReview));
  // Indexes count separators, so these are the details, diagnostics and session permission items.
  // They stay enabled for a discovered host that has gone offline.
  for (std::size_t index : {3u, 4u, 5u}) EXPECT_TRUE(ComputerActionsModel::items(*workspace, ready)[index].enabled);
}

TEST_F(ComputerActionsModelTable, ActionsReachTheWorkspace) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.9");
  ComputerActionsModel::perform(*workspace, ComputerAction::diagnostics, id);
  EXPECT_TRUE(windows->isOpen("tool:Diagnostik/Laporan:" + id));
  EXPECT_EQ(ComputerActionsModel::removalMessage(*workspace, id), "Hapus Desk dari daftar?");
  ComputerActionsModel::perform(*workspace, ComputerAction::connectOrOpen, id);
  EXPECT_TRUE(workspace->peers.contains(id));
}

// Removal is a question first and a change second: perform() merely shows the alert, and the
// catalog changes when the answer arrives. While one question is open, asking again adds no second
// alert.
TEST_F(ComputerActionsModelTable, RemovalAsksOnTheManagerWindowOnceAndRemovesOnlyOnHapus) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.9");
  workspace->showManager();
  ASSERT_TRUE(windows->isOpen("manager"));
  ComputerActionsModel::perform(*workspace, ComputerAction::remove, id);
  ASSERT_EQ(windows->alerts.size(), 1u);
  const auto& alert = windows->alerts.back();
  EXPECT_EQ(alert.key, "manager");
  EXPECT_EQ(alert.message, "Hapus Desk dari daftar?");
  EXPECT_EQ(alert.detail, "Menghapus daftar tidak mencabut trust atau izin Host.");
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Batal", "Hapus"}));
  ComputerActionsModel::confirmRemoval(*workspace, id);  // while the sheet shows
  EXPECT_EQ(windows->alerts.size(), 1u);
  // The number is the index into the alert's buttons, so 0 is "Batal" and 1 is "Hapus". Cancelling
  // leaves the entry in place and also allows the question to be asked again.
  windows->answer(0);
  EXPECT_EQ(workspace->computers.current()->size(), 1u);
  ComputerActionsModel::confirmRemoval(*workspace, id);
  ASSERT_EQ(windows->alerts.size(), 2u);
  windows->answer(1);
  EXPECT_TRUE(workspace->computers.current()->empty());
  EXPECT_TRUE(make()->computers.current()->empty());  // saved: a new workspace reads the list without it
}

// showManager() is not called here, so there is no manager window to attach the question to. It
// must still be asked, and the removal still waits for button 1.
TEST_F(ComputerActionsModelTable, RemovalWithoutAManagerWindowAsksModally) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.9");
  ComputerActionsModel::confirmRemoval(*workspace, id);
  ASSERT_EQ(windows->alerts.size(), 1u);
  EXPECT_EQ(windows->alerts.back().key, "");
  windows->answer(1);
  EXPECT_TRUE(workspace->computers.current()->empty());
}

// ---- add sheet ----

using AddComputerFormTable = ComputerViewsTest;

TEST_F(AddComputerFormTable, TheLiveAddressCheck) {
  AddComputerForm form;
  EXPECT_EQ(form.focus, AddComputerForm::Field::name);
  EXPECT_EQ(form.platform, "Windows");
  // With a valid name in place, canSave() in the loop below depends on the address alone.
  form.name = "Desk";
  struct Case {
    const char* typed;
    const char* error;
    bool canSave;
  };
  for (const Case& row : {Case{"192.168.1.", kInvalidAddress, false}, Case{"", "", false},
                          Case{"192.168.1.256", kInvalidAddress, false}, Case{"  192.168.1.25 \n", "", true},
                          Case{"studio-pc.local", "", true}, Case{"-bad", kInvalidAddress, false}}) {
    SCOPED_TRACE(row.typed);
    // All rows use the same form, so a valid or empty address must also clear the error that the
    // row before it left.
    form.setAddress(row.typed);
    EXPECT_EQ(form.error, row.error);
    EXPECT_EQ(form.canSave(), row.canSave);
  }
  form.name = " \t ";
  EXPECT_FALSE(form.canSave());
}

TEST_F(AddComputerFormTable, PlatformOptionsSortByCodePoint) {
  EXPECT_EQ(AddComputerForm().platformOptions(), (std::vector<std::string>{"Linux", "Windows", "macOS"}));
  // Editing a computer adds its platform to the three standard ones if it is not among them.
  // Capitals sort before small letters, so "freebsd" comes after "Windows" and before "macOS".
  EXPECT_EQ(AddComputerForm(computerOf("f", ComputerOrigin::discovery, false, "", "freebsd")).platformOptions(),
            (std::vector<std::string>{"Linux", "Windows", "freebsd", "macOS"}));
  // Byte order puts "Ämiga" after every ASCII letter, where a collation would not.
  EXPECT_EQ(AddComputerForm(computerOf("a", ComputerOrigin::discovery, false, "", "\xc3\x84miga")).platformOptions(),
            (std::vector<std::string>{"Linux", "Windows", "macOS", "\xc3\x84miga"}));
}

TEST_F(AddComputerFormTable, SavingTrimsChecksInOrderAndAddsTheComputer) {
  auto workspace = player();
  AddComputerForm form;
  form.name = "   ";
  // Written straight to the field, bypassing the live check in setAddress(), so the error expected
  // below must come from save() itself.
  form.address = "999.1.1.1";
  // Clears the initial focus on the name field, so finding it there later proves that save() moved
  // it.
  form.focus.reset();
  EXPECT_FALSE(form.save(*workspace));
  // Name and address are both bad at this point, and the address error is the one reported. Once
  // the address is valid, the same blank name gives the missing-name error.
  EXPECT_EQ(form.error, kInvalidAddress);
  form.setAddress("  192.0.2.33  ");
  EXPECT_FALSE(form.save(*workspace));
  EXPECT_EQ(form.error, kMissingName);
  EXPECT_EQ(form.focus, AddComputerForm::Field::name);
  EXPECT_TRUE(workspace->computers.current()->empty());
  form.name = "  Studio \n";
  form.platform = "Linux";
  EXPECT_TRUE(form.save(*workspace));
  ASSERT_EQ(workspace->computers.current()->size(), 1u);
  const PlayerComputer& added = workspace->computers.current()->front();
  EXPECT_EQ(added.name, "Studio");
  EXPECT_EQ(added.address, "192.0.2.33");
  EXPECT_EQ(added.platform, "Linux");
  EXPECT_EQ(*workspace->selected.current(), added.id);
}

TEST_F(AddComputerFormTable, EditingKeepsTheAddressAndIsRefusedWhileASessionWindowExists) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Desk", "192.0.2.9", "Windows");
  AddComputerForm form(workspace->computer(id));
  EXPECT_TRUE(form.editing());
  EXPECT_EQ(form.title(), tr("Edit komputer"));
  EXPECT_EQ(form.address, "192.0.2.9");
  form.name = "Renamed";
  form.platform = "Linux";
  ReviewSessionState state;
  // Opened after the form was filled in, so it is save() that must notice the session, not the
  // form's constructor.
  state.open(id, false);
  workspace->setStateForTest(state);
  EXPECT_FALSE(form.save(*workspace));
  EXPECT_EQ(form.error, kComputerInUse);
  EXPECT_EQ(workspace->computer(id).name, "Desk");
  // Closing the session is enough for the same form to save. The refused attempt kept the typed
  // name and platform, so nothing has to be entered again.
  workspace->setStateForTest({});
  EXPECT_TRUE(form.save(*workspace));
  EXPECT_EQ(workspace->computer(id).name, "Renamed");
  EXPECT_EQ(workspace->computer(id).platform, "Linux");
  EXPECT_EQ(workspace->computer(id).address, "192.0.2.9");
}

}  // namespace
}  // namespace zyl::player
