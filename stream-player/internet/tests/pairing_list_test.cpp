// The trusted list and its changes: which records are listed and when the
// list is kept, which records open the policy page, saving and revoking
// (the pairing's sessions fenced before anything is sent, a saved policy
// passed to the broker), and the coordinator opening the pairing window.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "stream-player/internet/tests/pairing_model_fixture.hpp"

namespace zyl::player::test {
namespace {

using namespace std::chrono_literals;

class PairingListTest : public PairingModelTest {
 public:
  void SetUp() override {
    PairingModelTest::SetUp();
    startPlayer();
  }

  void hostLists(Json pairings) {
    script->change([&](ScriptedEngine& s) { s.snapshot = hostSnapshot(std::move(pairings)); });
    refreshed(*hostClient);
  }

  // The host session of kAccess, running.
  std::shared_ptr<smart::ZYLSmartInternetSession> hostSession() {
    // The event is only queued here; the tick is what delivers it and opens the session. A null
    // return stands for a session that did not open, so callers assert on it before they use the
    // fence.
    brokers->host.events.push_back(Json::array({entry(kAccess, Json{{"event", "started"}})}));
    tick();
    EXPECT_EQ(opened.size(), 1u);
    return opened.empty() ? nullptr : opened.front();
  }

  std::vector<Json> policyUpdates() const {
    std::vector<Json> found;
    for (const auto& command : brokers->host.commands)
      if (command.value("op", "") == "policy_updated") found.push_back(command);
    return found;
  }
};

TEST_F(PairingListTest, OnlyPairingsInForceAreListedAndABadListKeepsTheRows) {
  // Two ways of not being in force: a set revocation time, and no revoked_at field at all. A
  // missing field is not read as "not revoked", so of the three records only the middle one is
  // listed.
  Json revoked = pairing();
  revoked["id"] = "22222222-2222-4222-8222-222222222222";
  revoked["revoked_at"] = "2026-01-01T00:00:00Z";
  Json unknown = pairing();
  unknown["id"] = "33333333-3333-4333-8333-333333333333";
  unknown.erase("revoked_at");
  hostLists(Json::array({revoked, pairing(), unknown}));
  const auto window = model(Mode::trusted, InternetRole::host);
  // A message left from earlier must not outlive a list that is taken.
  window->setMessage("before");
  window->loadPairs(false);
  EXPECT_EQ(*window->rows.current(), std::vector<Json>{pairing()});
  EXPECT_EQ(message(*window), "");

  // Each copy is a record the first load accepted, so the refusal falls on the length of the list.
  // It is refused whole: the rows stay as they were instead of being cut short or emptied.
  Json many = Json::array();
  for (int index = 0; index < 257; ++index) many.push_back(pairing());
  hostLists(many);
  window->loadPairs(false);
  EXPECT_EQ(message(*window), text("pair_details_pending"));
  EXPECT_EQ(*window->rows.current(), std::vector<Json>{pairing()});

  // One entry that is no object spoils the whole list, even with a good record beside it.
  hostLists(Json::array({pairing(), "not a record"}));
  // The load before left the same text, which would satisfy the check below even if this load said
  // nothing.
  window->setMessage("");
  window->loadPairs(false);
  EXPECT_EQ(message(*window), text("pair_details_pending"));
  EXPECT_EQ(*window->rows.current(), std::vector<Json>{pairing()});

  hostLists(Json::array());
  // The list is empty and the client has no time of a last check. Had the model taken it, the
  // single row would be gone.
  hostClient->setCheckedForTest(std::nullopt);
  window->loadPairs(false);
  EXPECT_EQ(*window->rows.current(), std::vector<Json>{pairing()}) << "a stale list is not taken";
  // Earlier refreshes are in the count already, so only growth from here shows that
  // loadPairs(true) asked for a new snapshot.
  const auto before = snapshotsAsked();
  window->loadPairs(true);
  EXPECT_TRUE(runUntil([&] { return snapshotsAsked() > before; }));
}

TEST_F(PairingListTest, OnlyARecordWithAMaskOpensThePolicyPage) {
  const auto window = model(Mode::trusted, InternetRole::host);
  // A number too high, a negative one, a string, a fraction and, for the null, a record without
  // the field. One window serves them all, so a mask wrongly accepted would also show in the
  // rounds after it.
  for (const Json& mask : {Json(8), Json(-1), Json("3"), Json(2.5), Json()}) {
    Json record = pairing();
    if (mask.is_null())
      record.erase("input_devices");
    else
      record["input_devices"] = mask;
    window->select(record);
    EXPECT_EQ(*window->mode.current(), Mode::trusted) << mask.dump();
    EXPECT_EQ(*window->selected.current(), std::nullopt) << mask.dump();
  }
  Json none = pairing();
  none["input_devices"] = 0;
  // The 5 is left over on purpose: selecting must replace it with the record's own mask. That mask
  // is 0, a valid choice of no devices and not the same as a missing field.
  window->setInputDevices(5);
  window->select(none);
  EXPECT_EQ(*window->mode.current(), Mode::policy);
  EXPECT_EQ(*window->selected.current(), none);
  EXPECT_EQ(*window->inputDevices.current(), 0);
  EXPECT_EQ(window->title(), text("trusted"));
}

TEST_F(PairingListTest, ThePeerIsTheOtherEndOfTheRoleAmongTheClientsDevices) {
  const auto hosting = model(Mode::trusted, InternetRole::host);
  const auto playing = model(Mode::trusted, InternetRole::player);
  // The requester is the player and the target is the host, so each role looks up the opposite id.
  EXPECT_EQ(hosting->peer(pairing()), playerDevice());
  EXPECT_EQ(playing->peer(pairing()), hostDevice());
  Json unknown = pairing();
  // One record fails for both roles: the host finds no requester id, and the player finds its own
  // id as the target.
  unknown["target_id"] = kPlayerID;
  unknown.erase("requester_id");
  EXPECT_EQ(hosting->peer(unknown), std::nullopt);
  EXPECT_EQ(playing->peer(unknown), std::nullopt) << "this player is no device of its own list";
}

TEST_F(PairingListTest, SavingFencesThePairingFirstAndTellsTheBroker) {
  const auto session = hostSession();
  ASSERT_NE(session, nullptr);
  const auto window = model(Mode::trusted, InternetRole::host);
  window->select(pairing());
  // Set after select, which loads the mask of the record and would overwrite the 3.
  window->setInputDevices(3);
  window->mutate(false);
  // Fenced at once; the request goes on the next turn.
  EXPECT_FALSE(session->fence()->current());
  EXPECT_TRUE(recorded().empty());
  // Counted before the operation runs, as the refresh that follows a save may be asked for while
  // it settles.
  const auto before = snapshotsAsked();
  ASSERT_TRUE(settled(*window));
  ASSERT_EQ(recorded().size(), 1u);
  EXPECT_EQ(recorded()[0].method + " " + recorded()[0].path, "PUT /v1/pairings/" + kPairing + "/policy");
  EXPECT_EQ(recorded()[0].body, (Json{{"input_devices", 3}}));
  const auto updates = policyUpdates();
  ASSERT_EQ(updates.size(), 1u);
  // The broker is told of the pair as saved, with the new mask, and told once.
  EXPECT_EQ(updates[0]["pair"]["generation"], 2);
  EXPECT_EQ(updates[0]["pair"]["input_devices"], 3);
  EXPECT_TRUE(runUntil([&] { return snapshotsAsked() > before; }));
  EXPECT_EQ(dismissals, 1);
  EXPECT_FALSE(window->alive());
}

TEST_F(PairingListTest, ABrokerThatRefusesTheUpdateFailsTheSave) {
  // The refusal comes from the broker, not the service. A save counts as done only when both took
  // it, so the window stays open with its message and can be used again.
  brokers->host.failing.insert("policy_updated");
  const auto window = model(Mode::trusted, InternetRole::host);
  window->select(pairing());
  window->mutate(false);
  ASSERT_TRUE(settled(*window));
  EXPECT_EQ(message(*window), text("unavailable"));
  EXPECT_EQ(dismissals, 0);
  EXPECT_TRUE(window->alive());
}

TEST_F(PairingListTest, RevokingEndsThePairingAtTheService) {
  const auto window = model(Mode::trusted, InternetRole::host);
  window->select(pairing());
  // True revokes, false saves.
  window->mutate(true);
  ASSERT_TRUE(settled(*window));
  ASSERT_EQ(recorded().size(), 1u);
  EXPECT_EQ(recorded()[0].method + " " + recorded()[0].path, "DELETE /v1/pairings/" + kPairing);
  EXPECT_EQ(recorded()[0].body, Json::object());
  // A revoked pairing has no policy to pass on, so the broker gets no update.
  EXPECT_TRUE(policyUpdates().empty());
  EXPECT_EQ(dismissals, 1);
  const auto observation = backend.handle("GET", "/v1/observe", hostToken(), Json());
  EXPECT_FALSE(observation.body["data"]["pairings"][0]["revoked_at"].is_null());
}

TEST_F(PairingListTest, AnIdThatIsNoUUIDSendsAndFencesNothing) {
  // The attempt carries the same malformed id as the record below. Without that match the fence
  // would stay current simply because no session belonged to the pairing. It is set before the
  // session opens, which reads it.
  attemptSnapshot = [](const std::string& access) {
    Json snapshot = hostAttemptSnapshot(access);
    snapshot["pairing_id"] = "pair-1";
    return snapshot;
  };
  const auto session = hostSession();
  ASSERT_NE(session, nullptr);
  const auto window = model(Mode::trusted, InternetRole::host);
  Json record = pairing();
  record["id"] = "pair-1";
  window->select(record);
  // Selecting looks at the mask and lets the id pass, so it is mutate that has to refuse it.
  ASSERT_EQ(*window->mode.current(), Mode::policy);
  for (const bool revoke : {false, true}) window->mutate(revoke);
  EXPECT_FALSE(*window->busy.current());
  // A request goes out a turn after mutate, so the queue is run before concluding that none was
  // sent.
  queue.runPending();
  EXPECT_TRUE(recorded().empty());
  EXPECT_TRUE(session->fence()->current());
}

// Records the windows and reviews the coordinator would open, in place of real ones. `panel` is
// the stub of the latest pairing window, kept so that a test can hide it; a review gets a stub of
// its own and leaves `panel` alone.
class PairingWindowTest : public PairingListTest {
 public:
  void SetUp() override {
    PairingListTest::SetUp();
    sessions->reviewHooks.openPairing = [this](InternetSessions&, std::shared_ptr<InternetPairingModel> made,
                                               const std::any& parent) -> std::shared_ptr<InternetPanel> {
      windows.push_back(made);
      // The cast throws for anything but an int, so tests pass plain numbers as parents.
      parents.push_back(std::any_cast<int>(parent));
      panel = std::make_shared<StubPanel>();
      return panel;
    };
    sessions->reviewHooks.openPanel = [this](InternetSessions&, ConnectReview::Opening opening,
                                             const std::any&) -> std::shared_ptr<InternetPanel> {
      reviews.push_back(std::move(opening));
      return std::make_shared<StubPanel>();
    };
  }

  std::vector<std::shared_ptr<InternetPairingModel>> windows;
  std::vector<int> parents;
  std::vector<ConnectReview::Opening> reviews;
  std::shared_ptr<StubPanel> panel;
};

TEST_F(PairingWindowTest, TheWindowOpensOnceTheAccountsAreLinkedAndOneAtATime) {
  sessions->pairing(Mode::trusted, InternetRole::host, std::any(7));
  ASSERT_TRUE(runUntil([&] { return windows.size() == 1; }));
  EXPECT_EQ(links, 1);
  EXPECT_EQ(windows[0]->client, hostClient);
  EXPECT_EQ(*windows[0]->mode.current(), Mode::trusted);
  // Only a flow that goes on to a connection needs this callback; managing the list has none.
  EXPECT_FALSE(windows[0]->reviewPair);
  EXPECT_EQ(parents, std::vector<int>{7});
  EXPECT_EQ(sessions->panel, panel);

  sessions->pairing(Mode::add, InternetRole::player, std::any(8));
  queue.runPending();
  // Still one link: the second call is turned away before it links accounts, not just before it
  // opens a window.
  EXPECT_EQ(links, 1) << "a visible window blocks another";

  // Hiding is enough to free the place; the model and the panel both still exist.
  panel->shown = false;
  sessions->pairing(Mode::add, InternetRole::player, std::any(8));
  ASSERT_TRUE(runUntil([&] { return windows.size() == 2; }));
  EXPECT_EQ(windows[1]->client, playerClient);
}

TEST_F(PairingWindowTest, AFailedLinkShowsUnavailableAndOpensNothing) {
  linkFails = true;
  sessions->pairing(Mode::code, InternetRole::host, std::any(7));
  ASSERT_TRUE(runUntil([&] { return detailText() == text("unavailable"); }));
  EXPECT_TRUE(windows.empty());
  EXPECT_EQ(sessions->panel, nullptr);
}

TEST_F(PairingWindowTest, ConnectingWithACodeContinuesToTheHostsReview) {
  sessions->pairing(Mode::connectCode, InternetRole::player, std::any(7));
  ASSERT_TRUE(runUntil([&] { return windows.size() == 1; }));
  ASSERT_TRUE(windows[0]->reviewPair);
  // Hidden first, so that the missing review below is due to the record and not to a visible
  // window in the way.
  panel->shown = false;
  Json record = pairing();
  record.erase("target_id");
  windows[0]->reviewPair(record);
  queue.runPending();
  EXPECT_TRUE(reviews.empty()) << "no host to review";

  // The same callback works with a whole record, whose target is the host. The review keeps that
  // record as the pair it expects.
  windows[0]->reviewPair(pairing());
  ASSERT_TRUE(runUntil([&] { return reviews.size() == 1; }));
  EXPECT_EQ(reviews[0].peer.id, kHostID);
  EXPECT_EQ(reviews[0].expectedPair, pairing());
}

}  // namespace
}  // namespace zyl::player::test
