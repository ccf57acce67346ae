// Stopping a local desktop session against the desktop host double, on the
// test clock: what reaches the host, in which order, and how the session
// says it ended.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <regex>

#include "platform/clock.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/desktop-session/tests/local_desktop_pair.hpp"
#include "stream-core/desktop-session/tests/support/desktop_host_double.hpp"
#include "stream-core/desktop-session/tests/support/lease_document.hpp"
#include "stream-core/desktop-session/tests/support/local_desktop_session_testing.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::test::DesktopAnswer;
using zyl::test::displaySource;
using Testing = ZYLLocalDesktopSessionTesting;
using Session = ZYLLocalDesktopSession;
using End = Session::End;
using Commands = std::vector<std::string>;

const ZYLLocalInputDevices kMouseAndKeyboard{true, true, false, false};
const ZYLLocalInputDevices kKeyboard{false, true, false, false};

class LocalDesktopStop : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the host already listens and its port can go
  // into pair.host, which make hands to each session.
  LocalDesktopStop() { pair.host.controlPort = host.port(); }

  // Puts the session into the state these tests start from by changing it directly, without
  // running start. Sign-in asks for the keyboard alone, which matches the devices answer() grants
  // for it.
  std::shared_ptr<Session> make(std::optional<ZYLLocalFirstStream> firstStream = std::nullopt,
                                bool signIn = false) {
    auto s = ZYLLocalDesktopSession::create(pair.host, pair.record, "player-1", "Player", pair.player,
                                            pair.peers.clientStore, std::move(firstStream));
    Testing::change(*s, [signIn](auto& state) {
      state.requestedInputs = signIn ? kKeyboard : kMouseAndKeyboard;
      state.windowsSignIn = signIn;
      state.source = zyl::test::sourceText(displaySource());
    });
    return s;
  }

  static Json lease(const Session& s, std::string_view status, bool signIn = false) {
    // These three statuses carry no grant, but an ended session still does: "revoked" gives video,
    // input and an expiry of 0 ms, while "pending" gives no media and 30000 ms.
    const bool granted = status != "pending" && status != "cancelled" && status != "expired";
    return zyl::test::leaseDocument({.status = status,
                                     .hostId = "host-7",
                                     .clientRequestId = s.clientID(),
                                     .source = displaySource(),
                                     .granted = granted,
                                     .expiresInMs = granted ? 0 : 30000,
                                     .video = granted,
                                     .audio = granted && !signIn,
                                     .input = granted});
  }
  DesktopAnswer answer(const Session& s, std::string_view status, bool signIn = false) const {
    DesktopAnswer a = DesktopAnswer::lease(lease(s, status, signIn), signIn);
    if (signIn) a.inputDevices = kKeyboard;
    return a;
  }

  // The session request as start sends it, answered with a lease of `status`.
  void submit(Session& s, std::string_view status, bool signIn = false) {
    // Must be queued before the exchange: the host takes its answer as soon as the connection is
    // ready and falls back to an empty payload when the script is empty.
    host.answer(answer(s, status, signIn));
    s.accept(s.exchange(s.desktopCommand("requestSession"), true, std::nullopt, {}));
    // Counted after the exchange, so the session request itself stays out of commands() and
    // payload(). The host records a request before it replies, so it is in the count by now.
    sentBefore = host.requests().size();
  }

  // The commands that reached the host since the session request.
  Commands commands() const {
    Commands names;
    const auto requests = host.requests();
    for (std::size_t i = sentBefore; i < requests.size(); ++i) {
      const Json& request = requests[i];
      // Desktop commands travel inside a "desktop" envelope, so their name is in the payload;
      // others, such as cancelFirstStream, are named by the envelope itself.
      names.push_back(request.at("command") == "desktop" ? request.at("payload").at("command") : request.at("command"));
    }
    return names;
  }
  Json payload(std::size_t index) const { return host.requests().at(sentBefore + index).at("payload"); }

  // Declared before host, which is built from its identity and trust store; destruction runs the
  // other way, so the host shuts down while these still exist.
  zyl::test::LocalDesktopPair pair;
  zyl::test::DesktopHostDouble host{pair.peers.server, pair.peers.serverStore};
  std::size_t sentBefore = 0;
};

TEST_F(LocalDesktopStop, AKnownEndIsReturnedAtOnceAndThePermissionStillCloses) {
  zyl::platform::ScopedTestClock clock;
  for (const auto status : {"expired", "stopped"}) {
    SCOPED_TRACE(status);
    const auto s = make();
    submit(*s, status);
    const auto begun = clock.now();
    EXPECT_EQ(s->stop(), std::string_view(status) == "expired" ? End::cancelled : End::stopped);
    EXPECT_FALSE(s->permission()->permits());
    // Kept for good: a later stop answers the same, still without a word to the host.
    const End again = s->stop();
    EXPECT_EQ(s->terminal(), again);
    EXPECT_EQ(commands(), Commands{});
    EXPECT_EQ(clock.now(), begun);
  }
}

// With no lease to go by, the submitted flag alone picks the end: false gives cancelled, true
// gives unknown. A first stream adds a cancelFirstStream in both cases and does not alter the end.
TEST_F(LocalDesktopStop, WithoutALeaseTheSubmissionDecides) {
  zyl::platform::ScopedTestClock clock;
  const ZYLLocalFirstStream consent{std::string(32, 'e'), std::string(32, 'f'), kMouseAndKeyboard};
  struct Case {
    const char* name;
    std::optional<ZYLLocalFirstStream> firstStream;
    bool submitted;
    End end;
    Commands sent;
  };
  const std::vector<Case> cases = {
      {"before the request", std::nullopt, false, End::cancelled, {}},
      {"before the request, with a first stream", consent, false, End::cancelled, {"cancelFirstStream"}},
      {"submitted without a lease", std::nullopt, true, End::unknown, {}},
      {"submitted, with a first stream", consent, true, End::unknown, {"cancelFirstStream"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = make(c.firstStream);
    Testing::change(*s, [&](auto& state) { state.submitted = c.submitted; });
    // submit is not called here, so the mark must move by hand. Left at 0, the fourth case would
    // also count the cancelFirstStream of the second.
    sentBefore = host.requests().size();
    EXPECT_EQ(s->stop(), c.end);
    EXPECT_EQ(commands(), c.sent);
    if (!c.sent.empty()) {
      EXPECT_EQ(host.requests().back().at("requestId"), consent.id);
    }
    // Even the cancelled result is only returned, not kept as the terminal end, unlike an end read
    // from a lease.
    EXPECT_FALSE(s->terminal().has_value());
    EXPECT_FALSE(s->permission()->permits());
  }
}

TEST_F(LocalDesktopStop, ASubmissionStillInFlightAfterEightSecondsLeavesNothingToSend) {
  zyl::platform::ScopedTestClock clock;
  const auto s = make();
  submit(*s, "pending");
  const std::size_t connections = host.connections();
  // Nothing clears the flag again, so stop has to wait out its whole deadline. The pending lease
  // alone would have led to a cancelSession.
  Testing::change(*s, [](auto& state) { state.submissionInFlight = true; });
  const auto begun = clock.now();
  EXPECT_EQ(s->stop(), End::unknown);
  EXPECT_GE(clock.now() - begun, 8s);
  EXPECT_LT(clock.now() - begun, 8s + 15ms);
  EXPECT_EQ(host.connections(), connections);
}

TEST_F(LocalDesktopStop, APendingRequestIsWithdrawn) {
  zyl::platform::ScopedTestClock clock;
  {
    const auto s = make();
    submit(*s, "pending");
    host.answer(answer(*s, "cancelled"));
    EXPECT_EQ(s->stop(), End::cancelled);
    EXPECT_EQ(commands(), Commands{"cancelSession"});
    EXPECT_EQ(payload(0), Json({{"product", "ZYL Stream Receiver"},
                                {"protocolVersion", 3},
                                {"desktopVersion", 3},
                                {"command", "cancelSession"},
                                {"receiverId", "player-1"},
                                {"requestId", std::string(32, '1')}}));
    EXPECT_EQ(s->terminal(), End::cancelled);
  }
  {
    // Still pending: the status is asked every 250 ms until the deadline.
    const auto s = make();
    submit(*s, "pending");
    // More answers than the 32 requests need, since an empty script would reply with a payload
    // that holds no lease instead of a pending one.
    for (int i = 0; i < 40; ++i) host.answer(answer(*s, "pending"));
    const auto begun = clock.now();
    EXPECT_EQ(s->stop(), End::unknown);
    const auto sent = commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "cancelSession");
    // After the one withdrawal only polls may follow, the last of them at 31 × 250 ms = 7750 ms.
    EXPECT_EQ(Commands(sent.begin() + 1, sent.end()), Commands(sent.size() - 1, "sessionStatus"));
    // Every 250 ms up to 8 s; the poll due at the deadline has no time left and is never sent.
    EXPECT_EQ(sent.size(), 1u + 31u);
    EXPECT_GE(clock.now() - begun, 8s);
    EXPECT_LT(clock.now() - begun, 8s + 250ms);
    EXPECT_FALSE(s->terminal().has_value());
    host.discardAnswers();
  }
}

TEST_F(LocalDesktopStop, AGrantedSessionIsStoppedOnceAndEndsAsTheHostSays) {
  zyl::platform::ScopedTestClock clock;
  struct Case {
    const char* status;
    End end;
    bool signIn = false;
  };
  // The status in the reply decides the end, not the fact that the player asked: revoked and
  // failed still count as ended by the host. windows_unlocked is tried on a sign-in session.
  for (const Case& c : {Case{"stopped", End::stopped}, Case{"revoked", End::hostEnded},
                        Case{"failed", End::hostEnded}, Case{"windows_unlocked", End::windowsUnlocked, true}}) {
    SCOPED_TRACE(c.status);
    const auto s = make(std::nullopt, c.signIn);
    submit(*s, "approved", c.signIn);
    host.answer(answer(*s, c.status, c.signIn));
    EXPECT_EQ(s->stop(), c.end);
    ASSERT_EQ(commands(), Commands{"stopSession"});
    const Json sent = payload(0);
    // The id is not known in advance, so its form is checked first and its value then goes into
    // the expected document, which lets the rest be compared exactly. It refers into sent, so sent
    // has to stay a named local.
    const Json& action = sent.at("actionId");
    ASSERT_TRUE(action.is_string());
    EXPECT_TRUE(std::regex_match(action.get<std::string>(), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(sent, Json({{"product", "ZYL Stream Receiver"},
                          {"protocolVersion", 3},
                          {"desktopVersion", 3},
                          {"command", "stopSession"},
                          {"receiverId", "player-1"},
                          {"sessionId", std::string(32, '2')},
                          {"authorizationGeneration", std::string(32, '3')},
                          {"actionId", action}}));
    EXPECT_EQ(s->terminal(), c.end);
  }
}

TEST_F(LocalDesktopStop, ASilentHostGetsOneStopRequestAndLaterStopsOnlyPoll) {
  zyl::platform::ScopedTestClock clock;
  const auto s = make();
  submit(*s, "approved");
  host.answer(DesktopAnswer::silence());
  const auto begun = clock.now();
  // Runs on its own thread because this stop stays blocked on the silent host while the test goes
  // on.
  auto first = std::async(std::launch::async, [&] { return s->stop(); });
  // Once the line has arrived the first stop is certainly in its exchange, so the next call
  // overlaps it. The count covers lines since the host was built, hence the offset.
  ASSERT_TRUE(host.waitForLines(sentBefore + 1));
  // A stop while the first is on the wire changes nothing.
  EXPECT_EQ(s->stop(), End::unknown);
  // The silent exchange ends with its share of the deadline; the polls that
  // follow are answered with no lease and change nothing.
  clock.advance(2s);
  EXPECT_EQ(first.get(), End::unknown);
  EXPECT_GE(clock.now() - begun, 8s);
  Commands sent = commands();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "stopSession");
  EXPECT_EQ(Commands(sent.begin() + 1, sent.end()), Commands(sent.size() - 1, "sessionStatus"));
  EXPECT_FALSE(s->terminal().has_value());

  // Another stop runs again on a new deadline, asking the status only.
  sentBefore = host.requests().size();
  // The first poll still finds the session approved, so a second one is needed to learn the end.
  host.answer(answer(*s, "approved"));
  host.answer(answer(*s, "stopped"));
  EXPECT_EQ(s->stop(), End::stopped);
  EXPECT_EQ(commands(), (Commands{"sessionStatus", "sessionStatus"}));
}

TEST_F(LocalDesktopStop, AHostThatApprovesWhileTheRequestIsWithdrawnIsAskedToStop) {
  zyl::platform::ScopedTestClock clock;
  const auto s = make();
  submit(*s, "pending");
  // The reply to cancelSession already carries a grant, so withdrawing is no longer enough: stop
  // goes on with stopSession within the same call, and that reply gives the end.
  host.answer(answer(*s, "approved"));
  host.answer(answer(*s, "stopped"));
  EXPECT_EQ(s->stop(), End::stopped);
  EXPECT_EQ(commands(), (Commands{"cancelSession", "stopSession"}));
}

}  // namespace
