/*
 * Runs a desktop session's request path against a host double over loopback and checks what leaves
 * the player, what it accepts back and how it fails. A session builds a command payload, wraps it
 * in an envelope, dials, checks the connected address and then sends one line and reads one reply.
 * Expected failures are compared as short outcome names, with "ok" for success. The fixture ties
 * the pair, the host double and one prepared session together, and tests reach into session state
 * through the testing class to set up closing, leases and routes. Time-out tests install a test
 * clock first and advance it once the request has arrived.
 */
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <set>

#include "platform/clock.hpp"
#include "smart-bridge/local/local_envelope.hpp"
#include "stream-core/desktop-session/impl/pinned_desktop_dial.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/desktop-session/tests/local_desktop_pair.hpp"
#include "stream-core/desktop-session/tests/support/desktop_host_double.hpp"
#include "stream-core/desktop-session/tests/support/lease_document.hpp"
#include "stream-core/desktop-session/tests/support/desktop_outcome.hpp"
#include "stream-core/desktop-session/tests/support/local_desktop_session_testing.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::test::DesktopAnswer;
using zyl::test::displaySource;
using zyl::test::outcomeOf;
using Testing = ZYLLocalDesktopSessionTesting;
using Session = ZYLLocalDesktopSession;

// The order is mouse, keyboard, gamepad, touch screen, as the expected envelope below spells out,
// so this asks for the first two and declines the others.
const ZYLLocalInputDevices kMouseAndKeyboard{true, true, false, false};

// The host double listens with the pair's server identity, so the key pinned in the pair record
// matches its certificate. Tests that need another session call prepare on it themselves, since
// the constructor prepares just the fixture's own.
class LocalDesktopExchange : public ::testing::Test {
 protected:
  // The double's port is known once it has been constructed, so it is copied into the pair's host
  // entry before a session is made from that entry.
  LocalDesktopExchange() {
    pair.host.controlPort = host.port();
    session = pair.session();
    prepare(*session);
  }

  // Writes the state that a normal start would have filled in. The requested inputs go out as the
  // envelope's inputDevices and bound what a reply may grant; the source is the text that a lease
  // is later parsed against.
  void prepare(Session& s) const {
    Testing::change(s, [](auto& state) {
      state.requestedInputs = kMouseAndKeyboard;
      state.source = zyl::test::sourceText(displaySource());
    });
  }

  // A lease document of this session's host, client and source.
  Json leaseDocument(std::string_view status, bool session_ = false, bool input = false) const {
    // One flag drives several members: with session_ set, the document grants video and audio and
    // has an expiry of 0; without it nothing is granted and the expiry is 60,000 ms. The input
    // flag counts only together with session_, so passing it alone changes nothing.
    return zyl::test::leaseDocument({.status = status,
                                     .hostId = pair.host.id,
                                     .clientRequestId = session->clientID(),
                                     .source = displaySource(),
                                     .granted = session_,
                                     .transportToken = "7",
                                     .expiresInMs = session_ ? 0 : 60000,
                                     .video = session_,
                                     .audio = session_,
                                     .input = session_ && input});
  }

  // Passes an empty stop token. No deadline means an ordinary exchange; a deadline marks clean-up,
  // which is let through even while the session is closing.
  Session::Reply exchange(const Json& document, bool initial = false, Session::Deadline until = std::nullopt) {
    return session->exchange(document, initial, until, {});
  }

  // Drops the reply and keeps the outcome name, so tests that look into the reply call exchange
  // instead.
  std::string outcome(const Json& document, bool initial = false, Session::Deadline until = std::nullopt) {
    return outcomeOf([&] { exchange(document, initial, until); });
  }

  // Must stay declared before host, whose initialiser reads pair.peers: members are built in
  // declaration order and destroyed in reverse.
  zyl::test::LocalDesktopPair pair;
  zyl::test::DesktopHostDouble host{pair.peers.server, pair.peers.serverStore};
  std::shared_ptr<Session> session;
};

// Three sessions send the same command and differ in streamIntent: empty without a stream, the
// first stream's own id, or the id of the consent in the incoming offer.
TEST_F(LocalDesktopExchange, TheEnvelopeCarriesItsFifteenMembersInCanonicalForm) {
  const auto incoming = pair.incoming();
  const ZYLLocalFirstStream first{std::string(32, '9'), std::string(32, '8'), kMouseAndKeyboard};
  struct Case {
    const char* name;
    std::shared_ptr<Session> session;
    std::string intent;
  };
  const std::vector<Case> cases = {
      {"no stream", pair.session(), ""},
      {"first stream", Session::create(pair.host, pair.record, "player-1", "Player", pair.player, pair.peers.clientStore,
                                       first),
       first.id},
      {"offered stream", pair.session(incoming), incoming->consent().id},
  };
  // Collects request ids and nonces across the cases. A repeated value would collapse in the set,
  // so three cases must leave 2 * 3 = 6 entries.
  std::set<std::string> identifiers;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    prepare(*cases[i].session);
    const Json document = cases[i].session->desktopCommand("sessionStatus");
    cases[i].session->exchange(document, false, std::nullopt, {});
    // Exactly one request per exchange, which is what lets index i pick out this case's request
    // and line below.
    ASSERT_EQ(host.requests().size(), i + 1);
    const Json sent = host.requests()[i];
    const std::regex hex32("[0-9a-f]{32}");
    ASSERT_TRUE(std::regex_match(sent.at("requestId").get<std::string>(), hex32));
    ASSERT_TRUE(std::regex_match(sent.at("nonce").get<std::string>(), hex32));
    identifiers.insert(sent.at("requestId").get<std::string>());
    identifiers.insert(sent.at("nonce").get<std::string>());
    // The two random members are copied from the sent request, having been checked for form above;
    // the others are spelled out independently of the session.
    const Json expected{{"product", "ZYLStreamLocalAccess"},
                        {"version", 4},
                        {"command", "desktop"},
                        {"requestId", sent.at("requestId")},
                        {"nonce", sent.at("nonce")},
                        {"initiatorId", "player-1"},
                        {"initiatorRole", "player"},
                        {"targetId", "host-7"},
                        {"targetRole", "host"},
                        {"targetKey", pair.record.key},
                        {"pairId", pair.record.pairID},
                        {"revision", pair.record.remoteRevision},
                        {"inputDevices", {{"mouse", true}, {"keyboard", true}, {"gamepad", false}, {"touchScreen", false}}},
                        {"streamIntent", cases[i].intent},
                        {"payload", document}};
    // Compares bytes and not parsed JSON, so member order and spacing are covered as well as the
    // values.
    EXPECT_EQ(host.lines()[i], zyl::local::Envelope::parse(expected).bytes());
  }
  EXPECT_EQ(identifiers.size(), 2 * cases.size());  // every id and nonce fresh
}

// The envelope's serialisation length for a payload padded with `pad` bytes.
std::size_t envelopeLength(const Session& session, std::size_t pad) {
  // The zeros and repeated letters stand in for the session's real values. Just their lengths
  // matter: 32 characters for ids and nonces, 64 for the key. A change in the length of a real
  // member must be repeated here, or the limit test below drifts by that many bytes.
  Json envelope{{"product", "ZYLStreamLocalAccess"},
                {"version", 4},
                {"command", "desktop"},
                {"requestId", std::string(32, '0')},
                {"nonce", std::string(32, '0')},
                {"initiatorId", "player-1"},
                {"initiatorRole", "player"},
                {"targetId", "host-7"},
                {"targetRole", "host"},
                {"targetKey", std::string(64, '0')},
                {"pairId", std::string(32, 'a')},
                {"revision", std::string(32, 'c')},
                {"inputDevices", kMouseAndKeyboard.json()},
                {"streamIntent", ""},
                {"payload", session.desktopCommand("sessionStatus")}};
  // The pad member is present even when pad is 0, so its name and quotes are already counted and
  // further padding adds one byte per character.
  envelope["payload"]["pad"] = std::string(pad, 'x');
  // The subtracted byte is the line's closing newline, which is not part of the envelope.
  return ZYLLocalWire::line(envelope, 1 << 20).size() - 1;
}

TEST_F(LocalDesktopExchange, AnEnvelopeReachingItsLimitMakesNoConnection) {
  // With a limit L and an unpadded length B, this gives L - 1 - B, so a payload with that padding
  // makes an envelope of L - 1 bytes. One more character reaches L and is refused: the limit
  // itself is already too large.
  const std::size_t fits = Session::kRequestLimit - 1 - envelopeLength(*session, 0);
  Json document = session->desktopCommand("sessionStatus");
  document["pad"] = std::string(fits + 1, 'x');
  EXPECT_EQ(outcome(document), "responseTooLarge");
  // The length is checked before dialling, so the host sees no connection at all, not merely no
  // line.
  EXPECT_EQ(host.connections(), 0u);
  document["pad"] = std::string(fits, 'x');
  EXPECT_EQ(outcome(document), "ok");
  EXPECT_EQ(host.lines().at(0).size(), Session::kRequestLimit - 1);
}

// Guards the room needed for relayed session descriptions: the payload must arrive whole and
// equal, not cut or rejected by the request limit.
TEST_F(LocalDesktopExchange, AMillionByteRelayPayloadGoesOut) {
  Json document = session->desktopCommand("localRtcExchange");
  document["exchange"] = {{"sdp", std::string(1'000'000, 's')}};
  EXPECT_EQ(outcome(document), "ok");
  ASSERT_EQ(host.requests().size(), 1u);
  EXPECT_EQ(host.requests()[0].at("payload"), document);
}

// A reply whose serialisation is exactly `length` bytes.
std::function<void(Json&)> replyOfLength(std::size_t length) {
  // Sets an empty pad first so that the measured base includes the member's name and quotes. If
  // the base were 700 bytes, a length of 73,727 would need 73,027 letters. The length must be at
  // least the base, because the subtraction is unsigned.
  return [length](Json& reply) {
    reply["payload"]["pad"] = "";
    const std::size_t base = reply.dump().size();
    reply["payload"]["pad"] = std::string(length - base, 'p');
  };
}

// Feeds one crafted reply per row to the same session and checks the outcome, plus the granted
// devices where a reply is returned.
TEST_F(LocalDesktopExchange, TheReplyTable) {
  struct Case {
    const char* name;
    DesktopAnswer answer;
    std::string outcome;
    ZYLLocalInputDevices granted;
  };
  const auto changed = [](std::function<void(Json&)> change) {
    DesktopAnswer answer;
    answer.change = std::move(change);
    return answer;
  };
  const auto granting = [](ZYLLocalInputDevices devices) {
    DesktopAnswer answer;
    answer.inputDevices = devices;
    return answer;
  };
  // This is the state of the reply itself, not the status of a lease in its payload. A desktop
  // command expects an authorized reply, so pending is invalid here.
  DesktopAnswer pending;
  pending.state = "pending";
  // The failures differ by the stage that finds them: unparsable text is "json", a malformed
  // device list is "invalidRequest", a well-formed reply that does not match the request is
  // "invalidResponse", and one that reaches the size limit is "transport". Granting fewer devices
  // than requested, or none, is allowed; granting one more is not.
  const std::vector<Case> cases = {
      {"authorized", DesktopAnswer::connectionCapabilities(), "ok", kMouseAndKeyboard},
      {"pending", pending, "invalidResponse", {}},
      {"gamepad beyond the request", granting({true, true, true, false}), "invalidResponse", {}},
      {"fewer devices", granting({true, false, false, false}), "ok", {true, false, false, false}},
      {"no devices", granting({}), "ok", {}},
      {"payload an array", DesktopAnswer::authorized(Json::array()), "invalidResponse", {}},
      {"wrong nonce", changed([](Json& r) { r["nonce"] = std::string(32, '0'); }), "invalidResponse", {}},
      {"wrong initiatorKey", changed([](Json& r) { r["initiatorKey"] = std::string(64, '0'); }), "invalidResponse", {}},
      {"wrong targetKey", changed([](Json& r) { r["targetKey"] = std::string(64, '0'); }), "invalidResponse", {}},
      {"devices with a fifth member", changed([](Json& r) { r["inputDevices"]["pen"] = false; }), "invalidRequest", {}},
      {"not JSON", DesktopAnswer::bytes("{\"state\":\n"), "json", {}},
      {"JSON but no object", DesktopAnswer::bytes("[1,2]\n"), "invalidResponse", {}},
      {"reply of 73,727 bytes", changed(replyOfLength(Session::kReplyLimit - 1)), "ok", kMouseAndKeyboard},
      {"reply reaching 73,728 bytes", changed(replyOfLength(Session::kReplyLimit)), "transport", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.answer(c.answer);
    // Stays empty when the exchange throws, so the checks on granted devices and payload are
    // skipped for the failing rows.
    std::optional<Session::Reply> reply;
    EXPECT_EQ(outcomeOf([&] { reply = exchange(session->desktopCommand("sessionStatus")); }), c.outcome);
    if (reply) {
      EXPECT_EQ(reply->grantedInputs, c.granted);
    }
    if (reply && std::string(c.name) == "authorized") {
      EXPECT_EQ(reply->payload, c.answer.payload);
    }
  }
  EXPECT_EQ(host.refused(), 0u);
}

// The test clock is installed before the exchange starts, and time is advanced only after the
// request line has arrived. Advancing sooner could expire the connection step instead of the wait
// for a reply.
TEST_F(LocalDesktopExchange, ASilentHostIsClosedByTheWatchdogAfterTenSeconds) {
  host.answer(DesktopAnswer::silence());
  zyl::platform::ScopedTestClock clock;
  const auto start = clock.now();
  auto running = std::async(std::launch::async, [&] { return outcome(session->desktopCommand("sessionStatus")); });
  ASSERT_TRUE(host.waitForLines(1));
  clock.advance(10s);
  const auto result = running.get();
  // Closing the connection under a blocked read may surface as a transport failure or as a
  // time-out, so both are accepted.
  EXPECT_TRUE(result == "transport" || result == "timeout") << result;
  EXPECT_GE(clock.now() - start, 10s);
  // The bound is the 10 s reply time plus the 6 s connection time: a wait that added both would
  // reach 16 s and fail.
  EXPECT_LT(clock.now() - start, 16s);  // the connection's 6 s were never waited
  EXPECT_TRUE(host.waitForFinished(1));  // the player closed its end
}

// A session whose dial records its time-outs and otherwise dials as `base`.
std::shared_ptr<Session> recordingSession(zyl::test::LocalDesktopPair& pair, const std::shared_ptr<Session>& base,
                                          std::vector<Session::Duration>& timeouts, Session::Dial dial = {}) {
  // The timeouts vector is captured by reference and must outlive the session. The base session is
  // captured by shared pointer, so it stays alive for dialling, and its permission is shared with
  // the new session.
  Session::Parts parts;
  parts.host = pair.host;
  parts.localID = "player-1";
  parts.localName = "Player";
  parts.localKey = pair.peers.client.fingerprint();
  parts.permission = base->permission();
  parts.dial = [base, &timeouts, dial = std::move(dial)](Session::Duration timeout, std::stop_token stop) {
    timeouts.push_back(timeout);
    // An explicit dial replaces the base session's; an empty one falls back to it. The time-out is
    // recorded first, so it is kept even if the dial throws.
    return dial ? dial(timeout, stop) : base->dial(timeout, stop);
  };
  return Session::create(std::move(parts));
}

TEST_F(LocalDesktopExchange, AHostAnsweringFromAnotherAddressIsStaleBeforeAnyLine) {
  // Uses the same server identity as the fixture's host, so the handshake succeeds and the address
  // is the one thing that differs.
  zyl::test::DesktopHostDouble elsewhere(pair.peers.server, pair.peers.serverStore, "127.0.0.2");
  auto moved = pair.host;
  moved.address = "127.0.0.2";
  moved.controlPort = elsewhere.port();
  auto permission = ZYLLocalDesktopPairPermission::create(pair.peers.clientStore, pair.record);
  std::vector<Session::Duration> timeouts;
  // The session is created for pair.host, while its dial connects to the moved copy at 127.0.0.2.
  // That mismatch is what the exchange must notice.
  const auto other = recordingSession(pair, session, timeouts,
                                      impl::pinnedDesktopDial(moved, pair.record.key, pair.player,
                                                              pair.peers.clientStore, permission));
  prepare(*other);
  EXPECT_EQ(outcomeOf([&] { other->exchange(other->desktopCommand("sessionStatus"), false, std::nullopt, {}); }),
            "staleAuthorization");
  ASSERT_TRUE(elsewhere.waitForFinished(1));
  // Shows that the connection really was made and then dropped without a line. The empty route
  // below shows that a refused connection pins nothing.
  EXPECT_EQ(elsewhere.remoteAddresses(), std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(elsewhere.lines().empty());
  EXPECT_TRUE(Testing::route(*other).empty());
}

TEST_F(LocalDesktopExchange, TheRouteIsPinnedByTheFirstConnection) {
  exchange(session->desktopCommand("sessionStatus"));
  EXPECT_EQ(Testing::route(*session), "127.0.0.1");
  EXPECT_EQ(Testing::localRoute(*session), "127.0.0.1");
  // Replaces the pinned route so that the unchanged host now looks like one at another address.
  // The line count stays at 1 because the comparison comes before sending.
  Testing::change(*session, [](auto& state) { state.route = "127.0.0.3"; });
  EXPECT_EQ(outcome(session->desktopCommand("sessionStatus")), "staleAuthorization");
  EXPECT_EQ(host.lines().size(), 1u);
  // A smart session also pins its local address.
  Testing::change(*session, [](auto& state) {
    // The remote route is put back to a matching value, leaving the local address as the sole
    // mismatch. An empty object in smartProfile is enough to make the session count as smart.
    state.route = "127.0.0.1";
    state.localRoute = "127.0.0.9";
    state.smartProfile = Json::object();
  });
  EXPECT_EQ(outcome(session->desktopCommand("sessionStatus")), "staleAuthorization");
  EXPECT_EQ(host.lines().size(), 1u);
  // The refused attempt must not overwrite the pin with the address it actually connected from.
  EXPECT_EQ(Testing::localRoute(*session), "127.0.0.9");
}

TEST_F(LocalDesktopExchange, AHostWithAnotherCertificateIsRefusedInTheHandshake) {
  // A separate keychain folder gives this identity its own key, while the pair record still pins
  // the real host's.
  const ZYLDeviceIdentity impostor("test.impostor", zyl::platform::Keychain(pair.peers.identities.path() / "impostor"));
  zyl::test::DesktopHostDouble other(impostor, pair.peers.serverStore);
  pair.host.controlPort = other.port();
  const auto s = pair.session();
  prepare(*s);
  EXPECT_NE(outcomeOf([&] { s->exchange(s->desktopCommand("sessionStatus"), false, std::nullopt, {}); }), "ok");
  // The double's count stays at zero because the player gives up during the handshake. The exact
  // error is left open above; what matters is that it is not "ok" and that no route is pinned.
  EXPECT_EQ(other.connections(), 0u);
  EXPECT_TRUE(Testing::route(*s).empty());
}

TEST_F(LocalDesktopExchange, CleanupDeadlinesBoundConnectionAndReply) {
  struct Case {
    Session::Duration left;
    std::optional<Session::Duration> step;  // none: no dial at all
  };
  // The step is the time left, capped at 2 s: 1 s left gives 1 s, 5 s left gives 2 s, and 0 s left
  // fails as a time-out without dialling.
  for (const Case c : {Case{1s, 1s}, Case{5s, 2s}, Case{0s, std::nullopt}}) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::seconds>(c.left).count());
    std::vector<Session::Duration> timeouts;
    const auto s = recordingSession(pair, session, timeouts);
    prepare(*s);
    // An exchange without a deadline would be refused as stale in this state; the deadline passed
    // below is what lets clean-up through.
    Testing::setClosing(*s);  // clean-up runs while the session closes
    // The host double is shared by the rows, so connections and lines are counted from where the
    // previous row left them.
    const std::size_t before = host.connections();
    host.answer(DesktopAnswer::silence());
    zyl::platform::ScopedTestClock clock;
    const auto start = clock.now();
    const std::size_t lines = host.lines().size();
    auto running = std::async(std::launch::async, [&] {
      return outcomeOf([&] { s->exchange(s->desktopCommand("stopSession"), false, clock.now() + c.left, {}); });
    });
    // The watchdog's time passes once the request is on the wire.
    if (c.step && host.waitForLines(lines + 1)) clock.advance(*c.step);
    const auto result = running.get();
    if (!c.step) {
      EXPECT_EQ(result, "timeout");
      EXPECT_TRUE(timeouts.empty());
      EXPECT_EQ(host.connections(), before);
      continue;
    }
    EXPECT_TRUE(result == "transport" || result == "timeout") << result;
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_LE(timeouts[0], *c.step);
    // Some time may pass between setting the deadline and dialling, so the 1 s row accepts any
    // time-out above 0.9 s and up to 1 s.
    EXPECT_GT(timeouts[0], *c.step - 100ms);
    EXPECT_GE(clock.now() - start, *c.step - 100ms);
    EXPECT_LT(clock.now() - start, *c.step + 500ms);
    ASSERT_TRUE(host.waitForFinished(before + 1));
  }
}

TEST_F(LocalDesktopExchange, AStopDuringAStatusQueryReadsTheReplyThenIsStale) {
  // Stores a lease directly, since queryStatus needs one. The host id, client id and source passed
  // to the parser are those the document was built from.
  Testing::setLease(*session, ZYLLocalDesktopLease::parse(leaseDocument("pending"), "host-7", session->clientID(),
                                                          Testing::read(*session, [](auto& s) { return s.source; }),
                                                          std::nullopt, std::nullopt, false));
  auto stopping = DesktopAnswer::lease(leaseDocument("pending"));
  // The callback runs while the host prepares its reply, so the session starts closing after the
  // request was sent and before the answer is read. The single line below confirms that order.
  stopping.change = [this](Json&) { Testing::setClosing(*session); };
  host.answer(stopping);
  EXPECT_EQ(outcomeOf([&] { session->queryStatus(std::nullopt, {}); }), "staleAuthorization");
  EXPECT_EQ(host.lines().size(), 1u);
  // This id sits inside the payload and is separate from the envelope's requestId, which is drawn
  // afresh for an exchange.
  EXPECT_EQ(host.requests().at(0).at("payload").at("requestId"), std::string(32, '1'));
}

TEST_F(LocalDesktopExchange, TheSessionRequestIsProcessedThroughAStop) {
  auto stopping = DesktopAnswer::lease(leaseDocument("pending"));
  // The same stop in mid-request as in the previous test, but with the initial flag set the reply
  // is still processed and the submission recorded, so that a request the host has already taken
  // is not forgotten.
  stopping.change = [this](Json&) { Testing::setClosing(*session); };
  host.answer(stopping);
  EXPECT_EQ(outcome(session->desktopCommand("requestSession"), true), "ok");
  EXPECT_TRUE(Testing::submitted(*session));
  // A later failure does not take the submission back.
  EXPECT_EQ(outcome(session->desktopCommand("requestSession"), true), "staleAuthorization");
  EXPECT_TRUE(Testing::submitted(*session));
}

// Calls accept directly, without the host. The effective column is what grantedInputs reports
// afterwards, including after a refusal, so the running-session row still expects mouse and
// keyboard.
TEST_F(LocalDesktopExchange, TheAcceptTable) {
  const ZYLLocalInputDevices keyboard{false, true, false, false};
  struct Case {
    const char* name;
    bool signIn;
    std::optional<std::pair<Json, ZYLLocalInputDevices>> previous;
    Json lease;
    ZYLLocalInputDevices granted;
    std::string outcome;
    ZYLLocalInputDevices effective;
  };
  // A sign-in lease here has video and input but no audio, and the last two rows show that it
  // takes the keyboard alone: adding the mouse makes it invalid.
  Json signInLease = leaseDocument("approved", true, true);
  signInLease["grantedScopes"]["audio"] = false;
  // Devices and the lease's input grant must agree once there is a session: input off with a
  // device, or input on with none, is refused. While the lease is pending, listed devices are
  // tolerated but have no effect.
  const std::vector<Case> cases = {
      {"pending, input off, devices listed", false, std::nullopt, leaseDocument("pending"), kMouseAndKeyboard, "ok", {}},
      {"session, input off, a device", false, std::nullopt, leaseDocument("approved", true, false), kMouseAndKeyboard,
       "invalidResponse", {}},
      {"session, input on, no device", false, std::nullopt, leaseDocument("approved", true, true), {},
       "invalidResponse", {}},
      {"session, input on", false, std::nullopt, leaseDocument("approved", true, true), kMouseAndKeyboard, "ok",
       kMouseAndKeyboard},
      {"running session changes its devices", false,
       std::pair{leaseDocument("approved", true, true), kMouseAndKeyboard}, leaseDocument("approved", true, true),
       {true, false, false, false}, "invalidResponse", kMouseAndKeyboard},
      {"sign-in with keyboard and mouse", true, std::nullopt, signInLease, kMouseAndKeyboard, "invalidResponse", {}},
      {"sign-in with the keyboard", true, std::nullopt, signInLease, keyboard, "ok", keyboard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = pair.session();
    prepare(*s);
    Testing::change(*s, [&](auto& state) { state.windowsSignIn = c.signIn; });
    // The documents were built with the fixture session's client id, so they are rewritten to
    // carry the id of this row's own session.
    const auto owned = [&](Json lease) {
      lease["clientRequestId"] = s->clientID();
      return lease;
    };
    if (c.previous) s->accept({owned(c.previous->first), c.previous->second});
    // Taken after the previous lease has been accepted, so a refused lease must leave that one in
    // place, or leave none if there was none.
    const auto before = s->lease();
    EXPECT_EQ(outcomeOf([&] { s->accept({owned(c.lease), c.granted}); }), c.outcome);
    EXPECT_EQ(s->grantedInputs(), c.effective);
    if (c.outcome != "ok") {
      EXPECT_EQ(s->lease(), before);
    }
    if (c.outcome == "ok") {
      ASSERT_TRUE(s->lease().has_value());
      EXPECT_EQ(s->lease()->status, c.lease.at("status"));
    }
  }
}

TEST_F(LocalDesktopExchange, ObserveEndsCancelledWhenTheLeaseExpires) {
  session->accept({leaseDocument("pending"), {}});
  // The two answers are used in order: the first poll sees the lease still pending and continues,
  // the second sees it expired and ends. Hence two requests, a recorded end and a withdrawn
  // permission.
  host.answer(DesktopAnswer::lease(leaseDocument("pending")));
  host.answer(DesktopAnswer::lease(leaseDocument("expired")));
  EXPECT_EQ(session->observe({}), ZYLLocalDesktopEnd::cancelled);
  EXPECT_EQ(session->terminal(), ZYLLocalDesktopEnd::cancelled);
  EXPECT_EQ(host.requests().size(), 2u);
  EXPECT_FALSE(session->permission()->permits());
}

TEST_F(LocalDesktopExchange, ObserveOfAClosingSessionIsUnknownAtOnce) {
  session->accept({leaseDocument("pending"), {}});
  Testing::setClosing(*session);
  // Closing ends the observation before any poll and records no terminal result, because the
  // host's verdict was not learned. The permission is withdrawn all the same.
  EXPECT_EQ(session->observe({}), ZYLLocalDesktopEnd::unknown);
  EXPECT_FALSE(session->terminal().has_value());
  EXPECT_FALSE(session->permission()->permits());
  EXPECT_EQ(host.connections(), 0u);
}

// With no lease there is nothing to ask about, so the call fails before connecting.
TEST_F(LocalDesktopExchange, QueryStatusWithoutALeaseIsInvalidResponse) {
  EXPECT_EQ(outcomeOf([&] { session->queryStatus(std::nullopt, {}); }), "invalidResponse");
  EXPECT_EQ(host.connections(), 0u);
}

TEST_F(LocalDesktopExchange, CancelFirstStreamSendsItsTenMemberHeader) {
  // The id and nonce of the consent are sent as the requestId and nonce, unlike an ordinary
  // exchange, which draws fresh ones. That is how the cancellation names the stream it refers to.
  const ZYLLocalFirstStream consent{std::string(32, '9'), std::string(32, '8'), kMouseAndKeyboard};
  DesktopAnswer cancelled;
  cancelled.state = "cancelled";
  cancelled.bare = true;
  host.answer(cancelled);
  session->cancelFirstStream(consent, {});
  const Json expected{{"product", "ZYLStreamLocalAccess"}, {"version", 4},
                      {"command", "cancelFirstStream"},    {"requestId", consent.id},
                      {"nonce", consent.nonce},            {"initiatorId", "player-1"},
                      {"initiatorRole", "player"},         {"targetId", "host-7"},
                      {"targetRole", "host"},              {"targetKey", pair.record.key}};
  ASSERT_EQ(host.lines().size(), 1u);
  EXPECT_EQ(host.lines()[0], expected.dump());  // sorted keys, no canonical pass
  EXPECT_EQ(host.refused(), 0u);

  // Same answer with another nonce: even this short reply must echo the nonce that was sent.
  DesktopAnswer wrong = cancelled;
  wrong.change = [](Json& r) { r["nonce"] = std::string(32, '0'); };
  host.answer(wrong);
  EXPECT_EQ(outcomeOf([&] { session->cancelFirstStream(consent, {}); }), "invalidResponse");
}

TEST_F(LocalDesktopExchange, AStoppedOrClosingSessionSendsNothing) {
  // The stop is requested before the call, so the token is already set on entry and yields
  // "cancelled". A closing session without a stop yields "staleAuthorization" instead, and neither
  // one dials.
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(outcomeOf([&] { session->exchange(session->desktopCommand("sessionStatus"), false, std::nullopt,
                                              stop.get_token()); }),
            "cancelled");
  Testing::setClosing(*session);
  EXPECT_EQ(outcome(session->desktopCommand("sessionStatus")), "staleAuthorization");
  EXPECT_EQ(host.connections(), 0u);
}

}  // namespace
