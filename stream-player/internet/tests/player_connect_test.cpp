// The player's connect and the player rows of the broker's events, over the
// scripted broker side and attempts, sessions over the library doubles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/internet/tests/player_fixture.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::player::test {
namespace {

using PlayerConnectTest = PlayerCoordinatorTest;

// The desktop files a session under its host's device id, not under the access, so a later connect
// to the same host finds it. The access id is in the session's target.epoch instead.
const std::string kKey = "internet:" + kHostID;

TEST_F(PlayerConnectTest, AnUnmetPreconditionSaysTransportAndAsksNothing) {
  // `before` spoils one condition once the player is running; a null one means the arguments
  // themselves are at fault.
  struct Case {
    const char* name;
    std::function<void(PlayerCoordinatorTest&)> before;
    int inputs;
    std::string device;
  };
  // Apart from the one thing named, each case uses good values, inputs 3 and the host's id, so no
  // other condition explains the refusal. Two cases mark finer limits: a check 45 seconds old is
  // already too old, and a peer_ready answer of the string "true" does not count as true.
  const std::vector<Case> cases{
      {"inputs 8", nullptr, 8, kHostID},
      {"busy", [](PlayerCoordinatorTest& t) { t.sessions->setBusy(true); }, 3, kHostID},
      {"not connected",
       [](PlayerCoordinatorTest& t) {
         // Changing the script alone is not enough; the client has to refresh to see the new
         // status.
         t.script->change([](ScriptedEngine& s) { s.snapshot["status"] = 1; });
         t.refreshed(*t.playerClient);
       },
       3, kHostID},
      {"checked 45 s ago",
       [](PlayerCoordinatorTest& t) { t.playerClient->setCheckedForTest(platform::uptimeSeconds() - 45); },
       3, kHostID},
      {"not supported",
       [](PlayerCoordinatorTest& t) {
         // Support is picked up on a tick, so the broker's change needs one before the connect.
         t.brokers->player.supported = false;
         t.tick();
       },
       3, kHostID},
      {"no broker", [](PlayerCoordinatorTest& t) { t.playerClient->close(); }, 3, kHostID},
      {"an unknown device", nullptr, 3, kPlayerID},
      {"peer not ready", [](PlayerCoordinatorTest& t) { t.brokers->peerReady = false; }, 3, kHostID},
      {"peer ready not a Bool", [](PlayerCoordinatorTest& t) { t.brokers->peerReady = "true"; }, 3, kHostID},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startPlayer();
    if (c.before) c.before(*this);
    sessions->connect(c.device, std::nullopt, c.inputs, std::nullopt, std::nullopt);
    EXPECT_EQ(detailText(), text("transport"));
    EXPECT_TRUE(connects().empty());
    // A refused connect must not leave an entry behind, since a started access would take it for a
    // connect that is waiting.
    EXPECT_TRUE(sessions->requestedMedia.empty());
    stop();
    *brokers = ScriptedBrokers{};
    // The reset just above also cleared this pointer, while the host's client and its broker live
    // on through all cases.
    brokers->hostBroker = hostClient->broker.get();
    // Only a case that closed the client leaves it without a broker; the others go on with the one
    // they have.
    if (!playerClient->broker) playerClient = client(InternetRole::player);
    playerSees(Json::array());
  }
}

TEST_F(PlayerConnectTest, TheTransportTextComesInBothLanguages) {
  // Configuration points into the test's folder while the language changes, which keeps the user's
  // own settings out of it.
  const zyl::test::ScopedEnvironment config("XDG_CONFIG_HOME", (folder.path() / "language").string());
  // The language is shared by the whole process, so it is put back at the end for the tests that
  // run later.
  const std::string before = host::ZYLHostRoleText::language();
  std::vector<std::string> shown;
  for (const char* language : {"en", "id"}) {
    ASSERT_TRUE(host::ZYLHostRoleText::setLanguage(language));
    startPlayer();
    // Inputs 8 is refused without any further preparation, which makes it the shortest way to the
    // text.
    sessions->connect(kHostID, std::nullopt, 8, std::nullopt, std::nullopt);
    shown.push_back(detailText());
    stop();
  }
  host::ZYLHostRoleText::setLanguage(before);
  // Written out in full, as comparing with text() would check the lookup against itself.
  EXPECT_EQ(shown, (std::vector<std::string>{"Internet transport is not ready", "Jalur Internet belum siap"}));
}

TEST_F(PlayerConnectTest, TheConnectAsksForExtrasOnlyWithInputs) {
  startPlayer();
  PlayerStreamingPreferences chosen;
  chosen.fps = 30;
  sessions->connect(kHostID, chosen, 0, std::nullopt, std::nullopt);
  // Busy and the entry are both in place as soon as connect returns, before the broker has been
  // asked. The access may start at any time after that and needs the entry.
  EXPECT_TRUE(*sessions->busy.current());
  ASSERT_TRUE(sessions->requestedMedia.contains(kHostID));
  EXPECT_EQ(sessions->requestedMedia.at(kHostID).preferences, chosen);
  ASSERT_TRUE(runUntil([&] { return !*sessions->busy.current(); }));
  ASSERT_EQ(connects().size(), 1u);
  // The whole command is compared, so this also shows that an absent intent or pair is left out
  // rather than sent as null.
  EXPECT_EQ(connects()[0], (Json{{"op", "connect"}, {"peer", hostDevice().json()}, {"extras", 0}}));
  EXPECT_EQ(brokers->checks.back(), (Json{{"op", "peer_ready"}, {"role", "player"}, {"peer", hostDevice().json()}}));
  // The entry waits for the access to start.
  EXPECT_TRUE(sessions->requestedMedia.contains(kHostID));

  const Json intent{{"id", "i-1"}};
  const Json pair{{"id", kPairing}};
  // With inputs 5 the command carries extras 4, while the entry below keeps the full 5 for the
  // session.
  sessions->connect(kHostID, std::nullopt, 5, intent, pair);
  ASSERT_TRUE(runUntil([&] { return !*sessions->busy.current(); }));
  ASSERT_EQ(connects().size(), 2u);
  EXPECT_EQ(connects()[1], (Json{{"op", "connect"},
                                 {"peer", hostDevice().json()},
                                 {"extras", 4},
                                 {"intent", intent},
                                 {"expected_pair", pair}}));
  // Without a quality the saved preferences' streaming part is asked for.
  EXPECT_EQ(sessions->requestedMedia.at(kHostID).preferences, workspace->preferences.current()->streaming);
  EXPECT_EQ(sessions->requestedMedia.at(kHostID).inputs, 5);
  EXPECT_EQ(sessions->requestedMedia.at(kHostID).intent, intent);
}

TEST_F(PlayerConnectTest, AFailedConnectDropsTheRequest) {
  startPlayer();
  // The peer check still passes; it is the connect itself that fails. The entry made beforehand
  // has to go, or an access started later would be matched with a request that already failed.
  brokers->performFailure = std::make_exception_ptr(smart::ZYLSmartError("internet_backend", false, 0));
  sessions->connect(kHostID, std::nullopt, 3, std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !*sessions->busy.current(); }));
  EXPECT_TRUE(sessions->requestedMedia.empty());
  EXPECT_EQ(detailText(), text("smart_internet_failed"));
}

TEST_F(PlayerConnectTest, TheStartedAccessBecomesTheSessionAndAnExistingOneIsNotAskedAgain) {
  attemptSnapshot = [this](const std::string& access) { return playerAttemptSnapshot(access); };
  startPlayer();
  sessions->connect(kHostID, std::nullopt, 3, std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !*sessions->busy.current(); }));
  // The peer in the event leads to the waiting entry of that host. Without it the access would be
  // ended, as the failing rows show.
  brokers->player.events.push_back(Json::array({entry(kAccess, Json{{"event", "started"}}, hostDevice().json())}));
  tick();
  const auto record = workspace->desktop->context(kKey);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->target.epoch, kAccess);
  // What was asked for moves from the entry into the session, and the entry is used up.
  EXPECT_EQ(record->requestedInputs, 3);
  EXPECT_TRUE(sessions->requestedMedia.empty());
  EXPECT_TRUE(ScriptedBrokers::ended(brokers->player).empty());
  EXPECT_TRUE(playerClient->activity);

  // Not active yet: left alone, no window.
  sessions->connect(kHostID, std::nullopt, 3, std::nullopt, std::nullopt);
  EXPECT_EQ(connects().size(), 1u);
  EXPECT_FALSE(workspace->state.current()->sessions.contains(kKey));
  EXPECT_FALSE(*sessions->busy.current());
  // Active: its window comes forward, nothing is asked.
  record->active = true;
  sessions->connect(kHostID, std::nullopt, 3, std::nullopt, std::nullopt);
  EXPECT_EQ(connects().size(), 1u);
  EXPECT_TRUE(sessions->requestedMedia.empty());

  // "closed" ends the session ("Koneksi terputus").
  ASSERT_TRUE(record->acceptsCallbacks);
  // This row has no peer: from here on the access id alone finds the session.
  brokers->player.events.push_back(Json::array({entry(kAccess, Json{{"event", "closed"}})}));
  tick();
  EXPECT_FALSE(record->acceptsCallbacks);
}

TEST_F(PlayerConnectTest, PlayerRowsThatFailEndTheAccess) {
  struct Case {
    const char* name;
    std::function<void(PlayerCoordinatorTest&)> before;
    Json entry;
  };
  const Json started{{"event", "started"}};
  const Json active{{"event", "active"}, {"transcript", Json::object()}};
  // The first two fail on the peer's form: a plain string, then an object that lacks a device's
  // fields. The others have a sound event but nothing for it to act on.
  const std::vector<Case> cases{
      {"started without a peer object", nullptr, entry(kAccess, started, "Studio")},
      {"started with a peer that is no device", nullptr, entry(kAccess, started, Json{{"label", "Studio"}})},
      {"started with no connect waiting", nullptr, entry(kAccess, started, hostDevice().json())},
      {"started when the identity did not open",
       [](PlayerCoordinatorTest& t) {
         // A waiting entry gets this case past the check that ends the one before it, so the
         // identity is what fails.
         t.sessions->requestedMedia[kHostID] = InternetSessions::RequestedMedia{};
       },
       entry(kAccess, started, hostDevice().json())},
      {"active without a session", nullptr, entry(kAccess, active)},
      {"a binding offer without a session", nullptr,
       entry(kAccess, Json{{"event", "binding_offer"}, {"descriptor", Json::object()}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Chosen by the word "identity" in the case's name, so renaming that case would change what it
    // tests. The other cases reset it to null, which keeps the failure from carrying over.
    identityFailure = std::string(c.name).find("identity") != std::string::npos
                          ? std::make_exception_ptr(smart::ZYLSmartError("keychain", false, 0))
                          : nullptr;
    startPlayer();
    if (c.before) c.before(*this);
    brokers->player.events.push_back(Json::array({c.entry}));
    tick();
    // The access is ended exactly once, and below, neither a session nor a waiting entry is left.
    EXPECT_EQ(ScriptedBrokers::ended(brokers->player), std::vector<std::string>{kAccess});
    EXPECT_EQ(detailText(), text("smart_internet_failed"));
    EXPECT_EQ(workspace->desktop->count(), 0u);
    EXPECT_TRUE(sessions->requestedMedia.empty());
    stop();
    *brokers = ScriptedBrokers{};
    brokers->hostBroker = hostClient->broker.get();
  }
}

TEST_F(PlayerConnectTest, ActiveBindsOnlyASessionReadyForIt) {
  attemptSnapshot = [this](const std::string& access) { return playerAttemptSnapshot(access); };
  startPlayer();
  // Entered directly in place of a connect, which is all the started event needs to make a
  // session.
  sessions->requestedMedia[kHostID] = InternetSessions::RequestedMedia{};
  runUntil([] { return true; });
  brokers->player.events.push_back(Json::array({entry(kAccess, Json{{"event", "started"}}, hostDevice().json())}));
  tick();
  const auto record = workspace->desktop->context(kKey);
  ASSERT_NE(record, nullptr);
  const Json active = Json{{"event", "active"}, {"transcript", Json::object()}};

  // Before the binding was sent.
  brokers->player.events.push_back(Json::array({entry(kAccess, active)}));
  tick();
  EXPECT_EQ(ScriptedBrokers::ended(brokers->player), std::vector<std::string>{kAccess});

  // Bound already: a second "active" is refused the same way.
  brokers->player.commands.clear();
  // Everything a binding needs is filled in, so that rtcBound is the only reason left to refuse.
  record->bindingRequested = true;
  record->grant = Json::object();
  record->smartMedia = Json::object();
  record->rtcBound = true;
  brokers->player.events.push_back(Json::array({entry(kAccess, active)}));
  tick();
  EXPECT_EQ(ScriptedBrokers::ended(brokers->player), std::vector<std::string>{kAccess});

  // Closing: a cancellation, which ends the access too.
  brokers->player.commands.clear();
  // Back to unbound, with the other fields still filled in, so that now only `closing` stands in
  // the way.
  record->rtcBound = false;
  record->closing = true;
  brokers->player.events.push_back(Json::array({entry(kAccess, active)}));
  tick();
  EXPECT_EQ(ScriptedBrokers::ended(brokers->player), std::vector<std::string>{kAccess});
  // Ending the access is not enough; the session must not have been bound on the way either.
  EXPECT_FALSE(record->rtcBound);
  // Undone so that the teardown meets a session that is not already closing.
  record->closing = false;
}

}  // namespace
}  // namespace zyl::player::test
