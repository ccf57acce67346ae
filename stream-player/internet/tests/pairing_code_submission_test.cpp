// The player's code: which replies pair, what a refused code leaves, the
// withdrawal of a failed request when the window closes, and connecting
// with a code, which waits for the pairing and its host to show.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "smart-bridge/records/validators.hpp"
#include "stream-player/internet/tests/pairing_model_fixture.hpp"
#include "stream-player/records/internet_copy.hpp"

namespace zyl::player::test {
namespace {

using namespace std::chrono_literals;

const std::string kNewPairing = "12345678-9abc-4def-8123-456789abcdef";

// The record a successful redemption returns. Its id differs from that of the fixture's own
// pairing, so both can stand in one list and a test can tell which of them was picked.
Json redeemedPairing() {
  Json record = pairing();
  record["id"] = kNewPairing;
  record["input_devices"] = 3;
  record["invitation_id"] = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
  return record;
}

class PairingCodeSubmissionTest : public PairingModelTest {
 public:
  void SetUp() override {
    PairingModelTest::SetUp();
    // Set before `startPlayer`, so that the role is already in place when the client starts.
    asPlayer = true;
    startPlayer();
  }

  // A player model in `mode` with a whole code typed.
  std::shared_ptr<InternetPairingModel> entered(Mode mode = Mode::add) {
    auto made = model(mode, InternetRole::player);
    made->setEntry("ABCDEFGHJK23");
    return made;
  }

  // Replies to the submission with the service's answer, edited.
  void replyEdited(std::function<void(Json&)> edit) {
    // The request id is copied from the call, because the model makes a new one for each
    // submission and takes no reply that names another. The edit then runs on the finished reply,
    // so a case can change or erase any part of it, or replace it altogether.
    answer = [edit](const Call& call) {
      Json reply{{"request_id", call.body.value("request_id", "")},
                 {"state", "paired"},
                 {"host_session_grant", false},
                 {"target_id", kHostID},
                 {"pairing", redeemedPairing()}};
      edit(reply);
      return ScriptedEngine::Reply{reply, nullptr};
    };
  }

  // The player's snapshot lists `pairings` and the host, online or not.
  void playerLists(Json pairings, bool online) {
    InternetDevice device = hostDevice();
    device.online = online;
    // The revision goes up with each snapshot, so that the one set last also counts as the newest.
    Json snapshot{{"status", 2},      {"healthy", true}, {"revision", ++revision}, {"activated", true},
                  {"enabled", true},  {"busy", false},   {"device_id", kPlayerID},
                  {"devices", Json::array({device.json()})}, {"pairings", std::move(pairings)},
                  {"intents", Json::array()}};
    script->change([&](ScriptedEngine& s) { s.snapshot = snapshot; });
    refreshed(*playerClient);
  }

  // Withdrawals are recognised by their method: among the calls made here, DELETE is used for
  // nothing else.
  std::vector<Call> withdrawals() {
    std::vector<Call> found;
    for (const auto& call : recorded())
      if (call.method == "DELETE") found.push_back(call);
    return found;
  }
};

// The reply must agree with the request and with this player in every checked field; a single
// mismatch counts as no pairing, even when the service answered without an error. A missing
// `revoked_at` is refused as well: the field has to be there and say that nothing was revoked.
TEST_F(PairingCodeSubmissionTest, OnlyAReplyThatPairsThisPlayerIsTaken) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    bool paired;
  };
  const std::vector<Case> cases = {
      {"as sent", [](Json&) {}, true},
      {"another request id", [](Json& r) { r["request_id"] = "00000000-0000-4000-8000-000000000000"; }, false},
      {"state pending", [](Json& r) { r["state"] = "pending"; }, false},
      {"a session grant", [](Json& r) { r["host_session_grant"] = true; }, false},
      {"no grant", [](Json& r) { r.erase("host_session_grant"); }, false},
      {"no pairing", [](Json& r) { r["pairing"] = "paired"; }, false},
      {"another requester", [](Json& r) { r["pairing"]["requester_id"] = kHostID; }, false},
      {"a requester that is no text", [](Json& r) { r["pairing"]["requester_id"] = 7; }, false},
      {"another target", [](Json& r) { r["target_id"] = kPlayerID; }, false},
      {"both targets missing", [](Json& r) {
         r.erase("target_id");
         r["pairing"].erase("target_id");
       }, true},
      {"revoked_at missing", [](Json& r) { r["pairing"].erase("revoked_at"); }, false},
      {"revoked", [](Json& r) { r["pairing"]["revoked_at"] = "2026-01-01T00:00:00Z"; }, false},
      {"internet off", [](Json& r) { r["pairing"]["internet_enabled"] = false; }, false},
      {"input devices 8", [](Json& r) { r["pairing"]["input_devices"] = 8; }, false},
      {"input devices as text", [](Json& r) { r["pairing"]["input_devices"] = "3"; }, false},
      {"no object", [](Json& r) { r = Json::array(); }, false},
  };
  for (const auto& c : cases) {
    replyEdited(c.edit);
    const auto window = entered();
    ASSERT_TRUE(window->canSubmitCode()) << c.name;
    const auto before = snapshotsAsked();
    window->submitCode();
    // Submitting closes the way to a second submission at once, while the first is still under
    // way.
    EXPECT_FALSE(window->canSubmitCode()) << c.name;
    ASSERT_TRUE(settled(*window)) << c.name;
    const auto sent = recorded().back();
    EXPECT_EQ(sent.method + " " + sent.path, "POST /v1/pairing/requests") << c.name;
    EXPECT_EQ(sent.body.value("pairing_code", ""), "ABCDEFGHJK23") << c.name;
    EXPECT_EQ(sent.body.value("code_authorization", false), true) << c.name;
    const std::string request = sent.body.value("request_id", "");
    EXPECT_TRUE(internet::uuid(request)) << c.name << ": a lower-case UUID";
    if (c.paired) {
      EXPECT_EQ(message(*window), text("paired")) << c.name;
      // The pending id marks a request that may need withdrawing. A pairing clears it; a reply
      // that was not taken leaves it set to the id that was sent, for `cancel` to use.
      EXPECT_EQ(window->pending(), "") << c.name;
      EXPECT_TRUE(runUntil([&] { return snapshotsAsked() > before; })) << c.name;
    } else {
      EXPECT_EQ(message(*window), text("unavailable")) << c.name;
      EXPECT_EQ(window->pending(), request) << c.name;
      EXPECT_FALSE(window->canSubmitCode()) << c.name;
    }
    window->cancel();
  }
}

TEST_F(PairingCodeSubmissionTest, AnInvalidCodeSaysSoAndCannotBeSentAgain) {
  // The stand-in knows no such code.
  const auto window = entered();
  window->submitCode();
  ASSERT_TRUE(settled(*window));
  EXPECT_EQ(message(*window), text("code_invalid"));
  EXPECT_EQ(InternetCopy::text("code_invalid", true), "Pairing code is invalid or has expired.");
  EXPECT_FALSE(window->canSubmitCode());
  // A different, complete code does not open the window for another try. One window sends one
  // submission, so the count of recorded calls stays at 1.
  window->setEntry("BCDEFGHJK234");
  window->submitCode();
  queue.runPending();
  EXPECT_EQ(recorded().size(), 1u);
  // The failure alone withdraws nothing; that waits until the window closes.
  EXPECT_TRUE(withdrawals().empty());

  // Closing withdraws the request it left, once.
  const std::string request = window->pending();
  // The id is read before `cancel`, so that the path of the withdrawal can be compared with it
  // whatever `cancel` does to the model's state.
  window->cancel();
  ASSERT_TRUE(runUntil([&] { return withdrawals().size() == 1; }));
  EXPECT_EQ(withdrawals().front().path, "/v1/pairing/requests/" + request);
  EXPECT_EQ(withdrawals().front().body, Json::object());
  window->cancel();
  queue.runPending();
  EXPECT_EQ(withdrawals().size(), 1u);
}

TEST_F(PairingCodeSubmissionTest, ClosingAfterAPairingWithdrawsNothing) {
  replyEdited([](Json&) {});
  const auto window = entered();
  window->submitCode();
  ASSERT_TRUE(settled(*window));
  ASSERT_EQ(message(*window), text("paired"));
  window->cancel();
  queue.runPending();
  // The pairing cleared the pending id, so closing has no request to take back. A withdrawal here
  // would aim at a request that has already become a pairing.
  EXPECT_TRUE(withdrawals().empty());
  EXPECT_EQ(dismissals, 1);
}

TEST_F(PairingCodeSubmissionTest, ConnectingWaitsForTheHostOnlineAndThenReviews) {
  replyEdited([](Json&) {});
  std::vector<std::string> order;
  std::optional<Json> reviewed;
  const auto window = entered(Mode::connectCode);
  // Replaces the fixture's counter in order to record the sequence: the window has to be gone
  // before the review opens.
  window->dismiss = [&] { order.push_back("dismiss"); };
  window->reviewPair = [&](const Json& record) {
    order.push_back("review");
    reviewed = record;
  };
  Json listed = redeemedPairing();
  // The host shows offline first: the pairing is not taken.
  playerLists(Json::array({listed}), false);
  window->submitCode();
  ASSERT_TRUE(runUntil([&] { return message(*window) == text("pair_details_pending"); }));
  // Eight steps of 250 ms, two seconds in all, in which the pairing is listed but its host is
  // offline. The model must keep waiting and stay busy.
  for (int step = 0; step < 8; ++step) pass(250ms);
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(*window->busy.current());

  // Another pairing stands first in the list, so taking the first record instead of the one with
  // the redeemed id would fail the comparison below.
  playerLists(Json::array({pairing(), listed}), true);
  pass(250ms);
  ASSERT_TRUE(settled(*window));
  EXPECT_EQ(order, (std::vector<std::string>{"dismiss", "review"}));
  EXPECT_EQ(reviewed, redeemedPairing());
  EXPECT_FALSE(window->alive());
}

TEST_F(PairingCodeSubmissionTest, ConnectingGivesUpAfterThirtySecondsWithTheWindowOpen) {
  replyEdited([](Json&) {});
  bool reviewed = false;
  const auto window = entered(Mode::connectCode);
  window->reviewPair = [&](const Json&) { reviewed = true; };
  // Online, but the listed record is of an older generation.
  Json listed = redeemedPairing();
  // The id matches and the host is online, so the generation alone keeps this record from being
  // taken. A list that lags behind the reply must not be reviewed as if it were current.
  listed["generation"] = 2;
  playerLists(Json::array({listed}), true);
  window->submitCode();
  ASSERT_TRUE(runUntil([&] { return message(*window) == text("pair_details_pending"); }));
  // 119 steps of 250 ms make 29.75 s, still inside the wait; the next step reaches 30 s and ends
  // it.
  for (int step = 0; step < 119; ++step) pass(250ms);
  EXPECT_TRUE(*window->busy.current());
  pass(250ms);
  ASSERT_TRUE(settled(*window));
  EXPECT_EQ(message(*window), text("unavailable"));
  EXPECT_FALSE(reviewed);
  EXPECT_EQ(dismissals, 0);
  // Unlike a successful connection, giving up leaves the window open, so that the message can be
  // read.
  EXPECT_TRUE(window->alive());
}

}  // namespace
}  // namespace zyl::player::test
