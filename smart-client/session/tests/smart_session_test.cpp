#include "smart-client/session/smart_session.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.hpp"
#include "smart-client/session/tests/session_harness.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::Recorder;
using test::SessionHarness;

std::vector<std::string> calledNames(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  for (const auto& call : calls) names.push_back(call.substr(0, call.find(' ')));
  return names;
}

long countOf(const std::vector<std::string>& list, const std::string& item) {
  return std::count(list.begin(), list.end(), item);
}

// Under a test clock the pump runs once at creation, then only as the clock
// moves: after this, nothing is pending until the next advance.
void settle(ZYLSmartSession&, SessionHarness& harness, Recorder& recorder, platform::ScopedTestClock& clock) {
  const auto callbacks = harness.callbacks(harness.lastPeer());
  const std::string marker = R"({"event":"settled"})";
  callbacks.event(callbacks.owner, marker.data(), static_cast<std::uint32_t>(marker.size()));
  clock.advance(ZYLSmartSession::kPumpInterval);
  ASSERT_TRUE(recorder.waitForName("settled"));
}

void enqueueEvent(const zyl_webrtc_callbacks& callbacks, const std::string& json) {
  callbacks.event(callbacks.owner, json.data(), static_cast<std::uint32_t>(json.size()));
}

TEST(SmartSession, CreationRefusesBadInputAndLeavesNoPeer) {
  SessionHarness harness;
  Json huge = test::localConfig();
  huge["connection_kind"] = "internet";
  huge["padding"] = std::string(2'097'152, 'x');
  Json overLibraryLimit = test::localConfig();
  overLibraryLimit["connection_kind"] = "internet";
  overLibraryLimit["padding"] = std::string(20'000, 'x');
  Json fractional = test::localConfig();
  fractional["remaining_ms"] = 5.0;
  Json notLocal = test::localConfig();
  notLocal["relay_only"] = true;
  const struct {
    const char* name;
    Json config;
    std::vector<std::string> scopes;
    bool createAnswersNull;
    std::string failure;
  } cases[] = {
      {"remaining_ms 0", test::localConfig("host", 0), test::testScopes(), false, "rtc_setup_deadline"},
      {"remaining_ms 120,000", test::localConfig("host", 120'000), test::testScopes(), false, "no failure"},
      {"remaining_ms 120,001", test::localConfig("host", 120'001), test::testScopes(), false, "rtc_setup_deadline"},
      {"remaining_ms not an integer", fractional, test::testScopes(), false, "rtc_setup_deadline"},
      {"repeated scope", test::localConfig(), {"screen", "screen"}, false, "invalid_contract"},
      {"local configuration refused", notLocal, test::testScopes(), false, "invalid_contract"},
      {"configuration over 2 MiB", huge, test::testScopes(), false, "contract_limit"},
      {"library refuses the configuration", overLibraryLimit, test::testScopes(), false, "rtc_create"},
      {"create answers null", test::localConfig(), test::testScopes(), true, "rtc_create"},
  };
  for (const auto& c : cases) {
    harness.script("create", c.createAnswersNull ? 0 : 1);
    Recorder recorder;
    std::shared_ptr<ZYLSmartSession> session;
    EXPECT_EQ(test::failureWord([&] {
                SessionHarness::Options options;
                options.config = c.config;
                options.scopes = c.scopes;
                session = harness.make(recorder, options);
              }),
              c.failure)
        << c.name;
    if (session == nullptr) {
      EXPECT_EQ(harness.livePeers(), 0u) << c.name;
    } else {
      session->close();
      ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
    }
  }
}

TEST(SmartSession, CreationHandsTheSortedConfigurationToTheLibrary) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  EXPECT_EQ(harness.livePeers(), 1u);
  EXPECT_EQ(harness.calls(harness.lastPeer()), std::vector<std::string>{"create"});
  EXPECT_FALSE(session->ready());
  EXPECT_FALSE(session->permitted());
  session->close();
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  EXPECT_EQ(harness.livePeers(), 0u);
}

TEST(SmartSession, ClosesOnceTheSetupDeadlinePasses) {
  SessionHarness harness;
  platform::ScopedTestClock clock;
  Recorder recorder;
  SessionHarness::Options options;
  options.config = test::localConfig("host", 1'000);
  const auto session = harness.make(recorder, options);
  settle(*session, harness, recorder, clock);
  clock.advance(990ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(recorder.names(), std::vector<std::string>{"settled"});
  clock.advance(10ms);
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"settled", "closed:rtc_closed"}));
  EXPECT_EQ(harness.livePeers(), 0u);
}

TEST(SmartSession, FencedSessionDrainsForEightSecondsFromTheFirstFence) {
  SessionHarness harness;
  platform::ScopedTestClock clock;
  Recorder recorder;
  const auto session = harness.make(recorder);
  settle(*session, harness, recorder, clock);
  const auto callbacks = harness.callbacks(harness.lastPeer());

  session->fenceEffects();
  clock.advance(4s);
  session->fenceEffects();
  enqueueEvent(callbacks, R"({"event":"late"})");
  clock.advance(3995ms - 5ms);
  ASSERT_TRUE(recorder.waitForName("late"));
  clock.advance(ZYLSmartSession::kPumpInterval);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"settled", "late"}));
  clock.advance(5ms);
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"settled", "late", "closed:rtc_closed"}));
}

TEST(SmartSession, OverflowClosesAtTheNextPumpWithoutAFailureEvent) {
  const struct {
    const char* name;
    std::vector<std::string> events;
  } cases[] = {
      {"257 messages", std::vector<std::string>(257, R"({"event":"x"})")},
      {"1 MiB and 1 byte", {R"({"event":"x","pad":")" + std::string(1'048'576 - 22, 'p') + R"("})", "1"}},
  };
  for (const auto& c : cases) {
    SessionHarness harness;
    platform::ScopedTestClock clock;
    Recorder recorder;
    const auto session = harness.make(recorder);
    settle(*session, harness, recorder, clock);
    const auto callbacks = harness.callbacks(harness.lastPeer());
    for (const auto& event : c.events) enqueueEvent(callbacks, event);
    clock.advance(ZYLSmartSession::kPumpInterval);
    ASSERT_TRUE(recorder.waitForName("closed:rtc_closed")) << c.name;
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"settled", "closed:rtc_closed"})) << c.name;
  }
}

TEST(SmartSession, MalformedEventsCloseWithInvalidContract) {
  const char* const cases[] = {R"([1,2])", R"({"name":"ready"})", R"({"event":5})", R"({"event":)",
                               R"({"event":"stream_open","id":7,"kind":"control"})", R"({"event":"media_ready"})"};
  for (const char* text : cases) {
    SessionHarness harness;
    Recorder recorder;
    const auto session = harness.make(recorder);
    harness.emit(harness.lastPeer(), text);
    ASSERT_TRUE(recorder.waitForName("closed:rtc_closed")) << text;
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"closed:invalid_contract", "closed:rtc_closed"})) << text;
    EXPECT_EQ(harness.livePeers(), 0u);
  }
}

TEST(SmartSession, NothingTakenBehindTheLibrarysClosedIsDelivered) {
  SessionHarness harness;
  platform::ScopedTestClock clock;
  Recorder recorder;
  const auto session = harness.make(recorder);
  settle(*session, harness, recorder, clock);
  const auto callbacks = harness.callbacks(harness.lastPeer());
  enqueueEvent(callbacks, R"({"event":"ready"})");
  enqueueEvent(callbacks, R"({"event":"closed","reason":"remote"})");
  enqueueEvent(callbacks, R"({"event":"after"})");
  clock.advance(ZYLSmartSession::kPumpInterval);
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  EXPECT_EQ(recorder.names(),
            (std::vector<std::string>{"settled", "ready", "closed:remote", "closed:rtc_closed"}));
}

TEST(SmartSession, BindsOnceAndVerifiesOnlyItsTranscript) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  const auto callbacks = harness.callbacks(harness.lastPeer());
  const Json transcript = test::transcriptFor(session->config());
  const auto verify = [&](const Json& offered) {
    const std::string text = offered.dump();
    return callbacks.verify_binding(callbacks.owner, text.data(), static_cast<std::uint32_t>(text.size()));
  };

  EXPECT_EQ(verify(transcript), 0);
  session->bind(transcript);
  EXPECT_TRUE(session->permitted());
  EXPECT_EQ(verify(transcript), 1);
  Json other = transcript;
  other["binding_digest"] = std::string(64, '0');
  EXPECT_EQ(verify(other), 0);
  EXPECT_EQ(callbacks.verify_binding(callbacks.owner, "[1]", 3), 0);
  EXPECT_EQ(callbacks.verify_binding(callbacks.owner, nullptr, 3), 0);

  EXPECT_EQ(test::failureWord([&] { session->bind(transcript); }), "rtc_permission");
  EXPECT_EQ(verify(transcript), 1);
  ASSERT_TRUE(recorder.waitForName("media_ready"));
  EXPECT_TRUE(session->established());
  EXPECT_EQ(countOf(calledNames(harness.calls(harness.lastPeer())), "bind"), 1);
}

TEST(SmartSession, RefusedBindingClosesTheSession) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  Json wrongScopes = test::transcriptFor(session->config());
  wrongScopes["binding"]["scopes"] = Json{"screen"};
  EXPECT_NE(test::failureWord([&] { session->bind(wrongScopes); }), "no failure");
  EXPECT_FALSE(session->permitted());

  harness.script("bind", 0);
  EXPECT_EQ(test::failureWord([&] { session->bind(test::transcriptFor(session->config())); }), "rtc_bind");
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  EXPECT_FALSE(session->permitted());
}

TEST(SmartSession, SignalRefusesMalformedMessagesWithoutCallingTheLibrary) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  const Json description{{"type", "answer"}, {"sdp", "v=0"}, {"negotiation_epoch", 3}};
  const Json candidate{{"event", "candidate"}, {"mid", "0"}, {"mline", 16}, {"candidate", "c"}, {"negotiation_epoch", 3}};
  const auto with = [](Json message, const char* name, Json value) {
    message[name] = std::move(value);
    return message;
  };
  const struct {
    const char* name;
    Json message;
    std::string failure;
  } cases[] = {
      {"description", description, "no failure"},
      {"candidate on line 16", candidate, "no failure"},
      {"epoch 0", with(description, "negotiation_epoch", 0), "rtc_signal"},
      {"epoch as text", with(description, "negotiation_epoch", "3"), "rtc_signal"},
      {"epoch over 31 bits", with(description, "negotiation_epoch", 2'147'483'648LL), "rtc_signal"},
      {"line 17", with(candidate, "mline", 17), "rtc_signal"},
      {"line -1", with(candidate, "mline", -1), "rtc_signal"},
      {"mid not text", with(candidate, "mid", 0), "rtc_signal"},
      {"131,073-byte SDP", with(description, "sdp", std::string(131'073, 's')), "rtc_signal"},
      {"no type", Json{{"sdp", "v=0"}, {"negotiation_epoch", 3}}, "rtc_signal"},
  };
  for (const auto& c : cases) {
    const auto before = harness.calls(harness.lastPeer()).size();
    EXPECT_EQ(test::failureWord([&] { session->signal(c.message); }), c.failure) << c.name;
    EXPECT_EQ(harness.calls(harness.lastPeer()).size(), before + (c.failure == "no failure" ? 1 : 0)) << c.name;
  }
  EXPECT_EQ(harness.calls(harness.lastPeer()).back(), "candidate 0 16 3");

  harness.script("description", 0);
  EXPECT_EQ(test::failureWord([&] { session->signal(description); }), "rtc_signal");
  session->fenceEffects();
  harness.script("description", 1);
  EXPECT_EQ(test::failureWord([&] { session->signal(description); }), "rtc_signal");
}

TEST(SmartSession, OfferFailsUnlessScheduled) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  EXPECT_EQ(test::failureWord([&] { session->offer(true); }), "no failure");
  harness.script("offer", -1);
  EXPECT_EQ(test::failureWord([&] { session->offer(false); }), "rtc_offer");
  session->close();
  harness.script("offer", 1);
  EXPECT_EQ(test::failureWord([&] { session->offer(false); }), "rtc_offer");
  const auto calls = harness.calls(harness.lastPeer());
  EXPECT_EQ(countOf(calls, "offer 1"), 1);
  EXPECT_EQ(countOf(calls, "offer 0"), 1);
}

TEST(SmartSession, CloseFromManyThreadsRunsOneCloseWork) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  void* peer = harness.lastPeer();
  std::vector<std::jthread> closers;
  for (int i = 0; i < 8; ++i) closers.emplace_back([&] { session->close(); });
  closers.clear();
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(recorder.names(), std::vector<std::string>{"closed:rtc_closed"});
  const auto calls = calledNames(harness.calls(peer));
  EXPECT_EQ(countOf(calls, "cancel"), 1);
  EXPECT_EQ(countOf(calls, "destroy"), 1);
  EXPECT_FALSE(session->fence()->current());
}

TEST(SmartSession, ConfirmedLocalStopClosesTheAttemptChannelOnlyOnAFencedLocalHost) {
  SessionHarness harness;
  Json internet = test::localConfig();
  internet["connection_kind"] = "internet";
  const struct {
    const char* name;
    Json config;
    bool fenced;
    bool closesChannel;
  } cases[] = {
      {"fenced local host", test::localConfig("host"), true, true},
      {"open fence", test::localConfig("host"), false, false},
      {"player", test::localConfig("player"), true, false},
      {"internet", internet, true, false},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    SessionHarness::Options options;
    options.config = c.config;
    const auto session = harness.make(recorder, options);
    if (c.fenced) session->fenceEffects();
    session->notifyConfirmedLocalStop();
    EXPECT_EQ(countOf(harness.calls(harness.lastPeer()), "close_stream " + std::string(32, '0')),
              c.closesChannel ? 1 : 0)
        << c.name;
    session->close();
    ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  }
}

TEST(SmartSession, LastReferenceMayDropOnTheSessionQueue) {
  SessionHarness harness;
  Recorder recorder;
  auto session = harness.make(recorder);
  const std::weak_ptr<ZYLSmartSession> watch = session;
  std::atomic<bool> released = false;
  recorder.hook = [&](const Json& event) {
    if (event.value("reason", "") == "rtc_closed") {
      session.reset();
      released = true;
    }
  };
  watch.lock()->close();
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  for (int i = 0; i < 1000 && !watch.expired(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(released);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(harness.livePeers(), 0u);
}

TEST(SmartSession, LastReferenceMayDropOnALibraryThread) {
  SessionHarness harness;
  Recorder recorder;
  std::shared_ptr<ZYLSmartSession> session;
  SessionHarness::Options options;
  options.outputs.input = [&](platform::Bytes) {
    // The owner gives up inside the library's callback.
    auto last = std::move(session);
    last->close();
  };
  session = harness.make(recorder, options);
  const std::weak_ptr<ZYLSmartSession> watch = session;
  test::establish(*session, recorder);
  const auto callbacks = harness.callbacks(harness.lastPeer());
  std::thread library([&] {
    const std::uint8_t packet[] = {1, 2, 3};
    callbacks.input_packet(callbacks.owner, packet, 3);
  });
  library.join();
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  for (int i = 0; i < 1000 && !watch.expired(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(harness.livePeers(), 0u);
}

}  // namespace
}  // namespace zyl::smart
