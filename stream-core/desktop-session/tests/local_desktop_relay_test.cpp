/*
 * Drives the two calls a desktop session relays to its host, the Windows sign-in keyboard and the
 * RTC exchange, against a host double that records what arrives and replies as told. The fixtures
 * write an approved lease and the matching flags straight into the session's state, so no set-up
 * traffic reaches the double and its counts belong to the call under test. Each relay is checked
 * on both sides of the wire: a call in the wrong form or state must send nothing, and a reply in
 * the wrong form must not pass as success.
 */
#include <gtest/gtest.h>

#include <future>

#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/desktop-session/tests/local_desktop_pair.hpp"
#include "stream-core/desktop-session/tests/support/desktop_host_double.hpp"
#include "stream-core/desktop-session/tests/support/desktop_outcome.hpp"
#include "stream-core/desktop-session/tests/support/local_desktop_session_testing.hpp"

namespace {

using namespace zyl::core;
using zyl::platform::Json;
using zyl::test::DesktopAnswer;
using zyl::test::outcomeOf;
using Testing = ZYLLocalDesktopSessionTesting;
using Session = ZYLLocalDesktopSession;

const ZYLLocalInputDevices kKeyboard{false, true, false, false};

ZYLLocalDesktopLease approvedLease() {
  ZYLLocalDesktopLease lease;
  lease.status = "approved";
  lease.requestID = std::string(32, '1');
  lease.sessionID = std::string(32, '2');
  lease.generation = std::string(32, '3');
  lease.token = 7;
  lease.port = 48300;
  lease.input = true;
  return lease;
}

std::string sourceWithGeneration(const std::string& generation) {
  return Json{{"id", "default"}, {"generation", generation}, {"width", 1920}, {"height", 1080}}.dump();
}

class LocalDesktopRelay : public ::testing::Test {
 protected:
  LocalDesktopRelay() {
    // The port has to be set before session() is called, as that is when `host` is passed on.
    pair.host.controlPort = host.port();
    session = pair.session();
    Testing::change(*session, [](auto& state) {
      state.lease = approvedLease();
      state.requestedInputs = kKeyboard;
      state.grantedInputs = kKeyboard;
      state.windowsSignIn = true;
      state.mediaReady = true;
      state.source = sourceWithGeneration(std::string(32, 'd'));
    });
  }

  DesktopAnswer applied(Json value = true) { return DesktopAnswer::authorized({{"applied", std::move(value)}}); }

  // Declared first because `host` is built from its peers; on destruction the session goes before
  // the pair whose identity it was given.
  zyl::test::LocalDesktopPair pair;
  zyl::test::DesktopHostDouble host{pair.peers.server, pair.peers.serverStore};
  std::shared_ptr<Session> session;
};

Json key(int scan, bool down) { return {{"kind", "key"}, {"scan", scan}, {"extended", false}, {"down", down}}; }

TEST_F(LocalDesktopRelay, KeyboardCallsOutOfFormSendNothing) {
  struct Case {
    const char* operation;
    std::optional<std::int64_t> scan;
  };
  // Scan codes 0 and 128 are out of range, "input" lacks its scan, "show" has one it doesn't take,
  // and "type" is no known operation.
  for (const Case c : {Case{"input", 0}, Case{"input", 128}, Case{"input", std::nullopt}, Case{"show", 30},
                       Case{"type", std::nullopt}}) {
    SCOPED_TRACE(std::string(c.operation) + " " + (c.scan ? std::to_string(*c.scan) : "none"));
    EXPECT_FALSE(session->windowsKeyboard(c.operation, c.scan, false, {}));
  }
  // A refused form uses up no sequence number and opens no connection.
  EXPECT_EQ(Testing::keyboardSequence(*session), 0u);
  EXPECT_EQ(host.connections(), 0u);
}

TEST_F(LocalDesktopRelay, AShiftedKeyIsWrappedInShiftAndTheDocumentIsBare) {
  host.answer(applied());
  // Scan 30 with shift becomes four events: 42 down, 30 down, 30 up, 42 up, so the key is pressed
  // and released while shift is held.
  EXPECT_TRUE(session->windowsKeyboard("input", 30, true, {}));
  ASSERT_EQ(host.requests().size(), 1u);
  const Json expected{{"command", "nativeConsoleKeyboard"},
                      {"operation", "input"},
                      {"session", std::string(32, '2')},
                      {"generation", std::string(32, '3')},
                      {"source", std::string(32, 'd')},
                      {"sequence", 1},
                      {"events", Json::array({key(42, true), key(30, true), key(30, false), key(42, false)})}};
  EXPECT_EQ(host.requests()[0].at("payload"), expected);

  // A reply of false is returned as false. The request still carries its own number, 2, and an
  // empty `events` array rather than none.
  host.answer(applied(false));
  EXPECT_FALSE(session->windowsKeyboard("show", std::nullopt, false, {}));
  EXPECT_EQ(host.requests().at(1).at("payload").at("events"), Json::array());
  EXPECT_EQ(host.requests().at(1).at("payload").at("sequence"), 2);
}

TEST_F(LocalDesktopRelay, KeyboardRefusalsOfTheSession) {
  struct Case {
    const char* name;
    std::function<void(Testing::Session&)> change;
    std::uint64_t sequence;  // after the call
    std::size_t lines;       // sent
  };
  // The two numbers tell how far a call got: 0 and 0 is refused before a number is taken, 1 and 0
  // after taking one but before sending, 1 and 1 only on the reply. At the largest 64-bit value
  // one more would wrap to 0, so the call is refused and the counter stays.
  const std::vector<Case> cases = {
      {"not sign-in", [](auto& s) { Testing::change(s, [](auto& st) { st.windowsSignIn = false; }); }, 0, 0},
      {"no media yet", [](auto& s) { Testing::change(s, [](auto& st) { st.mediaReady = false; }); }, 0, 0},
      {"mouse granted", [](auto& s) { Testing::change(s, [](auto& st) { st.grantedInputs.mouse = true; }); }, 0, 0},
      {"pending lease", [](auto& s) { Testing::change(s, [](auto& st) { st.lease->status = "pending"; }); }, 0, 0},
      {"upper-case source generation",
       [](auto& s) { Testing::change(s, [](auto& st) { st.source = sourceWithGeneration(std::string(32, 'D')); }); },
       1, 0},
      {"no applied in the reply", [](auto&) {}, 1, 1},
      {"applied as a number", [](auto&) {}, 1, 1},
      {"sequence exhausted",
       [](auto& s) { Testing::change(s, [](auto& st) { st.keyboardSequence = ~std::uint64_t{0}; }); },
       ~std::uint64_t{0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new double and session for each case start the line count and the sequence at zero.
    zyl::test::DesktopHostDouble fresh(pair.peers.server, pair.peers.serverStore);
    pair.host.controlPort = fresh.port();
    const auto s = pair.session();
    Testing::change(*s, [](auto& state) {
      state.lease = approvedLease();
      state.requestedInputs = kKeyboard;
      state.grantedInputs = kKeyboard;
      state.windowsSignIn = true;
      state.mediaReady = true;
      state.source = sourceWithGeneration(std::string(32, 'd'));
    });
    c.change(*s);
    // Only the two cases that reach the host use this reply; an empty object lacks `applied`, and
    // the number 1 does not count as true.
    fresh.answer(std::string(c.name) == "applied as a number" ? applied(1) : DesktopAnswer::authorized(Json::object()));
    EXPECT_FALSE(s->windowsKeyboard("capture", std::nullopt, false, {}));
    EXPECT_EQ(Testing::keyboardSequence(*s), c.sequence);
    EXPECT_EQ(fresh.lines().size(), c.lines);
  }
}

TEST_F(LocalDesktopRelay, ASecondKeyboardCallWhileOneIsOnTheWireIsRefused) {
  // Set on the double's thread; a socket is no ordering a race detector sees.
  std::promise<bool> second;
  auto answer = applied();
  // Runs once the first request has arrived and before its reply goes out, so the second call is
  // sure to overlap the first.
  answer.change = [&](Json&) { second.set_value(session->windowsKeyboard("release", std::nullopt, false, {})); };
  host.answer(answer);
  EXPECT_TRUE(session->windowsKeyboard("capture", std::nullopt, false, {}));
  EXPECT_FALSE(second.get_future().get());
  EXPECT_EQ(host.lines().size(), 1u);
  EXPECT_EQ(Testing::keyboardSequence(*session), 1u);
  host.answer(applied());
  EXPECT_TRUE(session->windowsKeyboard("release", std::nullopt, false, {}));  // free again
}

class LocalDesktopRtcRelay : public LocalDesktopRelay {
 protected:
  // Runs after the base constructor, so the approved lease set there stays; the exchange needs
  // that lease and a profile, even an empty one.
  LocalDesktopRtcRelay() {
    Testing::change(*session, [](auto& state) {
      state.smartProfile = Json::object();
      state.windowsSignIn = false;
      state.requestedInputs = {true, true, false, false};
    });
  }

  static Json hostAnswer(std::string_view status) {
    return {{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"desktopVersion", 3}, {"status", status}};
  }
};

TEST_F(LocalDesktopRtcRelay, TheAnswerTable) {
  const Json offer{{"type", "offer"}, {"sdp", "v=0"}};
  Json ok = hostAnswer("ok");
  ok["hostId"] = "host-7";
  ok["exchange"] = {{"type", "answer"}, {"sdp", "v=0"}};
  struct Case {
    const char* name;
    DesktopAnswer answer;
    std::string outcome;
  };
  auto granting = DesktopAnswer::authorized(ok);
  granting.inputDevices = ZYLLocalInputDevices{true, false, false, false};
  const auto with = [&](std::function<void(Json&)> change) {
    Json document = ok;
    change(document);
    return DesktopAnswer::authorized(document);
  };
  // The other replies grant no devices, so that a grant can't be what refuses them. A version of
  // the wrong JSON type gives invalidRequest, unlike a wrong product or host id, which gives
  // invalidResponse.
  const std::vector<Case> cases = {
      {"answer", [&] { auto a = DesktopAnswer::authorized(ok); a.inputDevices = ZYLLocalInputDevices{}; return a; }(),
       "ok"},
      {"not ready", [&] { auto a = DesktopAnswer::authorized(hostAnswer("not_ready")); a.inputDevices = ZYLLocalInputDevices{}; return a; }(),
       "none"},
      {"not ready with an extra member",
       [&] { Json d = hostAnswer("not_ready"); d["hostId"] = "host-7"; auto a = DesktopAnswer::authorized(d);
             a.inputDevices = ZYLLocalInputDevices{}; return a; }(),
       "invalidResponse"},
      {"another host", [&] { auto a = with([](Json& d) { d["hostId"] = "host-8"; }); a.inputDevices = ZYLLocalInputDevices{}; return a; }(),
       "invalidResponse"},
      {"exchange not an object", [&] { auto a = with([](Json& d) { d["exchange"] = "sdp"; }); a.inputDevices = ZYLLocalInputDevices{}; return a; }(),
       "invalidResponse"},
      {"receiver product", [&] { auto a = with([](Json& d) { d["product"] = "ZYL Stream Receiver"; }); a.inputDevices = ZYLLocalInputDevices{}; return a; }(),
       "invalidResponse"},
      {"version as text", [&] { auto a = with([](Json& d) { d["desktopVersion"] = "3"; }); a.inputDevices = ZYLLocalInputDevices{}; return a; }(),
       "invalidRequest"},
      {"a granted device", granting, "invalidResponse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.answer(c.answer);
    std::optional<std::string> line;
    std::string result = outcomeOf([&] { line = session->localRtcExchange(offer.dump(), {}); });
    // No exception with an empty line means the host isn't ready yet; the separate name keeps it
    // apart from a real answer.
    if (result == "ok" && !line) result = "none";
    EXPECT_EQ(result, c.outcome);
    if (c.outcome == "ok") {
      EXPECT_EQ(line, ok.at("exchange").dump() + "\n");
    }
  }
  const auto sent = host.requests().at(0).at("payload");
  EXPECT_EQ(sent.at("command"), "localRtcExchange");
  EXPECT_EQ(sent.at("receiverId"), "player-1");
  EXPECT_EQ(sent.at("exchange"), offer);
}

TEST_F(LocalDesktopRtcRelay, DocumentsAndSessionsOutOfFormSendNothing) {
  std::string full = Json{{"sdp", ""}}.dump();
  // `{"sdp":""}` is 10 bytes, and position 8 lies between the last two quotes, so the filling
  // keeps the JSON valid while the length comes to exactly kRelayLimit, which is already too long.
  full.insert(full.size() - 2, std::string(Session::kRelayLimit - full.size(), 's'));
  ASSERT_EQ(full.size(), Session::kRelayLimit);
  EXPECT_EQ(outcomeOf([&] { session->localRtcExchange(full, {}); }), "invalidResponse");
  EXPECT_EQ(outcomeOf([&] { session->localRtcExchange("[1]", {}); }), "invalidResponse");
  EXPECT_EQ(outcomeOf([&] { session->localRtcExchange("{\"sdp\":", {}); }), "json");
  Testing::change(*session, [](auto& state) { state.lease->status = "pending"; });
  EXPECT_EQ(outcomeOf([&] { session->localRtcExchange("{}", {}); }), "staleAuthorization");
  // The lease is approved again, so only the missing profile is left to cause the refusal.
  Testing::change(*session, [](auto& state) {
    state.lease->status = "approved";
    state.smartProfile.reset();
  });
  EXPECT_EQ(outcomeOf([&] { session->localRtcExchange("{}", {}); }), "staleAuthorization");
  EXPECT_EQ(host.connections(), 0u);
}

}  // namespace
