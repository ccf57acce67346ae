// The host's pairing code: which creation replies are taken, and the watch
// that ends the code once it paired (by the engine's own check) or expired
// (by the boot-clock deadline or the calendar), and that says when the
// pairing list cannot be read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "stream-player/internet/tests/pairing_model_fixture.hpp"

namespace zyl::player::test {
namespace {

using zyl::test::backend::TimeForm;
using namespace std::chrono_literals;

const std::string kInvitation = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
const std::string kCode = "ABCDEFGHJK23";

using PairingCodeCreationTest = PairingModelTest;

TEST_F(PairingCodeCreationTest, OnlyAWellFormedReplyThatExpiresSoonShowsACode) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    bool accepted;
  };
  // Builds an edit that overwrites one field. The value is copied into the returned function
  // because that runs later, in the loop; the key may stay a pointer since the callers pass string
  // literals.
  const auto set = [](const char* key, Json value) {
    return [key, value](Json& reply) { reply[key] = value; };
  };
  const std::vector<Case> cases = {
      {"300 s ahead", [](Json&) {}, true},
      {"with a fraction", [](Json& r) { r["expires_at"] = at(300s, TimeForm::fraction); }, true},
      {"with an offset", [](Json& r) { r["expires_at"] = at(300s, TimeForm::offset); }, true},
      {"exactly 302 s", [](Json& r) { r["expires_at"] = at(302s, TimeForm::whole); }, true},
      {"an upper-case invitation id", set("invitation_id", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), true},
      {"303 s", [](Json& r) { r["expires_at"] = at(303s, TimeForm::whole); }, false},
      {"in the past", [](Json& r) { r["expires_at"] = at(-5s, TimeForm::whole); }, false},
      {"11 characters", set("pairing_code", "ABCDEFGHJK2"), false},
      {"lower case", set("pairing_code", "abcdefghjk23"), false},
      {"an I", set("pairing_code", "IBCDEFGHJK23"), false},
      {"an O", set("pairing_code", "OBCDEFGHJK23"), false},
      {"a 0", set("pairing_code", "0BCDEFGHJK23"), false},
      {"a 1", set("pairing_code", "1BCDEFGHJK23"), false},
      {"a code that is no text", set("pairing_code", 12), false},
      {"a non-UUID invitation", set("invitation_id", "invitation-1"), false},
      {"a date that is no date", set("expires_at", "soon"), false},
      {"no expiry", [](Json& r) { r.erase("expires_at"); }, false},
  };
  start();
  for (const auto& c : cases) {
    // Built anew for each case, so that the 300 seconds count from the moment of this request and
    // not from the start of the test.
    Json reply{{"pairing_code", kCode}, {"invitation_id", kInvitation}, {"expires_at", at(300s, TimeForm::whole)}};
    c.edit(reply);
    answer = [reply](const Call&) { return ScriptedEngine::Reply{reply, nullptr}; };
    const auto window = model(Mode::code, InternetRole::host);
    window->setInputDevices(5);
    window->createCode();
    // The pending message and the busy state must be there as soon as `createCode` returns, before
    // a reply can have been handled.
    EXPECT_EQ(message(*window), text("code_pending")) << c.name;
    EXPECT_TRUE(*window->busy.current()) << c.name;
    ASSERT_TRUE(settled(*window)) << c.name;
    if (c.accepted) {
      EXPECT_EQ(*window->code.current(), kCode) << c.name;
      // The invitation id is kept as the reply spelled it: the upper-case one is accepted and not
      // turned into lower case.
      EXPECT_EQ(window->invitation(), reply["invitation_id"].get<std::string>()) << c.name;
      EXPECT_EQ(message(*window), text("code_authorization")) << c.name;
      EXPECT_FALSE(failed(*window)) << c.name;
      EXPECT_EQ(*window->qr.current(), PairingQr::encode(kCode)) << c.name;
      ASSERT_TRUE(window->deadline()) << c.name;
      // The calendar date in the reply is turned into a deadline on the boot clock. The range
      // leaves room for dates in whole seconds and for the time the test takes, and it also has to
      // hold for the longest accepted expiry, 302 s.
      EXPECT_GT(*window->deadline(), platform::bootNow() + 298s) << c.name;
      EXPECT_LE(*window->deadline(), platform::bootNow() + 302s) << c.name;
    } else {
      // A refused reply must leave no trace: no code, no invitation and no picture, just the
      // failure message.
      EXPECT_EQ(*window->code.current(), "") << c.name;
      EXPECT_EQ(window->invitation(), "") << c.name;
      EXPECT_EQ(*window->qr.current(), std::nullopt) << c.name;
      EXPECT_EQ(message(*window), text("unavailable")) << c.name;
      EXPECT_TRUE(failed(*window)) << c.name;
    }
    const auto sent = recorded().back();
    EXPECT_EQ(sent.method + " " + sent.path, "POST /v1/pairing/invitations") << c.name;
    EXPECT_EQ(sent.body, (Json{{"code_authorization", true}, {"input_devices", 5}})) << c.name;
    // Ends this window's watch before the next case starts with a window of its own.
    window->cancel();
  }
}

TEST_F(PairingCodeCreationTest, ASecondRequestWhileBusyIsDroppedAndANewCodeAbandonsTheOld) {
  start();
  const auto window = model(Mode::code, InternetRole::host);
  window->createCode();
  window->createCode();
  ASSERT_TRUE(settled(*window));
  // The second call came while the first was still busy, so it is dropped rather than queued: one
  // request in all.
  EXPECT_EQ(recorded().size(), 1u);
  const std::string first = window->invitation();
  ASSERT_FALSE(first.empty());

  window->createCode();
  // The old code and its picture go at once, before the new reply arrives, so that nobody can read
  // a code that is being replaced.
  EXPECT_EQ(*window->code.current(), "");
  EXPECT_EQ(*window->qr.current(), std::nullopt);
  ASSERT_TRUE(settled(*window));
  EXPECT_NE(window->invitation(), first);
  // The old invitation is left to expire at the service.
  for (const auto& call : recorded()) EXPECT_EQ(call.method, "POST");
}

TEST_F(PairingCodeCreationTest, TheWatchSaysPairedOnceTheEnginesCheckFindsTheInvitationsPairing) {
  start();
  const auto window = model(Mode::code, InternetRole::host);
  window->createCode();
  ASSERT_TRUE(settled(*window));
  const std::string code = *window->code.current();
  ASSERT_TRUE(InternetPairingCode::isComplete(code));

  // The fixture's pairing carries no invitation: no match, the message stays.
  pass(1s);
  EXPECT_EQ(message(*window), text("code_authorization"));

  // Redeems the code at the backend directly, without a player model. The pairing made this way
  // carries the invitation id of this window, which is what the watch looks for in the host's
  // list.
  const auto redeemed = backend.handle(
      "POST", "/v1/pairing/requests", playerToken,
      Json{{"request_id", platform::uuidV4Lower()}, {"pairing_code", code}, {"code_authorization", true}});
  ASSERT_EQ(redeemed.status, 200);
  const auto observation = backend.handle("GET", "/v1/observe", hostToken(), Json());
  Json snapshot = hostSnapshot(observation.body["data"]["pairings"]);
  script->change([&](ScriptedEngine& s) { s.snapshot = snapshot; });
  refreshed(*hostClient);
  // Counted after the test's own refresh, so that a higher number later can come only from a
  // refresh the watch asked for.
  const auto before = snapshotsAsked();
  pass(1s);
  EXPECT_EQ(message(*window), text("paired"));
  EXPECT_FALSE(failed(*window)) << "a pairing made is no failure";
  EXPECT_EQ(*window->code.current(), "");
  // Ending the code empties its text, but the picture stays. Cancelling or asking for a new code
  // removes both.
  EXPECT_NE(*window->qr.current(), std::nullopt);
  EXPECT_TRUE(runUntil([&] { return snapshotsAsked() > before; })) << "an explicit refresh follows";
}

TEST_F(PairingCodeCreationTest, TheCodeExpiresByTheBootClockWhateverTheCalendarSays) {
  start();
  const auto window = model(Mode::code, InternetRole::host);
  window->createCode();
  ASSERT_TRUE(settled(*window));
  // With the calendar an hour back, the expiry date seems more than an hour away. Only the boot
  // deadline can end the code now: after 299 steps of one second it still stands, and the 300th
  // ends it.
  clock.shiftWall(-1h);
  for (int second = 0; second < 299; ++second) pass(1s);
  EXPECT_NE(message(*window), text("expired"));
  EXPECT_FALSE(window->code.current()->empty());
  pass(1s);
  EXPECT_EQ(message(*window), text("expired"));
  EXPECT_TRUE(failed(*window));
  EXPECT_EQ(*window->code.current(), "");
  EXPECT_NE(*window->qr.current(), std::nullopt) << "the picture stays";
}

TEST_F(PairingCodeCreationTest, TheCodeExpiresByTheCalendarBeforeTheBootDeadline) {
  start();
  const auto window = model(Mode::code, InternetRole::host);
  window->createCode();
  ASSERT_TRUE(settled(*window));
  pass(1s);
  EXPECT_EQ(message(*window), text("code_authorization"));
  // The calendar jumps past the expiry date while just a second or two have gone by on the boot
  // clock. Whichever of the two limits is reached first ends the code.
  clock.shiftWall(300s);
  pass(1s);
  EXPECT_EQ(message(*window), text("expired"));
  EXPECT_EQ(*window->code.current(), "");
}

TEST_F(PairingCodeCreationTest, AStaleClientShowsUnavailableUntilTheCodeEnds) {
  start();
  const auto window = model(Mode::code, InternetRole::host);
  window->createCode();
  ASSERT_TRUE(settled(*window));
  // Without a time of its last check the client no longer counts as fresh, and its pairing list
  // cannot be relied on. The watch says so but leaves the code in place, since the code itself may
  // still be valid.
  hostClient->setCheckedForTest(std::nullopt);
  pass(1s);
  EXPECT_EQ(message(*window), text("unavailable"));
  hostClient->setCheckedForTest(platform::uptimeSeconds());
  pass(1s);
  EXPECT_EQ(message(*window), text("unavailable")) << "not set back";
  EXPECT_FALSE(window->code.current()->empty());

  // A list longer than 256 records is not looked at either.
  const auto other = model(Mode::code, InternetRole::host);
  // A second window is needed because the first already shows the unavailable message and could
  // not reveal a change.
  other->createCode();
  ASSERT_TRUE(settled(*other));
  Json many = Json::array();
  // 257 records are one more than the watch will read.
  for (int index = 0; index < 257; ++index) many.push_back(pairing());
  script->change([&](ScriptedEngine& s) { s.snapshot = hostSnapshot(many); });
  refreshed(*hostClient);
  pass(1s);
  EXPECT_EQ(message(*other), text("unavailable"));
}

TEST_F(PairingCodeCreationTest, CancelEndsTheWatchAndDropsALateReply) {
  start();
  const auto window = model(Mode::code, InternetRole::host);
  window->createCode();
  ASSERT_TRUE(settled(*window));
  window->cancel();
  EXPECT_EQ(dismissals, 1);
  EXPECT_EQ(*window->code.current(), "");
  EXPECT_EQ(*window->qr.current(), std::nullopt);
  // Well past the expiry date: a watch that was still running would now replace the message with
  // the expired one.
  clock.shiftWall(400s);
  pass(1s);
  EXPECT_EQ(message(*window), text("code_authorization")) << "the watch ended with the window";
  window->cancel();
  // Cancelling twice must not dismiss twice, so callers need not track whether the window is
  // already closed.
  EXPECT_EQ(dismissals, 1) << "once";

  // A reply that comes after the window closed changes nothing.
  script->change([](ScriptedEngine& s) { s.holding = true; });
  const auto late = model(Mode::code, InternetRole::host);
  late->createCode();
  // Waits until the request is really held by the engine; cancelling earlier would not test a late
  // reply.
  ASSERT_TRUE(runUntil([&] { return script->heldCount() == 1; }));
  late->cancel();
  script->change([](ScriptedEngine& s) { s.holding = false; });
  script->release();
  ASSERT_TRUE(settled(*late));
  EXPECT_EQ(*late->code.current(), "");
  EXPECT_EQ(late->invitation(), "");
  // The late reply still ends the busy state, or `settled` would fail, but the code, the
  // invitation and the message remain as they were when the window closed.
  EXPECT_EQ(message(*late), text("code_pending"));
}

}  // namespace
}  // namespace zyl::player::test
