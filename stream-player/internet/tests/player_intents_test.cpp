// The player half of the intents: taken up from the player's snapshot,
// answered at the stand-in's decision route, connected when accepted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stream-player/internet/tests/player_fixture.hpp"
#include "stream-player/session/desktop_session_context.hpp"

namespace zyl::player::test {
namespace {

class PlayerIntentsTest : public PlayerCoordinatorTest {
 public:
  // The backend's copy of an intent as the player would list it.
  Json listed(const std::string& id) const {
    Json record = *backend.stream_intent(id);
    return record;
  }
  std::vector<Json> validations() const {
    std::vector<Json> found;
    for (const auto& command : brokers->player.commands)
      if (command.value("op", "") == "intent_validate") found.push_back(command);
    return found;
  }
  void keepAutoJoinOff() {
    const auto key = workspace->internetJoinKey(hostDevice(), *playerClient);
    ASSERT_TRUE(key);
    workspace->internetAutoJoin[*key] = false;
  }
  std::vector<std::string> reviewed;
  void recordReviews() {
    sessions->reviewHooks.openPanel = [this](InternetSessions&, ConnectReview::Opening opening,
                                             const std::any&) -> std::shared_ptr<InternetPanel> {
      reviewed.push_back(opening.intent ? opening.intent->value("id", "") : "");
      return nullptr;
    };
  }
};

TEST_F(PlayerIntentsTest, AutoJoinAcceptsAndConnectsWithTheIntentsMask) {
  startPlayer();
  const std::string id = hostInvites(3);
  playerObserves();
  tick();
  EXPECT_TRUE(sessions->intentsSeen.contains(id));
  ASSERT_TRUE(runUntil([&] { return !connects().empty(); }));
  EXPECT_EQ(lastDecision, (Json{{"accept", true}}));
  EXPECT_EQ(intentState(id), "accepted");
  EXPECT_FALSE(sessions->incomingIntent);
  const Json command = connects().front();
  EXPECT_EQ(command.at("extras"), 4);
  EXPECT_EQ(command.at("intent").at("id"), id);
  EXPECT_EQ(command.at("intent").at("state"), "accepted");
  EXPECT_FALSE(command.contains("expected_pair"));
  EXPECT_EQ(sessions->requestedMedia.at(kHostID).inputs, 3);
  // The accepted reply was checked against the intent it answers.
  const auto checks = validations();
  ASSERT_GE(checks.size(), 2u);
  EXPECT_EQ(checks.back().at("expected").at("id"), id);
  EXPECT_EQ(checks.back().at("intent").at("state"), "accepted");
  // Taken up once: never again.
  ASSERT_TRUE(runUntil([&] { return !*sessions->busy.current(); }));
  tick(3);
  EXPECT_EQ(decisions, 1);
  EXPECT_EQ(connects().size(), 1u);
}

TEST_F(PlayerIntentsTest, AnAlreadyAcceptedIntentConnectsWithoutAsking) {
  startPlayer();
  const std::string id = hostInvites(0);
  backend.set_stream_intent_state(id, "accepted");
  playerObserves();
  tick();
  EXPECT_EQ(decisions, 0);
  EXPECT_FALSE(sessions->incomingIntent);
  ASSERT_TRUE(runUntil([&] { return !connects().empty(); }));
  EXPECT_EQ(connects().front().at("extras"), 0);
  EXPECT_EQ(connects().front().at("intent").at("id"), id);
}

TEST_F(PlayerIntentsTest, ARunningSessionDeclinesEvenWhenAutoJoinWouldAccept) {
  attemptSnapshot = [this](const std::string& access) { return playerAttemptSnapshot(access); };
  startPlayer();
  sessions->requestedMedia[kHostID] = InternetSessions::RequestedMedia{};
  brokers->player.events.push_back(Json::array({entry(kAccess, Json{{"event", "started"}}, hostDevice().json())}));
  tick();
  ASSERT_EQ(workspace->desktop->count(), 1u);
  const std::string id = hostInvites(3);
  playerObserves();
  tick();
  ASSERT_TRUE(runUntil([&] { return decisions == 1 && !*sessions->busy.current(); }));
  EXPECT_EQ(lastDecision, (Json{{"accept", false}}));
  EXPECT_EQ(intentState(id), "declined");
  EXPECT_TRUE(connects().empty());
  EXPECT_FALSE(sessions->incomingIntent);
  EXPECT_EQ(detailText(), "");
}

TEST_F(PlayerIntentsTest, TheReviewsAcceptIsSentAsADeclineOnceASessionRuns) {
  attemptSnapshot = [this](const std::string& access) { return playerAttemptSnapshot(access); };
  startPlayer();
  keepAutoJoinOff();
  recordReviews();
  const std::string id = hostInvites(3);
  playerObserves();
  tick();
  ASSERT_EQ(reviewed, std::vector<std::string>{id});
  // Meanwhile a session of this host started.
  sessions->requestedMedia[kHostID] = InternetSessions::RequestedMedia{};
  brokers->player.events.push_back(Json::array({entry(kAccess, Json{{"event", "started"}}, hostDevice().json())}));
  tick();
  ASSERT_EQ(workspace->desktop->count(), 1u);
  sessions->decideIntent(*sessions->incomingIntent, hostDevice(), true, PlayerStreamingPreferences{});
  ASSERT_TRUE(runUntil([&] { return decisions == 1 && !*sessions->busy.current(); }));
  EXPECT_EQ(lastDecision, (Json{{"accept", false}}));
  EXPECT_EQ(intentState(id), "declined");
  EXPECT_TRUE(connects().empty());

  // An answer for an intent that is not the current one does nothing.
  sessions->decideIntent(Json{{"id", id}}, hostDevice(), true, PlayerStreamingPreferences{});
  EXPECT_FALSE(*sessions->busy.current());
}

TEST_F(PlayerIntentsTest, AReplyThatIsNotWhatWasAskedNeverConnects) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
  };
  const std::vector<Case> cases{
      {"another state", [](Json& reply) { reply["state"] = "pending"; }},
      {"another source", [](Json& reply) { reply["source"]["generation"] = 2; }},
      {"another mask", [](Json& reply) { reply["input_devices"] = 7; }},
      {"no mask", [](Json& reply) { reply.erase("input_devices"); }},
      {"another id", [](Json& reply) { reply["id"] = "0a0b0c0d-1e2f-4a3b-8c4d-000000000000"; }},
      {"not an object", [](Json& reply) { reply = Json::array(); }},
  };
  startPlayer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sessions->setDetail("");
    editDecision = c.edit;
    const int before = decisions;
    hostInvites(3);
    playerObserves();
    tick();
    ASSERT_TRUE(runUntil([&] { return decisions == before + 1 && !*sessions->busy.current(); }));
    EXPECT_EQ(detailText(), text("smart_internet_failed"));
    EXPECT_FALSE(sessions->incomingIntent);
    EXPECT_TRUE(connects().empty());
  }
}

TEST_F(PlayerIntentsTest, AFailedDecisionClearsTheIntentWithTheFailureText) {
  startPlayer();
  const std::string id = hostInvites(3);
  playerObserves();
  // The host withdraws between the snapshot and the answer.
  backend.handle("POST", "/v1/stream-intents/" + id + "/cancel", hostToken(), Json::object());
  tick();
  ASSERT_TRUE(runUntil([&] { return decisions == 0 && !*sessions->busy.current() && !sessions->incomingIntent; }));
  EXPECT_EQ(detailText(), text("smart_internet_failed"));
  EXPECT_TRUE(connects().empty());
}

TEST_F(PlayerIntentsTest, WithoutAutoJoinTheReviewAsksAndBlocksTheNextIntent) {
  startPlayer();
  keepAutoJoinOff();
  recordReviews();
  const std::string first = hostInvites(3);
  const std::string second = hostInvites(1);
  playerObserves();
  tick();
  EXPECT_EQ(reviewed, std::vector<std::string>{first});
  EXPECT_EQ(sessions->incomingIntentID(), first);
  const auto panel = std::make_shared<StubPanel>();
  sessions->panel = panel;

  // Re-validated every tick against what was taken up; nothing new taken.
  const auto before = validations().size();
  tick(2);
  EXPECT_EQ(validations().size(), before + 2);
  EXPECT_EQ(validations().back().at("expected").at("id"), first);
  EXPECT_EQ(reviewed.size(), 1u);

  // The intent lapses: cleared, the window closed, the controller kept.
  brokers->player.failing.insert("intent_validate");
  tick();
  EXPECT_FALSE(sessions->incomingIntent);
  EXPECT_EQ(panel->closes, 1);
  EXPECT_EQ(sessions->panel, panel);
  // A visible panel still blocks a take-up.
  brokers->player.failing.clear();
  panel->shown = true;
  tick();
  EXPECT_EQ(reviewed.size(), 1u);
  panel->shown = false;
  tick();
  EXPECT_EQ(reviewed, (std::vector<std::string>{first, second}));
  EXPECT_EQ(decisions, 0);
}

TEST_F(PlayerIntentsTest, LimitsKeepTheHalfIdle) {
  startPlayer();
  keepAutoJoinOff();
  recordReviews();
  const std::string id = hostInvites(3);
  // 101 intents in the snapshot: nothing runs, not even a validation.
  playerObserves();
  Json many = playerClient->snapshot.at("intents");
  for (int i = 0; i < 100; ++i) many.push_back(Json{{"id", "x-" + std::to_string(i)}, {"state", "expired"}});
  playerSees(many);
  const auto before = validations().size();
  tick();
  EXPECT_EQ(validations().size(), before);
  EXPECT_TRUE(reviewed.empty());

  // 1,024 ids seen: no take-up.
  playerObserves();
  for (int i = 0; i < 1024; ++i) sessions->intentsSeen.insert("seen-" + std::to_string(i));
  tick();
  EXPECT_TRUE(reviewed.empty());
  sessions->intentsSeen.erase("seen-0");
  tick();
  EXPECT_EQ(reviewed, std::vector<std::string>{id});

  // An intent whose validation fails is looked at again later.
  sessions->incomingIntent.reset();
  sessions->intentsSeen.erase("seen-1");
  const std::string next = hostInvites(3);
  playerObserves();
  brokers->player.failing.insert("intent_validate");
  tick();
  EXPECT_FALSE(sessions->intentsSeen.contains(next));
  brokers->player.failing.clear();
  tick();
  EXPECT_EQ(reviewed.back(), next);
}

TEST_F(PlayerIntentsTest, APendingSessionOfAnEndedIntentIsWithdrawn) {
  attemptSnapshot = [this](const std::string& access) { return playerAttemptSnapshot(access); };
  startPlayer();
  const std::string id = hostInvites(3);
  sessions->requestedMedia[kHostID] = InternetSessions::RequestedMedia{{}, 3, listed(id)};
  brokers->player.events.push_back(Json::array({entry(kAccess, Json{{"event", "started"}}, hostDevice().json())}));
  tick();
  const auto record = workspace->desktop->context("internet:" + kHostID);
  ASSERT_NE(record, nullptr);
  // Still pending, then accepted: kept.
  sessions->intentsSeen.insert(id);
  playerObserves();
  tick();
  backend.set_stream_intent_state(id, "accepted");
  playerObserves();
  tick();
  EXPECT_EQ(workspace->desktop->context("internet:" + kHostID), record);
  EXPECT_FALSE(record->cancelStarted);
  // Cancelled by the host: withdrawn.
  backend.set_stream_intent_state(id, "cancelled");
  playerObserves();
  tick();
  EXPECT_TRUE(record->cancelStarted || workspace->desktop->context("internet:" + kHostID) != record);
}

}  // namespace
}  // namespace zyl::player::test
