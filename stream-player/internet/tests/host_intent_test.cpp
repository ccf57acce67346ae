// The host's outgoing stream intent against the stand-in's stream-intent
// routes: preconditions, creation, cancellation while the creation is in
// flight, source changes, the player's decline and the setup window.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/internet/tests/coordinator_fixture.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::player::test {
namespace {

class HostIntentTest : public CoordinatorTest {
 public:
  // Invites the player and waits until the creation ended.
  std::string invite(int inputs = 3) {
    sessions->beginHostIntent(playerDevice(), *host->source, inputs);
    EXPECT_TRUE(runUntil([&] { return !*sessions->busy.current(); }));
    return intentID();
  }
  std::string intentID() const {
    return sessions->outgoingIntent ? sessions->outgoingIntent->value("id", "") : std::string();
  }
  // The broker commands of one op the host side received.
  std::vector<Json> commands(const char* op) const {
    std::vector<Json> found;
    for (const auto& command : brokers->host.commands)
      if (command.value("op", "") == op) found.push_back(command);
    return found;
  }
  std::string state() const { return *sessions->outgoingState.current(); }
  std::string detailText() const { return *sessions->detail.current(); }
};

TEST_F(HostIntentTest, UnmetPreconditionsOnlyAskToRefresh) {
  struct Case {
    const char* name;
    std::function<void(HostIntentTest&)> arrange;
    int inputs;
  };
  const auto pairingWith = [](const char* key, Json value, bool erase) {
    return [key, value, erase](HostIntentTest& t) {
      Json changed = pairing();
      if (erase) changed.erase(key);
      else changed[key] = value;
      t.script->change([&](ScriptedEngine& s) { s.snapshot = hostSnapshot(Json::array({changed})); });
      t.refreshed(*t.hostClient);
    };
  };
  const std::vector<Case> cases{
      {"a mask bit the host cannot inject", [](HostIntentTest& t) { t.host->inputs = 3; }, 4},
      {"busy", [](HostIntentTest& t) { t.sessions->setBusy(true); }, 1},
      {"an intent already", [](HostIntentTest& t) { t.sessions->outgoingIntent = Json{{"id", "other"}}; }, 1},
      {"revoked_at missing", pairingWith("revoked_at", nullptr, true), 1},
      {"revoked", pairingWith("revoked_at", "2026-01-01T00:00:00Z", false), 1},
      {"internet disabled on the pairing", pairingWith("internet_enabled", false, false), 1},
      {"another player's pairing", pairingWith("requester_id", kHostID, false), 1},
      {"the host not accepting", [](HostIntentTest& t) { t.hostClient->setCheckedForTest(std::nullopt); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    c.arrange(*this);
    sessions->beginHostIntent(playerDevice(), *host->source, c.inputs);
    EXPECT_EQ(detailText(), text("pair_details_pending"));
    EXPECT_EQ(state(), "");
    queue.runPending();
    EXPECT_TRUE(intentCalls().empty());
    stop();
    host->inputs = 7;
    hostClient->setCheckedForTest(platform::uptimeSeconds());
    script->change([](ScriptedEngine& s) { s.snapshot = hostSnapshot(); });
    refreshed(*hostClient);
  }
}

TEST_F(HostIntentTest, AnAcceptedInvitationStreamsOnceTheSessionProducesAFrame) {
  start();
  const std::string id = invite();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(state(), "pending");
  EXPECT_EQ(detailText(), "");
  EXPECT_EQ(intentCalls(), std::vector<std::string>{"POST /v1/stream-intents"});
  const auto created = backend.stream_intent(id);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->value("state", ""), "pending");
  EXPECT_EQ(created->value("player_native_id", ""), "player-native");
  EXPECT_EQ(*sessions->outgoingIntent, *created);
  ASSERT_EQ(commands("intent_remember").size(), 1u);
  EXPECT_EQ(commands("intent_remember")[0]["peer"], playerDevice().json());

  observed();
  tick();
  ASSERT_EQ(commands("intent_validate").size(), 1u);
  EXPECT_EQ(state(), "pending");

  // The player accepted and its access started here.
  brokers->host.events.push_back(Json::array({entry(kAccess, Json{{"event", "started"}})}));
  backend.set_stream_intent_state(id, "accepted", kAccess);
  observed();
  tick();
  EXPECT_EQ(state(), "preparing");
  for (int half = 0; half < 2; ++half) {
    clock.advance(std::chrono::milliseconds(29'500));
    queue.runPending();
    observed();
  }
  EXPECT_EQ(state(), "preparing");
  frameProduced = true;
  tick();
  EXPECT_EQ(state(), "streaming");
  EXPECT_FALSE(sessions->outgoingIntent);
  EXPECT_EQ(detailText(), "");
}

TEST_F(HostIntentTest, NoFrameWithinTheSetupWindowEndsTheIntent) {
  start();
  const std::string id = invite();
  backend.set_stream_intent_state(id, "consumed");
  observed();
  tick();
  EXPECT_EQ(state(), "preparing");
  for (int half = 0; half < 2; ++half) {
    clock.advance(std::chrono::seconds(30));
    queue.runPending();
    observed();
  }
  tick();
  EXPECT_EQ(state(), "ended");
  EXPECT_EQ(detailText(), text("smart_internet_failed"));
  EXPECT_EQ(host->cancelled, std::vector<std::string>{id});
  const std::string cancel = "POST /v1/stream-intents/" + id + "/cancel";
  EXPECT_TRUE(runUntil([&] { return intentCalls().back() == cancel; }));
}

TEST_F(HostIntentTest, ACancelDuringTheCreationWithdrawsTheIntentQuietly) {
  start();
  script->change([](ScriptedEngine& s) { s.holding = true; });
  sessions->beginHostIntent(playerDevice(), *host->source, 3);
  const std::string id = intentID();
  ASSERT_TRUE(runUntil([&] { return !intentCalls().empty(); }));
  sessions->cancelHostIntent();
  EXPECT_EQ(state(), "ended");
  EXPECT_TRUE(*sessions->busy.current());
  ASSERT_TRUE(runUntil([&] { return intentCalls().size() == 2; }));
  script->release();
  ASSERT_TRUE(runUntil([&] {
    script->release();
    return !*sessions->busy.current() && intentCalls().size() == 3;
  }));
  const std::string cancel = "POST /v1/stream-intents/" + id + "/cancel";
  EXPECT_EQ(intentCalls(), (std::vector<std::string>{"POST /v1/stream-intents", cancel, cancel}));
  EXPECT_EQ(backend.stream_intent(id)->value("state", ""), "cancelled");
  EXPECT_EQ(detailText(), "");
  EXPECT_TRUE(commands("intent_remember").empty());
  EXPECT_EQ(commands("intent_erase").size(), 1u);
}

TEST_F(HostIntentTest, ASourceChangeBeforeThePostFailsAndAfterItEnds) {
  start();
  sessions->beginHostIntent(playerDevice(), *host->source, 3);
  (*host->source)["generation"] = 2;
  ASSERT_TRUE(runUntil([&] { return !*sessions->busy.current(); }));
  EXPECT_EQ(state(), "ended");
  EXPECT_EQ(detailText(), text("smart_internet_failed"));
  const auto calls = intentCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "POST /v1/stream-intents"), 0);

  const std::string id = invite();
  ASSERT_FALSE(id.empty());
  sessions->setDetail("");
  host->source.reset();
  tick();
  EXPECT_EQ(state(), "ended");
  EXPECT_EQ(detailText(), "");
  EXPECT_FALSE(sessions->outgoingIntent);
}

TEST_F(HostIntentTest, ADeclineShowsTheSameSentenceInBothLanguages) {
  // The language choice is stored in this test's own defaults.
  const zyl::test::ScopedEnvironment config("XDG_CONFIG_HOME", (folder.path() / "language").string());
  const std::string before = host::ZYLHostRoleText::language();
  std::vector<std::string> failureTexts;
  for (const char* language : {"en", "id"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(host::ZYLHostRoleText::setLanguage(language));
    start();
    const std::string id = invite();
    backend.set_stream_intent_state(id, "declined");
    observed();
    tick();
    EXPECT_EQ(state(), "ended");
    EXPECT_EQ(detailText(), "The Player declined the request.");
    failureTexts.push_back(text("smart_internet_failed"));
    stop();
  }
  host::ZYLHostRoleText::setLanguage(before);
  // The language did change between the two rounds.
  EXPECT_NE(failureTexts.front(), failureTexts.back());
}

TEST_F(HostIntentTest, AFailedValidationOrRememberEndsTheIntent) {
  start();
  brokers->host.failing.insert("intent_remember");
  invite();
  EXPECT_EQ(state(), "ended");
  EXPECT_EQ(detailText(), text("smart_internet_failed"));

  brokers->host.failing = {"intent_validate"};
  sessions->setDetail("");
  const std::string id = invite();
  ASSERT_FALSE(id.empty());
  observed();
  tick();
  EXPECT_EQ(state(), "ended");
  EXPECT_EQ(detailText(), "");
}

}  // namespace
}  // namespace zyl::player::test
