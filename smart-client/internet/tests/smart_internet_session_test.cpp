#include "smart-client/internet/smart_internet_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/internet/tests/internet_harness.hpp"

namespace zyl::smart {
namespace {

using test::eventually;
using test::InternetHarness;
using test::Json;
using test::Recorder;
using test::ScriptedAttempt;
using test::snapshotFor;

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Blocks the session's queue inside the owner's callback of a "recovering"
// event until released, so that signaling events pile up undrained.
class QueueHold {
 public:
  explicit QueueHold(Recorder& recorder) {
    recorder.hook = [this](const Json& event) {
      if (event.value("event", "") != "recovering") return;
      std::unique_lock hold(lock_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(hold, [this] { return released_; });
    };
  }
  ~QueueHold() { release(); }
  void hold(const InternetHarness& harness) {
    harness.emit(harness.lastPeer(), R"({"event":"recovering"})");
    std::unique_lock hold(lock_);
    ASSERT_TRUE(changed_.wait_for(hold, std::chrono::seconds(10), [this] { return held_; }));
  }
  void release() {
    const std::lock_guard hold(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

class InternetSession : public ::testing::Test {
 protected:
  std::shared_ptr<ZYLSmartInternetSession> open(ScriptedAttempt& attempt, Recorder& recorder) {
    auto session = ZYLSmartInternetSession::create(attempt.attempt(), ZYLSmartOutputs{}, nullptr,
                                                   recorder.eventHandler(), recorder.streamHandler());
    opened.push_back(session);
    return session;
  }
  void establish(ZYLSmartInternetSession& session, Recorder& recorder) {
    session.activate(test::transcriptFor(session.runtime()->config()));
    ASSERT_TRUE(recorder.waitForName("media_ready"));
  }
  // An attempt that outlives every session of the test.
  ScriptedAttempt& scripted(Json snapshot) { return *attempts.emplace_back(std::make_unique<ScriptedAttempt>(std::move(snapshot))); }
  // Closes what the test left open and waits until every session is gone,
  // so no task of theirs still calls an attempt.
  void TearDown() override {
    std::vector<std::weak_ptr<ZYLSmartInternetSession>> gone;
    for (const auto& session : opened) {
      session->close();
      gone.push_back(session);
    }
    opened.clear();
    EXPECT_TRUE(eventually([&] {
      return std::all_of(gone.begin(), gone.end(), [](const auto& weak) { return weak.expired(); });
    }));
  }

  InternetHarness harness;
  std::vector<std::unique_ptr<ScriptedAttempt>> attempts;
  std::vector<std::shared_ptr<ZYLSmartInternetSession>> opened;
};

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZYLSmartError& error) {
    return error.code();
  }
  return "<none>";
}

TEST_F(InternetSession, UnusableSnapshotsAreRefusedBeforeAnyPeerExists) {
  const Json good = snapshotFor("player");
  auto without = [&](const char* key) {
    Json snapshot = good;
    snapshot.erase(key);
    return snapshot;
  };
  auto with = [&](const char* key, Json value) {
    Json snapshot = good;
    snapshot[key] = std::move(value);
    return snapshot;
  };
  Json roleless = good;
  roleless["config"].erase("role");
  Json roleNumber = good;
  roleNumber["config"]["role"] = 1;
  const std::pair<const char*, Json> cases[] = {
      {"scopes not a list", with("requested_scopes", "screen")},
      {"a scope not a text", with("requested_scopes", Json::array({"screen", 4}))},
      {"no scopes", without("requested_scopes")},
      {"no config", without("config")},
      {"config a text", with("config", "{}")},
      {"no response", without("response")},
      {"response a list", with("response", Json::array())},
      {"no role", roleless},
      {"role a number", roleNumber},
      {"not an object", Json::array()},
  };
  void* peerBefore = harness.lastPeer();
  void* signalBefore = harness.lastSignal();
  for (const auto& [name, snapshot] : cases) {
    ScriptedAttempt& attempt = scripted(snapshot);
    Recorder recorder;
    EXPECT_EQ(failureOf([&] { open(attempt, recorder); }), "internet_attempt") << name;
    EXPECT_EQ(attempt.ops(), std::vector<std::string>{"snapshot"}) << name;
  }
  EXPECT_EQ(harness.livePeers(), 0u);
  EXPECT_EQ(harness.lastPeer(), peerBefore);
  EXPECT_EQ(harness.lastSignal(), signalBefore);

  ScriptedAttempt& refusing = scripted(good);
  refusing.fail("snapshot", "ATTEMPT_GONE");
  Recorder recorder;
  EXPECT_EQ(failureOf([&] { open(refusing, recorder); }), "ATTEMPT_GONE");
}

TEST_F(InternetSession, RefusedSignalingClientLeavesNothingRunning) {
  harness.scriptSignaling("create", 0);
  ScriptedAttempt& attempt = scripted(snapshotFor("host"));
  Recorder recorder;
  EXPECT_EQ(failureOf([&] { open(attempt, recorder); }), "signaling_create");
  EXPECT_TRUE(eventually([&] { return harness.livePeers() == 0; }));
  EXPECT_EQ(harness.liveSignals(), 0u);
}

TEST_F(InternetSession, RouteNamesBothSidesAndCarriesTheResponseUnchanged) {
  for (const std::string role : {"host", "player"}) {
    const Json snapshot = snapshotFor(role, false);
    ScriptedAttempt& attempt = scripted(snapshot);
    Recorder recorder;
    const auto session = open(attempt, recorder);
    const Json route = harness.route(harness.lastSignal());
    const Json& config = snapshot.at("config");
    const std::string peer = role == "host" ? "player" : "host";
    EXPECT_EQ(route,
              (Json{{"access_request_id", config.at("access_request_id")},
                    {"peer",
                     {{"device_id", config.at(peer + "_device_id")},
                      {"native_id", config.at(peer + "_native_id")},
                      {"fingerprint", config.at(peer + "_fingerprint")}}},
                    {"remaining_ms", config.at("remaining_ms")},
                    {"response", snapshot.at("response")},
                    {"role", role},
                    {"self",
                     {{"device_id", config.at(role + "_device_id")},
                      {"native_id", config.at(role + "_native_id")},
                      {"fingerprint", config.at(role + "_fingerprint")}}},
                    {"transport_epoch", 1}}))
        << role;
  }
  // Absent members become the empty text and 0.
  Json sparse = snapshotFor("player", false);
  for (const char* key : {"access_request_id", "host_device_id", "player_fingerprint"}) sparse["config"].erase(key);
  ScriptedAttempt& attempt = scripted(sparse);
  Recorder recorder;
  const auto session = open(attempt, recorder);
  const Json route = harness.route(harness.lastSignal());
  EXPECT_EQ(route.at("access_request_id"), "");
  EXPECT_EQ(route.at("peer").at("device_id"), "");
  EXPECT_EQ(route.at("self").at("fingerprint"), "");
}

// Each case: the incoming events of one session before a marker candidate,
// and whether the session went on (the marker reached the peer) or closed
// with "internet_signaling_failed".
TEST_F(InternetSession, IncomingEventsAreCheckedInOrder) {
  auto signal = [](const std::string& type, Json payload) {
    Json base{{"transport_version", 12}, {"transport_epoch", 1}, {"negotiation_epoch", 1}};
    base.update(payload);
    return Json{{"event", "signal"}, {"type", type}, {"payload", base}}.dump();
  };
  struct Case {
    const char* name;
    std::string role;
    std::vector<std::string> events;
    bool goesOn;
    const char* peerCall;  // a call the WebRTC peer must have seen, if any
  };
  const Case cases[] = {
      {"not JSON", "host", {"{nope"}, false, nullptr},
      {"a list", "host", {"[1]"}, false, nullptr},
      {"no event name", "host", {R"({"type":"x"})"}, false, nullptr},
      {"an event name not a text", "host", {R"({"event":5})"}, false, nullptr},
      {"unknown event", "host", {R"({"event":"peer_signaling_disconnected"})"}, true, nullptr},
      {"joined, player offers", "player", {R"({"event":"joined"})"}, true, "offer 0"},
      {"joined, host waits", "host", {R"({"event":"joined"})"}, true, nullptr},
      {"closed before connection", "host", {R"({"event":"closed","reason":"x"})"}, false, nullptr},
      {"error before connection", "host", {R"({"event":"error"})"}, false, nullptr},
      {"failed before connection", "host", {R"({"event":"failed"})"}, false, nullptr},
      {"transport version 11", "host", {signal("offer", {{"transport_version", 11}, {"sdp", "v=0"}})}, false, nullptr},
      {"transport version as text", "host", {signal("offer", {{"transport_version", "12"}, {"sdp", "v=0"}})}, false,
       nullptr},
      {"transport epoch 2", "host", {signal("offer", {{"transport_epoch", 2}, {"sdp", "v=0"}})}, false, nullptr},
      {"transport epoch 1.0", "host", {signal("offer", {{"transport_epoch", 1.0}, {"sdp", "v=0"}})}, false, nullptr},
      {"payload not an object", "host", {R"({"event":"signal","type":"offer","payload":[]})"}, false, nullptr},
      {"type not a text", "host", {R"({"event":"signal","type":1,"payload":{}})"}, false, nullptr},
      {"cancel before connection", "host", {signal("cancel", Json::object())}, false, nullptr},
      {"offer", "host", {signal("offer", {{"sdp", "v=0 remote"}})}, true, "description offer 1"},
      {"candidate", "host", {signal("candidate", {{"candidate", "c1"}, {"mid", "0"}, {"mline", 0}})}, true,
       "candidate 0 0 1"},
      {"candidate the peer refuses", "host", {signal("candidate", {{"candidate", "c1"}, {"mline", 0}})}, false,
       nullptr},
  };
  const std::string marker = signal("candidate", {{"candidate", "marker"}, {"mid", "marker"}, {"mline", 1}});
  for (const Case& c : cases) {
    ScriptedAttempt& attempt = scripted(snapshotFor(c.role));
    Recorder recorder;
    const auto session = open(attempt, recorder);
    void* peer = harness.lastPeer();
    void* signaling = harness.lastSignal();
    for (const auto& event : c.events) harness.emitSignal(signaling, event);
    harness.emitSignal(signaling, marker);
    if (c.goesOn) {
      EXPECT_TRUE(eventually([&] { return contains(harness.calls(peer), "candidate marker 1 1"); })) << c.name;
      EXPECT_FALSE(contains(recorder.names(), "closed:internet_signaling_failed")) << c.name;
    } else {
      EXPECT_TRUE(recorder.waitForName("closed:internet_signaling_failed")) << c.name;
      EXPECT_FALSE(contains(harness.calls(peer), "candidate marker 1 1")) << c.name;
      EXPECT_EQ(attempt.count("close"), 1u) << c.name;
    }
    if (c.peerCall != nullptr) {
      EXPECT_TRUE(contains(harness.calls(peer), c.peerCall)) << c.name;
    }
    if (std::string(c.name) == "joined, host waits") {
      EXPECT_FALSE(contains(harness.calls(peer), "offer 0"));
    }
    session->close();
  }
}

TEST_F(InternetSession, AfterEstablishmentSignalingLossAndCancelNoLongerEndIt) {
  ScriptedAttempt& attempt = scripted(snapshotFor("host"));
  Recorder recorder;
  const auto session = open(attempt, recorder);
  establish(*session, recorder);
  EXPECT_EQ(attempt.count("established"), 1u);
  void* signaling = harness.lastSignal();
  for (const char* event :
       {R"({"event":"closed","reason":"SIGNALING_CONNECT_TIMEOUT"})", R"({"event":"error"})", R"({"event":"failed"})",
        R"({"event":"signal","type":"cancel","payload":{"transport_version":12,"transport_epoch":1}})"})
    harness.emitSignal(signaling, event);
  harness.emitSignal(signaling,
                     R"({"event":"signal","type":"candidate","payload":{"transport_version":12,"transport_epoch":1,)"
                     R"("negotiation_epoch":1,"candidate":"late","mid":"late","mline":0}})");
  void* peer = harness.lastPeer();
  EXPECT_TRUE(eventually([&] { return contains(harness.calls(peer), "candidate late 0 1"); }));
  EXPECT_EQ(attempt.count("close"), 0u);
  EXPECT_FALSE(contains(recorder.names(), "closed:internet_signaling_failed"));
}

TEST_F(InternetSession, OutgoingSignalsCarryTheTransportFieldsTheEventHas) {
  ScriptedAttempt& attempt = scripted(snapshotFor("host"));
  Recorder recorder;
  const auto session = open(attempt, recorder);
  void* peer = harness.lastPeer();
  void* signaling = harness.lastSignal();
  const std::pair<const char*, const char*> cases[] = {
      {R"({"event":"candidate","candidate":"c1","mline":0,"negotiation_epoch":3})",
       R"({"payload":{"candidate":"c1","mline":0,"negotiation_epoch":3,"transport_epoch":1,"transport_version":12},"type":"candidate"})"},
      {R"({"event":"candidate","candidate":"c2","mid":"0","mline":0})",
       R"({"payload":{"candidate":"c2","mid":"0","mline":0,"negotiation_epoch":0,"transport_epoch":1,"transport_version":12},"type":"candidate"})"},
      {R"({"event":"description","type":"answer","sdp":"v=0","negotiation_epoch":2})",
       R"({"payload":{"negotiation_epoch":2,"sdp":"v=0","transport_epoch":1,"transport_version":12,"type":"answer"},"type":"answer"})"},
      {R"({"event":"description","sdp":"v=0"})",
       R"({"payload":{"negotiation_epoch":0,"sdp":"v=0","transport_epoch":1,"transport_version":12},"type":""})"},
  };
  for (const auto& [event, sent] : cases) {
    harness.emit(peer, event);
    EXPECT_TRUE(eventually([&] { return contains(harness.signalingCalls(signaling), std::string("send ") + sent); }))
        << event;
  }
  // Relayed signals are not the owner's business.
  EXPECT_FALSE(contains(recorder.names(), "candidate"));
  EXPECT_FALSE(contains(recorder.names(), "description"));
}

TEST_F(InternetSession, RefusedSendEndsTheSessionOnlyBeforeEstablishment) {
  harness.scriptSignaling("send", -1);
  const char* candidate = R"({"event":"candidate","candidate":"c","mid":"0","mline":0,"negotiation_epoch":1})";
  {
    ScriptedAttempt& attempt = scripted(snapshotFor("host"));
    Recorder recorder;
    const auto session = open(attempt, recorder);
    harness.emit(harness.lastPeer(), candidate);
    EXPECT_TRUE(recorder.waitForName("closed:internet_binding_failed"));
    EXPECT_EQ(attempt.count("close"), 1u);
  }
  ScriptedAttempt& attempt = scripted(snapshotFor("host"));
  Recorder recorder;
  const auto session = open(attempt, recorder);
  establish(*session, recorder);
  void* signaling = harness.lastSignal();
  harness.emit(harness.lastPeer(), candidate);
  harness.emit(harness.lastPeer(), R"({"event":"recovering"})");
  EXPECT_TRUE(recorder.waitForName("recovering"));
  EXPECT_TRUE(contains(harness.signalingCalls(signaling),
                       R"(send {"payload":{"candidate":"c","mid":"0","mline":0,"negotiation_epoch":1,)"
                       R"("transport_epoch":1,"transport_version":12},"type":"candidate"})"));
  EXPECT_FALSE(contains(recorder.names(), "closed:internet_binding_failed"));
  EXPECT_EQ(attempt.count("close"), 0u);
}

TEST_F(InternetSession, LifecycleEventsReachTheAttemptAndTheOwner) {
  ScriptedAttempt& attempt = scripted(snapshotFor("host"));
  Recorder recorder;
  const auto session = open(attempt, recorder);
  const std::string ready = R"({"event":"ready","local_dtls_sha256":"a","route":"direct"})";
  harness.emit(harness.lastPeer(), ready);
  ASSERT_TRUE(recorder.waitForName("ready"));
  const auto commands = attempt.commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[1], (Json{{"op", "ready"}, {"event", Json::parse(ready)}}));

  // The attempt refusing "ready" ends it, and the owner hears why, not "ready".
  ScriptedAttempt& refusing = scripted(snapshotFor("host"));
  refusing.fail("ready", "INTERNET_TRANSPORT_INVALID");
  Recorder refused;
  const auto other = open(refusing, refused);
  harness.emit(harness.lastPeer(), ready);
  EXPECT_TRUE(refused.waitForName("closed:internet_binding_failed"));
  EXPECT_FALSE(contains(refused.names(), "ready"));
  EXPECT_EQ(refusing.count("close"), 1u);

  // "media_ended" fences the attempt and the session's effects.
  ScriptedAttempt& ending = scripted(snapshotFor("host"));
  Recorder ended;
  const auto third = open(ending, ended);
  harness.emit(harness.lastPeer(), R"({"event":"media_ended"})");
  ASSERT_TRUE(ended.waitForName("media_ended"));
  EXPECT_EQ(ending.count("fence"), 1u);
  EXPECT_FALSE(third->fence()->current());
}

TEST_F(InternetSession, TooManyWaitingEventsEndItWithSignalingLimit) {
  ScriptedAttempt& attempt = scripted(snapshotFor("host"));
  Recorder recorder;
  QueueHold hold(recorder);
  const auto session = open(attempt, recorder);
  hold.hold(harness);
  for (int i = 0; i < 257; ++i) harness.emitSignal(harness.lastSignal(), R"({"event":"noise"})");
  hold.release();
  EXPECT_TRUE(recorder.waitForName("closed:signaling_limit"));
  EXPECT_EQ(attempt.count("close"), 1u);
  EXPECT_TRUE(eventually([&] { return harness.liveSignals() == 0 && harness.livePeers() == 0; }));
}

TEST_F(InternetSession, OneMebibyteEventWaitsAndOneByteMoreIsIgnored) {
  // {"event":"noise","pad":"..."} padded to `size` bytes.
  auto padded = [](std::size_t size) {
    const std::string head = R"({"event":"noise","pad":")";
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
  };
  struct Case {
    std::size_t size;
    const char* outcome;
  } const cases[] = {
      // Accepted: it fills the waiting bytes, so the next event overflows.
      {1'048'576, "closed:signaling_limit"},
      // Ignored without overflow: the next event is handled and fails.
      {1'048'577, "closed:internet_signaling_failed"},
  };
  for (const Case& c : cases) {
    ScriptedAttempt& attempt = scripted(snapshotFor("host"));
    Recorder recorder;
    QueueHold hold(recorder);
    const auto session = open(attempt, recorder);
    hold.hold(harness);
    harness.emitSignal(harness.lastSignal(), padded(c.size));
    harness.emitSignal(harness.lastSignal(), R"({"event":"closed"})");
    hold.release();
    EXPECT_TRUE(recorder.waitForName(c.outcome)) << c.size;
    session->close();
  }
}

TEST_F(InternetSession, CloseTellsTheAttemptOnceAndReleasesSignalingOffTheCaller) {
  ScriptedAttempt& attempt = scripted(snapshotFor("host"));
  Recorder recorder;
  const auto session = open(attempt, recorder);
  void* signaling = harness.lastSignal();
  session->close();
  session->close();
  EXPECT_EQ(attempt.count("close"), 1u);
  EXPECT_FALSE(session->fence()->current());
  EXPECT_TRUE(eventually([&] { return harness.liveSignals() == 0 && harness.livePeers() == 0; }));
  const auto calls = harness.signalingCalls(signaling);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "cancel"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "destroy"), 1);
  EXPECT_LT(std::find(calls.begin(), calls.end(), "cancel"), std::find(calls.begin(), calls.end(), "destroy"));
}

TEST_F(InternetSession, CloseAndLastReferenceInsideTheOwnersCallback) {
  ScriptedAttempt& attempt = scripted(snapshotFor("host"));
  Recorder recorder;
  std::shared_ptr<ZYLSmartInternetSession> session;
  std::mutex sessionLock;
  recorder.hook = [&](const Json& event) {
    if (event.value("event", "") != "recovering") return;
    std::shared_ptr<ZYLSmartInternetSession> last;
    {
      const std::lock_guard hold(sessionLock);
      last = std::move(session);
    }
    if (last == nullptr) return;
    last->close();
    last->close();
  };
  {
    auto created = ZYLSmartInternetSession::create(attempt.attempt(), ZYLSmartOutputs{}, nullptr,
                                                   recorder.eventHandler(), recorder.streamHandler());
    const std::lock_guard hold(sessionLock);
    session = std::move(created);
  }
  harness.emit(harness.lastPeer(), R"({"event":"recovering"})");
  EXPECT_TRUE(eventually([&] { return harness.liveSignals() == 0 && harness.livePeers() == 0; }));
  EXPECT_EQ(attempt.count("close"), 1u);
}

}  // namespace
}  // namespace zyl::smart
