#pragma once
// The coordinator between two internet clients over the scripted engine of
// the clients' tests, a review-mode player workspace, a recording host role
// and a scripted broker side: what each broker's "events" and other
// commands answer, attempts scripted as the internet tests script them, and
// host sessions created for real over the library doubles with their
// callbacks kept, so a test can speak for the session. Test thread only;
// the pump runs on the test's main queue in virtual time.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/internet/tests/internet_harness.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/tests/identity_fixture.hpp"
#include "stream-player/account/tests/support/client_refresh.hpp"
#include "stream-player/account/tests/support/scripted_engine.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "platform/keychain.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player::test {

using namespace std::chrono_literals;

inline const std::string kAccess = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";
inline const std::string kOtherAccess = "6e7f8091-ab2c-4d3e-9f40-5b6c7d8e9fa0";
inline const std::string kHostID = "11111111-2222-4333-8444-555555555555";
inline const std::string kPlayerID = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
inline const std::string kPairing = "99999999-8888-4777-8666-555555555555";

// An attempt snapshot of the host side of `access`, as the engine writes it
// once the player was approved and is ready.
inline Json hostAttemptSnapshot(const std::string& access) {
  Json snapshot = smart::test::snapshotFor("host");
  snapshot.update({{"ready", true},
                   {"established", false},
                   {"active", false},
                   {"access_request_id", access},
                   {"pairing_id", kPairing},
                   {"pairing_generation", 1},
                   {"input_devices", 3},
                   {"rtc", Json{{"version", 12},
                                {"stack", "libwebrtc"},
                                {"transport_epoch", 1},
                                {"host_dtls_sha256", std::string(64, 'c')},
                                {"player_dtls_sha256", std::string(64, 'd')}}}});
  return snapshot;
}

inline InternetDevice playerDevice() {
  return InternetDevice{.id = kPlayerID,
                        .label = "Laptop",
                        .platform = "linux",
                        .kind = "player",
                        .fingerprint = std::string(64, 'd'),
                        .internetEnabled = true,
                        .internetAllowed = true,
                        .online = true,
                        .nativeCapabilities = std::nullopt};
}

inline Json pairing() {
  return Json{{"id", kPairing},       {"requester_id", kPlayerID}, {"target_id", kHostID},
              {"generation", 1},      {"revoked_at", nullptr},     {"internet_enabled", true},
              {"input_devices", 7},   {"invitation_id", nullptr}};
}

// A connected, healthy, enabled snapshot of the host's account.
inline Json hostSnapshot(Json pairings = Json::array({pairing()}), Json intents = Json::array()) {
  return Json{{"status", 2},           {"healthy", true},      {"revision", 1},   {"activated", true},
              {"enabled", true},       {"busy", false},        {"device_id", kHostID},
              {"devices", Json::array({playerDevice().json()})}, {"pairings", std::move(pairings)},
              {"intents", std::move(intents)}};
}

// A host role that records what the coordinator asks of it.
class RecordingHost : public InternetHost {
 public:
  int inputs = 7;
  std::optional<Json> source = Json{{"id", 1}, {"name", "Display"}, {"generation", 1}, {"width", 1920},
                                    {"height", 1080}, {"rotation", 0}};
  std::optional<std::string> refuseRegistration;  // the error word registerInternet throws
  std::optional<std::string> refuseActivation;
  std::vector<std::string> calls;
  std::vector<Json> events;
  std::vector<std::tuple<std::string, bool>> decisions;
  std::vector<std::string> streams;  // kinds handed over
  std::vector<std::string> cancelled;

  int availableDesktopInputs() override { return inputs; }
  Json sourceSnapshot() override {
    if (!source) throw smart::ZYLSmartError("desktop_not_ready", false, 0);
    return *source;
  }
  void cancelIntent(const std::string& intent) override {
    calls.push_back("cancelIntent");
    cancelled.push_back(intent);
  }
  Route registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                         std::shared_ptr<smart::ZYLSmartBroker> broker, const std::string& label) override {
    calls.push_back("registerInternet");
    if (refuseRegistration) throw smart::ZYLSmartError(*refuseRegistration, false, 0);
    return std::make_shared<host::ZYLSmartHostRoute>(std::move(session), std::move(broker), label);
  }
  void internetEvent(const Route&, const Json& event) override {
    calls.push_back("internetEvent");
    events.push_back(event);
  }
  void activateInternet(const Route&, const Json&) override {
    calls.push_back("activateInternet");
    if (refuseActivation) throw smart::ZYLSmartError(*refuseActivation, false, 0);
  }
  void internetDecision(const Route&, const std::string& request, bool approve) override {
    calls.push_back("internetDecision");
    decisions.emplace_back(request, approve);
  }
  void internetStream(const Route&, const std::string& kind, std::shared_ptr<smart::ZYLSmartByteStream>) override {
    calls.push_back("internetStream");
    streams.push_back(kind);
  }
  void closeInternet(const Route&) override { calls.push_back("closeInternet"); }
  void checkInternetIntent(const Route&) override { calls.push_back("checkInternetIntent"); }

  std::size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

// The broker side the coordinator meets, for both roles.
struct ScriptedBrokers {
  struct Side {
    std::deque<Json> events;  // one "events" value per tick; [] once empty
    bool eventsFail = false;
    Json supported = true;
    std::vector<Json> commands;
    std::set<std::string> failing;  // ops that throw "internet_backend"
    std::map<std::string, Json> replies;  // value of an op; unset: true
  };
  Side host;
  Side player;
  const smart::ZYLSmartBroker* hostBroker = nullptr;
  // The player broker's queued commands ("connect"), and what they answer.
  std::vector<Json> performed;
  std::exception_ptr performFailure;
  // The engine's "peer_ready" value.
  Json peerReady = true;
  std::vector<Json> checks;

  Side& of(const smart::ZYLSmartBroker& broker) { return &broker == hostBroker ? host : player; }

  Json call(const smart::ZYLSmartBroker& broker, const Json& command) {
    Side& side = of(broker);
    side.commands.push_back(command);
    const std::string op = command.value("op", "");
    if (side.failing.contains(op)) throw smart::ZYLSmartError("internet_backend", false, 0);
    if (op == "supported") return side.supported;
    if (op == "events") {
      if (side.eventsFail) throw smart::ZYLSmartError("internet_backend", false, 0);
      if (side.events.empty()) return Json::array();
      Json next = std::move(side.events.front());
      side.events.pop_front();
      return next;
    }
    if (op == "intent_remember" || op == "intent_validate") {
      if (const auto found = side.replies.find(op); found != side.replies.end()) return found->second;
      return command.at("intent");
    }
    if (const auto found = side.replies.find(op); found != side.replies.end()) return found->second;
    return true;
  }

  // The "end" commands one side sent, by access.
  static std::vector<std::string> ended(const Side& side) {
    std::vector<std::string> accesses;
    for (const auto& command : side.commands)
      if (command.value("op", "") == "end") accesses.push_back(command.value("access", ""));
    return accesses;
  }
};

inline Json entry(const std::string& access, Json event, Json peer = Json{{"label", "Laptop"}}) {
  return Json{{"access", access}, {"event", std::move(event)}, {"peer", std::move(peer)}};
}

class CoordinatorTest : public ::testing::Test {
 public:
  struct SessionCallbacks {
    smart::ZYLSmartSession::EventHandler event;
    smart::ZYLSmartSession::StreamHandler stream;
  };

  void SetUp() override {
    using zyl::test::backend::DeviceEntry;
    DeviceEntry hostEntry;
    hostEntry.id = kHostID;
    hostEntry.label = "Studio";
    hostEntry.fingerprint = std::string(64, 'c');
    hostEntry.internet_enabled = true;
    hostEntry.native_id = "host-native";
    backend.add_device(hostEntry);
    DeviceEntry playerEntry = hostEntry;
    playerEntry.id = kPlayerID;
    playerEntry.label = "Laptop";
    playerEntry.kind = "player";
    playerEntry.fingerprint = std::string(64, 'd');
    playerEntry.native_id = "player-native";
    backend.add_device(playerEntry);
    backend.set_pairings(Json::array({pairing()}));
    // The host's backend calls go to the stand-in, signed in as the host.
    script->invokeHandler = [backend = &backend, token = backend.issue_token(kHostID)](const Json& command) {
      const auto reply = backend->handle(command.value("method", ""), command.value("path", ""), token,
                                         command.value("body", Json()));
      if (reply.status == 200) return ScriptedEngine::Reply{reply.body.value("data", Json()), nullptr};
      const std::string code = reply.body.contains("error") ? reply.body["error"].value("code", "") : "";
      return ScriptedEngine::Reply{
          Json(), std::make_exception_ptr(smart::ZYLSmartError(code, false, reply.status))};
    };
    script->change([](ScriptedEngine& s) { s.snapshot = hostSnapshot(); });
    hostClient = client(InternetRole::host);
    playerClient = client(InternetRole::player);
    // The host's broker comes once a snapshot said it is enabled.
    for (int round = 0; round < 2; ++round) {
      refreshed(*hostClient);
    }
    refreshed(*playerClient);
    ASSERT_NE(hostClient->broker, nullptr);
    ASSERT_NE(playerClient->broker, nullptr);
    ASSERT_TRUE(hostClient->acceptingRequests());
    brokers->hostBroker = hostClient->broker.get();
    workspace = PlayerWorkspace::create(true, PlayerWorkspace::suite(true, folder.path()), 0,
                                        []() -> PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> {
                                          co_return core::ZYLDiscoverySnapshot{};
                                        },
                                        [] {});
  }

  void TearDown() override {
    // An answer still on its way would find no main queue and leave its
    // waiting task behind: every one is delivered and taken in first.
    std::vector<std::jthread> answering;
    {
      std::lock_guard guard(performing->lock);
      answering = std::move(performing->threads);
    }
    answering.clear();
    queue.runPending();
    // The player's identity opens on the global queue: a test that ends
    // first would leave it reading the keychain folder and the process's
    // statics as they go away.
    if (sessions && sessions->player) {
      EXPECT_TRUE(runUntil([&] { return sessions->playerIdentitySettled(); }));
    }
    if (sessions) sessions->close();
    sessions.reset();
    for (const auto& made : {hostClient, playerClient})
      if (made) made->close();
    queue.runPending();
    for (const auto& session : opened) session->close();
    opened.clear();
  }

  InternetSessionsEngine engine() {
    InternetSessionsEngine made;
    made.brokerCall = [brokers = brokers](smart::ZYLSmartBroker& broker, const Json& command) {
      return brokers->call(broker, command);
    };
    made.attempt = [this](smart::ZYLSmartBroker&, const std::string& access) {
      if (attemptFails) throw smart::ZYLSmartError("attempt_not_found", false, 0);
      const Json snapshot = attemptSnapshot(access);
      auto& scripted = *attempts.emplace_back(std::make_unique<smart::test::ScriptedAttempt>(snapshot));
      scripted.reply("snapshot", Json{{"ok", true}, {"value", snapshot}});
      return scripted.attempt();
    };
    made.makeSession = [this](std::shared_ptr<smart::ZYLSmartAttempt> attempt, smart::ZYLSmartOutputs outputs,
                              smart::ZYLSmartSession::MakeEncoder makeEncoder,
                              smart::ZYLSmartSession::EventHandler event, smart::ZYLSmartSession::StreamHandler stream) {
      if (sessionFails) throw smart::ZYLSmartError("signaling_create", false, 0);
      auto session = smart::ZYLSmartInternetSession::create(std::move(attempt), std::move(outputs),
                                                            std::move(makeEncoder), recorder.eventHandler(),
                                                            recorder.streamHandler());
      callbacks.push_back(SessionCallbacks{std::move(event), std::move(stream)});
      opened.push_back(session);
      return session;
    };
    made.encoder = [] { return smart::ZYLSmartSession::MakeEncoder(); };
    made.producedFrame = [this](const smart::ZYLSmartInternetSession&) { return frameProduced; };
    made.activate = [this](std::shared_ptr<smart::ZYLSmartAccount>, std::shared_ptr<smart::ZYLSmartAccount>,
                           std::string label, smart::ZYLSmartAccount::Completion completion) {
      labels.push_back(label);
      // From another thread, as the engine's worker completes.
      std::thread([completion = std::move(completion), failure = activationFailure] {
        completion(failure, Json());
      }).detach();
    };
    made.link = [this](const smart::ZYLSmartAccount&, const smart::ZYLSmartAccount&) {
      ++links;
      if (linkFails) throw smart::ZYLSmartError("account_unavailable", false, 0);
    };
    made.hostName = [this] { return hostName; };
    made.brokerPerform = [brokers = brokers, performing = performing](smart::ZYLSmartBroker&, Json command,
                                                                      smart::ZYLSmartBroker::Completion completion) {
      brokers->performed.push_back(command);
      // From another thread, as the broker's queue completes.
      std::lock_guard guard(performing->lock);
      performing->threads.emplace_back([completion = std::move(completion), failure = brokers->performFailure] {
        completion(failure, failure ? Json() : Json::object());
      });
    };
    made.checked = [brokers = brokers](const Json& command) {
      brokers->checks.push_back(command);
      return brokers->peerReady;
    };
    made.openPlayerIdentity = [this](platform::UserDefaults) {
      if (identityFailure) std::rethrow_exception(identityFailure);
      const platform::Keychain keychain(folder.path() / "keychain");
      return InternetSessionsEngine::PlayerIdentity{
          std::make_shared<core::ZYLDeviceIdentity>(PlayerPeerConnection::kPlayerNamespace, keychain),
          core::ZYLTrustStore::create(std::string(PlayerPeerConnection::kPlayerNamespace)), "player-native"};
    };
    return made;
  }

  std::shared_ptr<InternetSessions> start() {
    sessions = InternetSessions::create(host, workspace, hostClient, playerClient, engine());
    queue.runPending();  // the first tick
    return sessions;
  }

  // Ends the coordinator of a case once its player identity open ended:
  // none may outlive the test's folder.
  void stop() {
    if (sessions && sessions->player) {
      EXPECT_TRUE(runUntil([&] { return sessions->playerIdentitySettled(); }));
    }
    if (sessions) sessions->close();
    sessions.reset();
  }

  // One more pump pass: the 20 ms sleep in virtual time.
  void tick(int times = 1) {
    for (int round = 0; round < times; ++round) {
      clock.advance(InternetSessions::kPumpInterval);
      queue.runPending();
    }
  }

  std::shared_ptr<InternetClient> client(InternetRole role) {
    return InternetClient::create(
        role, platform::UserDefaults("coordinator-test", folder.path() / "config"),
        [this] { return InternetIdentity(identityOf(key.get()), "native-device"); }, true, script->engine());
  }

  // Runs the main queue in real time until `done` (10 s at most): account
  // builds run on the global queue.
  bool runUntil(const std::function<bool()>& done) { return test::runQueueUntil(queue, done); }

  void refreshed(InternetClient& refreshing) {
    ASSERT_TRUE(test::refreshAnswered(refreshing, *script, queue));
  }

  std::string text(const char* key) const { return InternetSessions::text(key); }

  // The host client takes in what the stand-in lists to the host now.
  void observed() {
    const auto observation = backend.handle("GET", "/v1/observe", hostToken(), Json());
    Json snapshot = hostSnapshot();
    snapshot["intents"] = observation.body["data"]["stream_intents"];
    script->change([&](ScriptedEngine& s) { s.snapshot = snapshot; });
    refreshed(*hostClient);
  }
  std::string hostToken() {
    if (token_.empty()) token_ = backend.issue_token(kHostID);
    return token_;
  }
  // The backend requests on the stream-intent routes, as "METHOD path".
  std::vector<std::string> intentCalls() const {
    std::vector<std::string> calls;
    for (const auto& request : backend.requests())
      if (request.path.starts_with("/v1/stream-intents")) calls.push_back(request.method + " " + request.path);
    return calls;
  }

  platform::ScopedTestClock clock;
  zyl::test::backend::BackendStandIn backend{"https://backend.test"};
  std::string token_;
  platform::TestMainQueue queue;
  zyl::test::TempFolder folder;
  platform::UniqueEvpPkey key{EVP_EC_gen("P-256")};
  std::shared_ptr<ScriptedEngine> script = std::make_shared<ScriptedEngine>(folder.path());
  smart::test::InternetHarness harness;
  smart::test::Recorder recorder;
  std::shared_ptr<ScriptedBrokers> brokers = std::make_shared<ScriptedBrokers>();
  // The threads that complete broker performs, joined before the test ends.
  struct Performing {
    std::mutex lock;
    std::vector<std::jthread> threads;
  };
  std::shared_ptr<Performing> performing = std::make_shared<Performing>();
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<InternetClient> hostClient;
  std::shared_ptr<InternetClient> playerClient;
  std::shared_ptr<PlayerWorkspace> workspace;
  std::shared_ptr<InternetSessions> sessions;

  std::vector<std::unique_ptr<smart::test::ScriptedAttempt>> attempts;
  std::vector<SessionCallbacks> callbacks;
  std::vector<std::shared_ptr<smart::ZYLSmartInternetSession>> opened;
  bool attemptFails = false;
  bool sessionFails = false;
  bool frameProduced = false;
  std::vector<std::string> labels;
  std::exception_ptr activationFailure;
  int links = 0;
  bool linkFails = false;
  std::string hostName = "Studio";
  std::exception_ptr identityFailure;
  // What an attempt of an access reports.
  std::function<Json(const std::string& access)> attemptSnapshot = hostAttemptSnapshot;
};

}  // namespace zyl::player::test
