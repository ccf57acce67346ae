// Internet routes over scripted attempts and the WebRTC and signaling
// doubles: the host service checks that a session targets it, answers the
// player's commands as the route's peer, and runs the smart start of an
// internet lease; the session broker is a scripted JSON call.
#include <mutex>

#include "platform/secure_random.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/internet/smart_internet_session.hpp"
#include "smart-client/internet/tests/internet_harness.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"
#include "stream-host/smart/smart_host_route.hpp"

namespace zyl::host {
namespace host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;
using smart::test::eventually;
using smart::test::ScriptedAttempt;
using Access = HostServiceDesktopTestAccess;

// A stream intent id as the backend gives it.
const std::string kIntent = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
const std::string kOtherIntent = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";

Json rtcIdentity() {
  return Json{{"version", 12},
              {"stack", "libwebrtc"},
              {"transport_epoch", 1},
              {"host_dtls_sha256", std::string(64, 'c')},
              {"player_dtls_sha256", std::string(64, 'd')}};
}

Json internetMedia() {
  return Json{{"width", 1280},       {"height", 720},        {"fps", 60},         {"fps_mode", "normal"},
              {"bitrate_mbps", 20},  {"codec", "h264"},      {"codec_profile", "high"},
              {"bit_depth", 8},      {"chroma", "420"},      {"audio_codec", "opus"},
              {"audio_channels", 2}, {"audio_sample_rate", 48000}};
}

// The error word of `action`: a smart error's code, "invalid" or
// "unsupported" for a DesktopWire failure, "" when it went through.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const smart::ZYLSmartError& error) {
    return error.code();
  } catch (const wire::Failure& failure) {
    return failure.kind() == wire::Failure::Case::unsupported ? "unsupported" : "invalid";
  }
  return "";
}

class HostServiceInternet : public HostServiceFixture {
 protected:
  void SetUp() override {
    auto settings = options();
    settings.system.smartAvailable = [] { return true; };
    settings.system.smartCodecMask = [] { return std::uint16_t{10}; };
    settings.system.brokerCall = [this](const std::shared_ptr<smart::ZYLSmartBroker>&, const Json& command) {
      std::lock_guard lock(brokerLock);
      brokerCommands.push_back(command);
      if (brokerFails) throw smart::ZYLSmartError("broker_unavailable", false, 0);
      if (command.at("op") == "intent_authorize") return intentAnswer;
      return Json::object();
    };
    service = HostService::create(std::move(settings));
    service->armForReceiver("ABCD", displayProfile(), ReceiverConnectionMode::physicalTV);
    service->start();
  }
  void TearDown() override {
    for (const auto& route : routes) service->closeInternet(route);
    for (const auto& session : opened) session->close();
    std::vector<std::weak_ptr<smart::ZYLSmartInternetSession>> gone(opened.begin(), opened.end());
    opened.clear();
    routes.clear();
    releaseService();
    EXPECT_TRUE(eventually([&] {
      return std::all_of(gone.begin(), gone.end(), [](const auto& weak) { return weak.expired(); });
    }));
  }

  // The attempt snapshot of an approved player whose peer is ready, naming
  // this host; `inputs` is what the access allows.
  Json snapshot(int inputs = 0) {
    Json value = smart::test::snapshotFor("host", false);
    const std::string access = platform::uuidV4Lower();
    value["config"]["access_request_id"] = access;
    value["config"]["host_native_id"] = service->hostID();
    value["config"]["host_fingerprint"] = host.fingerprint();
    value.update({{"ready", true},
                  {"established", false},
                  {"active", false},
                  {"access_request_id", access},
                  {"pairing_id", std::string(32, 'e')},
                  {"pairing_generation", 4},
                  {"input_devices", inputs},
                  {"rtc", rtcIdentity()}});
    if (inputs != 0) value["requested_scopes"] = {"audio", "input", "screen"};
    return value;
  }

  ScriptedAttempt& attempt(const Json& answer) {
    auto& made = *attempts.emplace_back(std::make_unique<ScriptedAttempt>(answer));
    return made;
  }

  std::shared_ptr<smart::ZYLSmartInternetSession> open(ScriptedAttempt& scripted, const Json& answer) {
    auto session = smart::ZYLSmartInternetSession::create(scripted.attempt(), smart::ZYLSmartOutputs{}, nullptr,
                                                          recorder.eventHandler(), recorder.streamHandler());
    opened.push_back(session);
    scripted.reply("snapshot", Json{{"ok", true}, {"value", answer}});
    return session;
  }

  // A registered route for `answer`.
  std::shared_ptr<ZYLSmartHostRoute> route(const Json& answer) {
    auto& scripted = attempt(answer);
    auto made = service->registerInternet(open(scripted, answer), nullptr, "route");
    routes.push_back(made);
    return made;
  }

  // A player's session request over `of`.
  Json request(const ZYLSmartHostRoute& of, int inputs, std::optional<std::string> intent = std::nullopt) {
    Json document = wire::envelope("requestSession", of.peerID());
    document["receiverName"] = "Laptop";
    document["clientRequestId"] = wire::nonce();
    document["sourceId"] = "default";
    document["sourceGeneration"] = lease_test::record().geometry.generation();
    document["scopes"] = wire::requestedScopes(true, of.extras());
    document["media"] = Json{{"width", 1280}, {"height", 720},     {"fps", 60},
                             {"bitrateMbps", 20}, {"fpsMode", "normal"}, {"codec", "h264"}};
    document["internetMedia"] = internetMedia();
    document["rtc"] = rtcIdentity();
    document["inputDevices"] = inputs;
    if (intent) document["streamIntentId"] = *intent;
    return document;
  }

  std::optional<DesktopHostLease> leaseOf(const std::string& requestID) {
    for (auto& lease : service->desktop()->snapshots(false)) {
      if (lease.requestID == requestID) return lease;
    }
    return std::nullopt;
  }

  void settle() {
    for (int i = 0; i < 3; ++i) Access::onLifecycle(*service, [] {});
  }

  std::size_t brokerCalls() {
    std::lock_guard lock(brokerLock);
    return brokerCommands.size();
  }

  smart::test::InternetHarness harness;
  smart::test::Recorder recorder;
  std::vector<std::unique_ptr<ScriptedAttempt>> attempts;
  std::vector<std::shared_ptr<smart::ZYLSmartInternetSession>> opened;
  std::vector<std::shared_ptr<ZYLSmartHostRoute>> routes;
  std::mutex brokerLock;
  std::vector<Json> brokerCommands;
  Json intentAnswer = Json{{"state", "pending"}, {"input_devices", 0}};
  bool brokerFails = false;
};

TEST_F(HostServiceInternet, OnlySessionsForThisHostRegisterAndAtMostEight) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
  };
  const std::vector<Case> cases = {
      {"another host", [](Json& s) { s["config"]["host_native_id"] = "mac:another"; }},
      {"no fingerprint", [](Json& s) { s["config"].erase("host_fingerprint"); }},
      {"another fingerprint", [](Json& s) { s["config"]["host_fingerprint"] = std::string(64, 'f'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json valid = snapshot();
    Json answer = valid;
    c.change(answer);
    // The session opens over a valid snapshot; registering reads the changed one.
    auto& scripted = attempt(valid);
    const auto session = open(scripted, answer);
    EXPECT_EQ(failureOf([&] { service->registerInternet(session, nullptr, "route"); }), "internet_host_identity");
  }
  EXPECT_EQ(service->internetRouteCount(), 0u);

  const Json first = snapshot();
  route(first);
  auto& again = attempt(first);
  EXPECT_EQ(failureOf([&] { service->registerInternet(open(again, first), nullptr, "again"); }), "busy");
  for (int i = 1; i < 8; ++i) route(snapshot());
  EXPECT_EQ(service->internetRouteCount(), 8u);
  const Json ninth = snapshot();
  auto& extra = attempt(ninth);
  EXPECT_EQ(failureOf([&] { service->registerInternet(open(extra, ninth), nullptr, "ninth"); }), "busy");
  EXPECT_EQ(service->internetRouteCount(), 8u);

  service->closeInternet(routes.front());
  EXPECT_EQ(service->internetRouteCount(), 7u);
}

TEST_F(HostServiceInternet, CommandsFromAnotherPeerAreRefusedBeforeAnyWork) {
  const Json answer = snapshot();
  const auto made = route(answer);
  Json capabilities = wire::envelope("connectionCapabilities", made->peerID());
  struct Case {
    const char* name;
    std::function<void(Json& request)> change;
    bool live = true;
  };
  const std::vector<Case> cases = {
      {"another receiver", [](Json& r) { r["receiverId"] = "player-other"; }},
      {"no receiver", [](Json& r) { r.erase("receiverId"); }},
      {"numeric receiver", [](Json& r) { r["receiverId"] = 7; }},
      {"session not live", [](Json&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json live = answer;
    live["live"] = c.live;
    attempts.front()->reply("snapshot", Json{{"ok", true}, {"value", live}});
    Json document = capabilities;
    c.change(document);
    const int reads = geometryReads;
    EXPECT_EQ(failureOf([&] { service->internetControl(made, document); }), "internet_peer");
    EXPECT_EQ(geometryReads, reads);
  }
  EXPECT_EQ(brokerCalls(), 0u);
}

TEST_F(HostServiceInternet, StreamIntentsAreAuthorizedBoundOnceAndConsumedOnesApproveThemselves) {
  const auto made = route(snapshot(7));
  ASSERT_EQ(made->extras(), 4);

  intentAnswer = Json{{"state", "pending"}, {"input_devices", 3}};
  EXPECT_EQ(failureOf([&] { service->internetControl(made, request(*made, 7, kIntent)); }), "scope_denied");
  EXPECT_EQ(made->intent(), "");

  intentAnswer = Json{{"state", "pending"}, {"input_devices", 7}};
  const auto pending = service->internetControl(made, request(*made, 7, kIntent));
  EXPECT_EQ(pending.reply.value("status", ""), "pending") << pending.reply.dump();
  ASSERT_TRUE(pending.pending.has_value());
  EXPECT_EQ(pending.pending->peer.intent, kIntent);
  EXPECT_EQ(made->intent(), kIntent);
  {
    std::lock_guard lock(brokerLock);
    const Json& asked = brokerCommands.back();
    EXPECT_EQ(asked.at("op"), "intent_authorize");
    EXPECT_EQ(asked.at("id"), kIntent);
    EXPECT_EQ(asked.at("access"), made->access());
    EXPECT_EQ(asked.at("inputs"), 7);
    EXPECT_TRUE(asked.at("source").is_object());
  }
  EXPECT_EQ(failureOf([&] { service->internetControl(made, request(*made, 7, kIntent)); }), "request_conflict");

  // Once the broker reports the intent consumed, the re-check approves it.
  intentAnswer = Json{{"state", "consumed"}, {"input_devices", 7}};
  service->checkInternetIntent(made);
  EXPECT_EQ(leaseOf(pending.pending->requestID)->state, DesktopLeaseState::approved);
}

TEST_F(HostServiceInternet, AFailingIntentCheckDeniesThePendingRequest) {
  const auto made = route(snapshot(7));
  intentAnswer = Json{{"state", "pending"}, {"input_devices", 7}};
  const auto pending = service->internetControl(made, request(*made, 7, kIntent));
  ASSERT_TRUE(pending.pending.has_value());
  service->checkInternetIntent(made);
  EXPECT_EQ(leaseOf(pending.pending->requestID)->state, DesktopLeaseState::pending);
  brokerFails = true;
  service->checkInternetIntent(made);
  EXPECT_EQ(leaseOf(pending.pending->requestID)->state, DesktopLeaseState::denied);
}

TEST_F(HostServiceInternet, DecisionsGrantNoMoreThanTheRouteAndTheHostAllow) {
  const auto made = route(snapshot(3));
  const auto asked = service->internetControl(made, request(*made, 7));
  ASSERT_TRUE(asked.pending.has_value()) << asked.reply.dump();
  const std::string id = asked.pending->requestID;
  const int available = service->desktopInputsAvailable();
  service->decideInternet(made, id, true);
  const auto decided = leaseOf(id);
  ASSERT_TRUE(decided.has_value());
  EXPECT_EQ(decided->state, DesktopLeaseState::approved);
  EXPECT_EQ(decided->grantedInputs, 7 & 3 & available);
  EXPECT_EQ(failureOf([&] { service->decideInternet(made, id, true); }), "invalid");
  EXPECT_EQ(failureOf([&] { service->decideInternet(made, std::string(32, '9'), false); }), "invalid");
}

TEST_F(HostServiceInternet, AnApprovedInternetLeaseStartsOverTheRouteAndEndsOnItsEvents) {
  // The intent was consumed already: approved without asking the user.
  const auto made = route(snapshot());
  intentAnswer = Json{{"state", "consumed"}, {"input_devices", 0}};
  const auto approved = service->internetControl(made, request(*made, 0, kIntent));
  ASSERT_EQ(approved.reply.value("status", ""), "approved") << approved.reply.dump();
  EXPECT_FALSE(approved.pending.has_value());
  settle();
  const auto lease = leaseOf(approved.reply.at("requestId"));
  ASSERT_TRUE(lease && lease->authorization);
  const std::string generation = lease->authorization->generation;
  ASSERT_TRUE(service->ownsSmartSession(generation));
  EXPECT_EQ(attempts.front()->count("attest"), 1u);
  {
    std::lock_guard lock(brokerLock);
    EXPECT_EQ(brokerCommands.back().at("op"), "commit");
    EXPECT_EQ(brokerCommands.back().at("access"), made->access());
    // The attested part (empty here) with the access's identities.
    const Json& binding = brokerCommands.back().at("binding");
    EXPECT_EQ(binding.value("access_request_id", ""), made->access()) << binding.dump();
    EXPECT_EQ(binding.value("host_native_id", ""), service->hostID());
    EXPECT_EQ(binding.value("session_lifetime", ""), "host_consent");
  }

  service->internetEvent(made, Json{{"event", "media_ended"}});
  settle();
  EXPECT_TRUE(eventually([&] { return leaseOf(lease->requestID)->state == DesktopLeaseState::failed; }));
  EXPECT_FALSE(service->ownsSmartSession(generation));
  // A second end changes nothing, and an unknown event neither.
  service->internetEvent(made, Json{{"event", "media_ended"}});
  service->internetEvent(made, Json{{"event", "unknown"}});
  service->internetEvent(made, Json::array());
  settle();
  EXPECT_EQ(leaseOf(lease->requestID)->state, DesktopLeaseState::failed);

  // Nothing approved is left to bind: the session is fenced.
  EXPECT_EQ(failureOf([&] { service->activateInternet(made, Json::object()); }), "internet_permission");
  EXPECT_FALSE(made->session()->fence()->current());
}

TEST_F(HostServiceInternet, AnAttestationThatIsNoObjectTearsTheStartDown) {
  const auto made = route(snapshot());
  attempts.front()->reply("attest", Json{{"ok", true}, {"value", 5}});
  intentAnswer = Json{{"state", "consumed"}, {"input_devices", 0}};
  const auto approved = service->internetControl(made, request(*made, 0, kIntent));
  ASSERT_EQ(approved.reply.value("status", ""), "approved") << approved.reply.dump();
  settle();
  EXPECT_TRUE(eventually([&] { return leaseOf(approved.reply.at("requestId"))->state != DesktopLeaseState::approved; }));
  const auto lease = leaseOf(approved.reply.at("requestId"));
  EXPECT_EQ(lease->state, DesktopLeaseState::failed);
  EXPECT_FALSE(service->ownsSmartSession(lease->authorization ? lease->authorization->generation : ""));
  EXPECT_FALSE(made->session()->fence()->current());
  EXPECT_TRUE(eventually([&] { return attempts.front()->count("close") >= 1; }));
  EXPECT_FALSE(service->activity().has_value());
}

TEST_F(HostServiceInternet, AnAccessAboutToRunOutIsClosedWithoutACommit) {
  Json answer = snapshot();
  answer["config"]["remaining_ms"] = 2'000;
  const auto made = route(answer);
  intentAnswer = Json{{"state", "consumed"}, {"input_devices", 0}};
  const auto approved = service->internetControl(made, request(*made, 0, kIntent));
  ASSERT_EQ(approved.reply.value("status", ""), "approved") << approved.reply.dump();
  settle();
  EXPECT_TRUE(eventually([&] { return leaseOf(approved.reply.at("requestId"))->state == DesktopLeaseState::failed; }));
  EXPECT_TRUE(eventually([&] { return attempts.front()->count("close") >= 1; }));
  std::lock_guard lock(brokerLock);
  for (const Json& command : brokerCommands) EXPECT_NE(command.at("op"), "commit") << "no binding the backend must refuse";
}

}  // namespace
}  // namespace host_service_test
}  // namespace zyl::host
