/*
 * Builds ZYLSmartHostRoute over internet sessions whose attempt is scripted, and checks how a
 * snapshot becomes a peer, which snapshots are refused and which peers match. hostSnapshot() is
 * the accepted starting point, and the tests change it a little at a time. The fixture first
 * creates the session and then swaps the attempt's snapshot answer, so the route meets the altered
 * one. The route reads a snapshot when it is built and again when matches() is asked, so a later
 * answer can change the outcome. TearDown() closes the sessions and waits for them to go before
 * the attempts behind them are destroyed.
 */
#include "stream-host/smart/smart_host_route.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/internet/tests/internet_harness.hpp"

namespace zyl::host {
namespace {

using smart::test::eventually;
using smart::test::Json;
using smart::test::ScriptedAttempt;

// Goes into the snapshot as access_request_id and comes back in the peer's address, after
// "internet:", and in its internet authority.
const std::string kAccess = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";

// The two digests have the 64 characters of a SHA-256 written in hex. The route hands this object
// on as text, and the refusal test removes one digest to make it malformed.
Json identity() {
  return Json{{"version", 12},
              {"stack", "libwebrtc"},
              {"transport_epoch", 1},
              {"host_dtls_sha256", std::string(64, 'c')},
              {"player_dtls_sha256", std::string(64, 'd')}};
}

// An attempt snapshot as the engine writes it for a host whose player was
// approved and whose peer is ready.
Json hostSnapshot() {
  // update() replaces whole top-level keys, so `config`, with the role and the player in it, stays
  // as snapshotFor() made it.
  Json snapshot = smart::test::snapshotFor("host");
  snapshot.update({{"ready", true},
                   {"established", false},
                   {"active", false},
                   {"access_request_id", kAccess},
                   {"pairing_id", std::string(32, 'e')},
                   {"pairing_generation", 4},
                   {"input_devices", 0},
                   {"rtc", identity()}});
  return snapshot;
}

// The error word of `action`: a ZYLSmartError's code, "desktop_wire" for a
// DesktopWire failure, "" when it went through.
std::string failureOf(const std::function<void()>& action) {
  // An error with an empty code becomes "<empty>", or it would look like success. Exceptions of
  // other types pass through and fail the test.
  try {
    action();
  } catch (const smart::ZYLSmartError& error) {
    return error.code().empty() ? "<empty>" : error.code();
  } catch (const smart::DesktopWire::Failure&) {
    return "desktop_wire";
  }
  return "";
}

class SmartHostRouteTest : public ::testing::Test {
 protected:
  // A session over `attempt` (which its creation accepts), whose snapshot
  // then becomes `snapshot`.
  std::shared_ptr<smart::ZYLSmartInternetSession> open(ScriptedAttempt& attempt, const Json& snapshot) {
    auto session = smart::ZYLSmartInternetSession::create(attempt.attempt(), smart::ZYLSmartOutputs{}, nullptr,
                                                          recorder.eventHandler(), recorder.streamHandler());
    // Kept so that TearDown() can close the session even when a test ends early.
    opened.push_back(session);
    // Comes after create(), so a broken snapshot is met by the route's constructor and does not
    // already spoil the creation of the session.
    answer(attempt, snapshot);
    return session;
  }
  // Wraps the snapshot in the envelope of a successful call. The answer stands until the next
  // answer() or fail(), so several reads may see the same one.
  static void answer(ScriptedAttempt& attempt, const Json& snapshot) {
    attempt.reply("snapshot", Json{{"ok", true}, {"value", snapshot}});
  }
  // The attempts are held by pointer, so a reference returned here stays valid when the vector
  // grows.
  ScriptedAttempt& scripted() { return *attempts.emplace_back(std::make_unique<ScriptedAttempt>(hostSnapshot())); }
  std::unique_ptr<ZYLSmartHostRoute> route(const Json& snapshot = hostSnapshot()) {
    auto& attempt = scripted();
    return std::make_unique<ZYLSmartHostRoute>(open(attempt, snapshot), nullptr, "route");
  }

  void TearDown() override {
    std::vector<std::weak_ptr<smart::ZYLSmartInternetSession>> gone;
    for (const auto& session : opened) {
      // A test may have closed the session through its route already, so closing twice has to
      // work.
      session->close();
      gone.push_back(session);
    }
    // These strong references have to go first, or no weak pointer could expire. Routes are locals
    // of the test bodies and are gone by now.
    opened.clear();
    EXPECT_TRUE(eventually([&] {
      return std::all_of(gone.begin(), gone.end(), [](const auto& weak) { return weak.expired(); });
    }));
  }

  smart::test::InternetHarness harness;
  smart::test::Recorder recorder;
  std::vector<std::unique_ptr<ScriptedAttempt>> attempts;
  std::vector<std::shared_ptr<smart::ZYLSmartInternetSession>> opened;
};

TEST_F(SmartHostRouteTest, ThePeerStandsForTheApprovedPlayer) {
  const auto made = route();
  const DesktopHostPeer peer = made->peer();
  EXPECT_EQ(peer.id, "player-native");
  EXPECT_EQ(peer.fingerprint, std::string(64, 'b'));
  EXPECT_EQ(peer.address, "internet:" + kAccess);
  // The epoch is the snapshot's pairing_generation.
  EXPECT_EQ(peer.epoch, 4u);
  EXPECT_EQ(peer.localAddress, "");
  ASSERT_TRUE(peer.internet.has_value());
  // The identity is compared as text, so the expected value goes through the same
  // ZYLSmartJSON::text() as the route's; dump() might write it differently. The extras are 0 here,
  // against 4 in the next test.
  EXPECT_EQ(*peer.internet, (DesktopInternetAuthority{kAccess, smart::ZYLSmartJSON::text(identity()), 0}));
  EXPECT_FALSE(peer.local.has_value());
  EXPECT_EQ(peer.intent, "");
  EXPECT_EQ(made->inputDevices(), 0);
  EXPECT_EQ(made->label(), "route");
}

TEST_F(SmartHostRouteTest, AnAccessThatAskedForInputAllowsTheInputExtra) {
  Json snapshot = hostSnapshot();
  // "input" among the requested scopes is what raises the extras to 4. The device value is carried
  // separately, and 7 passes where 8 is refused below.
  snapshot["requested_scopes"] = {"audio", "input", "screen"};
  snapshot["input_devices"] = 7;
  const auto made = route(snapshot);
  EXPECT_EQ(made->extras(), 4);
  EXPECT_EQ(made->peer().internet->extras, 4);
  EXPECT_EQ(made->inputDevices(), 7);
}

TEST_F(SmartHostRouteTest, SnapshotsThatNameNoApprovedHostAreRefused) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string failure;
  };
  // The error tells which check failed. A missing or wrong role, config or identity gives
  // internet_host_identity, a part with a broken shape gives invalid_contract, and a value out of
  // bounds gives desktop_wire. The pairs around a bound pin it down: a generation of 2147483647
  // and an access of 128 bytes pass, one more of either is refused. An empty failure means the
  // route is accepted.
  const std::vector<Case> cases = {
      {"player role", [](Json& s) { s["config"]["role"] = "player"; }, "internet_host_identity"},
      {"no role", [](Json& s) { s["config"].erase("role"); }, "internet_host_identity"},
      {"no config", [](Json& s) { s.erase("config"); }, "internet_host_identity"},
      {"rtc not yet bound", [](Json& s) { s["rtc"] = nullptr; }, "internet_host_identity"},
      {"not an object", [](Json& s) { s = Json::array(); }, "internet_host_identity"},
      {"malformed rtc", [](Json& s) { s["rtc"].erase("host_dtls_sha256"); }, "invalid_contract"},
      {"generation 0", [](Json& s) { s["pairing_generation"] = 0; }, "desktop_wire"},
      {"generation 2^31", [](Json& s) { s["pairing_generation"] = 2'147'483'648LL; }, "desktop_wire"},
      {"generation 2^31-1", [](Json& s) { s["pairing_generation"] = 2'147'483'647LL; }, ""},
      {"no requested scopes", [](Json& s) { s.erase("requested_scopes"); }, "invalid_contract"},
      {"empty access", [](Json& s) { s["access_request_id"] = ""; }, "desktop_wire"},
      {"access of 129 bytes", [](Json& s) { s["access_request_id"] = std::string(129, 'a'); }, "desktop_wire"},
      {"access of 128 bytes", [](Json& s) { s["access_request_id"] = std::string(128, 'a'); }, ""},
      {"no player", [](Json& s) { s["config"].erase("player_native_id"); }, "desktop_wire"},
      {"input devices 8", [](Json& s) { s["input_devices"] = 8; }, "desktop_wire"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json snapshot = hostSnapshot();
    c.change(snapshot);
    auto& attempt = scripted();
    const auto session = open(attempt, snapshot);
    // Building the route is the whole action, as the constructor does the checking.
    EXPECT_EQ(failureOf([&] { ZYLSmartHostRoute(session, nullptr, "route"); }), c.failure);
  }

  auto& attempt = scripted();
  const auto session = open(attempt, hostSnapshot());
  // When the snapshot call itself fails, the attempt's own code reaches the caller unchanged.
  attempt.fail("snapshot", "attempt_closed");
  EXPECT_EQ(failureOf([&] { ZYLSmartHostRoute(session, nullptr, "route"); }), "attempt_closed");
}

TEST_F(SmartHostRouteTest, OnlyItsOwnPlayerOnALiveAndReadySessionMatches) {
  auto& attempt = scripted();
  const ZYLSmartHostRoute made(open(attempt, hostSnapshot()), nullptr, "route");
  // Taken from the route itself, so each stranger below differs from a matching peer in one
  // respect.
  const DesktopHostPeer own = made.peer();
  EXPECT_TRUE(made.matches(own));

  struct Case {
    const char* name;
    std::function<void(DesktopHostPeer&)> change;
  };
  // The last one holds text that does not parse; matches() must answer false for it and not throw.
  // "input not allowed" claims extras 4 where this route grants 0.
  const std::vector<Case> strangers = {
      {"another player", [](DesktopHostPeer& p) { p.id = "other"; }},
      {"another key", [](DesktopHostPeer& p) { p.fingerprint = std::string(64, 'f'); }},
      {"another generation", [](DesktopHostPeer& p) { p.epoch = 5; }},
      {"a local peer", [](DesktopHostPeer& p) { p.internet.reset(); }},
      {"another access", [](DesktopHostPeer& p) { p.internet->access = "other"; }},
      {"input not allowed", [](DesktopHostPeer& p) { p.internet->extras = 4; }},
      {"another identity", [](DesktopHostPeer& p) { p.internet->rtcJSON = R"({"version":12})"; }},
      {"unreadable identity", [](DesktopHostPeer& p) { p.internet->rtcJSON = "{"; }},
  };
  for (const auto& c : strangers) {
    SCOPED_TRACE(c.name);
    DesktopHostPeer peer = own;
    c.change(peer);
    EXPECT_FALSE(made.matches(peer));
  }
  // The address and the intent are not who the player is.
  DesktopHostPeer moved = own;
  moved.address = "internet:elsewhere";
  moved.intent = "intent";
  EXPECT_TRUE(made.matches(moved));

  struct Live {
    const char* name;
    std::function<void()> script;
    bool matches;
  };
  // These run in order on one attempt, each replacing the answer before it. `live` and `ready`
  // count only as JSON booleans, so 1 and "yes" are a no. The last state shows that a refusal is
  // not remembered: the same route matches again.
  const std::vector<Live> states = {
      {"live but not ready",
       [&] {
         Json s = hostSnapshot();
         s["ready"] = false;
         answer(attempt, s);
       },
       false},
      {"without live",
       [&] {
         Json s = hostSnapshot();
         s.erase("live");
         answer(attempt, s);
       },
       false},
      {"live as a number",
       [&] {
         Json s = hostSnapshot();
         s["live"] = 1;
         answer(attempt, s);
       },
       false},
      {"ready not a boolean",
       [&] {
         Json s = hostSnapshot();
         s["ready"] = "yes";
         answer(attempt, s);
       },
       false},
      {"snapshot fails", [&] { attempt.fail("snapshot", "attempt_closed"); }, false},
      {"live and ready again", [&] { answer(attempt, hostSnapshot()); }, true},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    state.script();
    EXPECT_EQ(made.matches(own), state.matches);
  }
}

TEST_F(SmartHostRouteTest, OneIntentAndClientAreBoundForGood) {
  const auto made = route();
  made->bindIntent("intent-1", "client-1");
  // Binding the same pair again is accepted; a change of either half is a conflict.
  made->bindIntent("intent-1", "client-1");
  EXPECT_EQ(made->peer().intent, "intent-1");
  EXPECT_EQ(failureOf([&] { made->bindIntent("intent-1", "client-2"); }), "request_conflict");
  EXPECT_EQ(failureOf([&] { made->bindIntent("intent-2", "client-1"); }), "request_conflict");
  // The refused calls must leave the first binding in place.
  EXPECT_EQ(made->peer().intent, "intent-1");
}

TEST_F(SmartHostRouteTest, ARequestIsPresentedForAPairCheckOnceAndNeverUnderAnIntent) {
  const auto free = route();
  EXPECT_TRUE(free->presentOnce("request-1"));
  EXPECT_FALSE(free->presentOnce("request-1"));
  EXPECT_TRUE(free->presentOnce("request-2"));

  const auto bound = route();
  bound->bindIntent("intent-1", "client-1");
  // Refused at the first try too, since the route is bound, and not because the request was seen
  // before.
  EXPECT_FALSE(bound->presentOnce("request-1"));
  EXPECT_FALSE(bound->presentOnce("request-1"));
}

TEST_F(SmartHostRouteTest, CloseEndsTheSessionAndKeepsTheRoute) {
  auto& attempt = scripted();
  ZYLSmartHostRoute made(open(attempt, hostSnapshot()), nullptr, "route");
  made.close();
  // Polled, because the close need not have reached the attempt when close() returns.
  EXPECT_TRUE(eventually([&] { return attempt.count("close") == 1; }));
  // The peer can still be read after the close.
  EXPECT_EQ(made.peer().address, "internet:" + kAccess);
}

}  // namespace
}  // namespace zyl::host
