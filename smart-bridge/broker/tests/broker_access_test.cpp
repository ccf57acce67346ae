#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "smart-bridge/broker/native_broker.hpp"
#include "smart-bridge/broker/tests/attempt_fixture.hpp"
#include "smart-bridge/broker/tests/broker_flow.hpp"

namespace zyl::internet::pilot {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::BrokerFlow;
using test::word;
namespace backend = zyl::test::backend;

using Strings = std::vector<std::string>;

const std::string kPairing = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";
const std::string kLaterPairing = "6e7f8091-ab1c-4d2e-8f3a-5b6c7d8e9fa0";

// A player's broker, published, with one pairing to its host on the stand-in.
class PlayerAccess {
 public:
  PlayerAccess() {
    flow.stand_in().set_pairings(Json::array({pairing(kPairing, 7)}));
    flow.publish();
  }

  Json pairing(const std::string& id, int generation, int input_devices = 3) const {
    return Json{{"id", id},
                {"target_id", flow.peer_id},
                {"requester_id", flow.device.device_id},
                {"generation", generation},
                {"input_devices", input_devices},
                {"internet_enabled", true},
                {"revoked_at", nullptr}};
  }
  Device host() {
    for (const Device& device : flow.client->snapshot().devices)
      if (device.id == flow.peer_id) return device;
    throw std::logic_error("host not listed");
  }
  // A stream intent the host issued towards this player over kPairing.
  Json intent(const char* state, int input_devices) const {
    return Json{{"id", "11111111-1111-4111-8111-111111111111"},
                {"pairing_id", kPairing},
                {"generation", 7},
                {"host_id", flow.peer_id},
                {"player_id", flow.device.device_id},
                {"host_native_id", "peer-native.1"},
                {"player_native_id", flow.device.app.native_id},
                {"host_fingerprint", std::string(64, 'c')},
                {"player_fingerprint", flow.device.app.key.fingerprint()},
                {"source",
                 {{"id", "default"}, {"generation", std::string(32, 'c')}, {"name", "Main"}, {"x", 0}, {"y", 0},
                  {"width", 1920}, {"height", 1080}, {"dpi", 96}, {"rotation", 0}}},
                {"input_devices", input_devices},
                {"state", state},
                {"access_id", nullptr},
                {"expires_at", backend::BackendStandIn::time_text(platform::wallNow() + 60s)}};
  }
  std::shared_ptr<MacBrokerRuntime> connect(const Device& peer, std::uint16_t mask, const char* engine = "libwebrtc",
                                            std::optional<StreamIntent> intent = std::nullopt,
                                            Json expected = nullptr) {
    auto attempt = flow.broker->connect(peer, mask, engine, std::move(intent), std::move(expected));
    if (attempt.wait_for(20s) != std::future_status::ready) throw std::logic_error("connect hangs");
    return attempt.get();
  }
  std::vector<backend::Request> posts() {
    std::vector<backend::Request> made;
    for (auto& request : flow.device.app.backend.requests())
      if (request.method == "POST" && request.path == "/v1/access-requests") made.push_back(request);
    return made;
  }

  BrokerFlow flow{Role::player};
};

TEST(BrokerConnect, CreatesTheAccessRequestAndStartsItsAttempt) {
  PlayerAccess access;
  const auto attempt = access.connect(access.host(), 4);
  const std::string id = attempt->snapshot().access_request_id;
  ASSERT_EQ(access.posts().size(), 1u);
  EXPECT_EQ(access.posts()[0].body, (Json{{"pairing_id", kPairing},
                                          {"scopes", {"audio", "input", "screen"}},
                                          {"transport_engine", "libwebrtc"}}));
  EXPECT_EQ(access.flow.broker->find(id), attempt);
  EXPECT_EQ(access.flow.token_requests(id), 1u);
  EXPECT_EQ(attempt->snapshot().pairing_id, kPairing);
  EXPECT_EQ(access.flow.drain(), Strings{BrokerFlow::tag(id, "started")});
}

TEST(BrokerConnect, FailureTable) {
  struct Case {
    const char* name;
    std::function<void(PlayerAccess&, Device&)> arrange;
    std::uint16_t mask;
    const char* engine;
    std::function<Json(PlayerAccess&)> intent;  // none when empty
    const char* word;                           // the failure as the command would answer it
    std::size_t posts;
  };
  const Case cases[] = {
      // The account is parked first, or its own next run would renew the contact.
      {"contact 45 s old",
       [](PlayerAccess& a, Device&) {
         a.flow.hold_account();
         a.flow.clock.advance(45s);
       },
       4, "libwebrtc", {}, "", 0},
      {"engine not libwebrtc", {}, 4, "webrtc", {}, "invalid_contract", 0},
      {"engine not offered by the host", [](PlayerAccess&, Device& peer) { peer.transport_engines = {"other"}; }, 4,
       "libwebrtc", {}, "error", 0},
      {"mask 2", {}, 2, "libwebrtc", {}, "", 0},
      {"peer not a host", [](PlayerAccess&, Device& peer) { peer.native_role = "player"; }, 4, "libwebrtc", {}, "", 0},
      {"no pairing", [](PlayerAccess& a, Device&) { a.flow.stand_in().set_pairings(Json::array()); }, 4,
       "libwebrtc", {}, "", 0},
      {"revoked pairing",
       [](PlayerAccess& a, Device&) {
         Json revoked = a.pairing(kPairing, 7);
         revoked["revoked_at"] = "2026-01-01T00:00:00Z";
         a.flow.stand_in().set_pairings(Json::array({revoked}));
       },
       4, "libwebrtc", {}, "", 0},
      {"pairing input devices 9",
       [](PlayerAccess& a, Device&) { a.flow.stand_in().set_pairings(Json::array({a.pairing(kPairing, 7, 9)})); }, 4,
       "libwebrtc", {}, "", 0},
      {"intent still pending", {}, 4, "libwebrtc", [](PlayerAccess& a) { return a.intent("pending", 3); }, "", 0},
      {"input asked, intent without input devices", {}, 4, "libwebrtc",
       [](PlayerAccess& a) { return a.intent("accepted", 0); }, "", 0},
      {"request answered approved", [](PlayerAccess& a, Device&) { a.flow.stand_in().set_created_state("approved"); },
       4, "libwebrtc", {}, "", 1},
      {"access request refused",
       [](PlayerAccess& a, Device&) { a.flow.stand_in().fail_next({"POST", "/v1/access-requests", 409, "BUSY"}); }, 4,
       "libwebrtc", {}, "error", 1},
      {"grant refused",
       [](PlayerAccess& a, Device&) { a.flow.stand_in().bend_grant([](auto& d) { d.room_id = "short"; }); }, 4,
       "libwebrtc", {}, "", 1},
  };
  for (const Case& c : cases) {
    PlayerAccess access;
    Device host = access.host();
    if (c.arrange) c.arrange(access, host);
    std::optional<StreamIntent> intent;
    if (c.intent) intent = StreamIntent::parse(c.intent(access));
    EXPECT_EQ(word([&] { access.connect(host, c.mask, c.engine, intent); }), c.word) << c.name;
    const auto posts = access.posts();
    ASSERT_EQ(posts.size(), c.posts) << c.name;
    EXPECT_TRUE(access.flow.drain().empty()) << c.name;
    if (posts.empty()) continue;
    // The request the backend made is ended, not left pending.
    for (const auto& request : access.flow.stand_in().requests()) {
      if (request.path.starts_with("/v1/access-requests/") && request.path.ends_with("/end")) {
        const std::string id = request.path.substr(20, 36);
        EXPECT_EQ(access.flow.stand_in().access_request(id)->state, "ended") << c.name;
      }
    }
    const bool created = std::string(c.word) != "error";
    std::size_t ends = 0;
    for (const auto& request : access.flow.stand_in().requests()) ends += request.path.ends_with("/end") ? 1 : 0;
    EXPECT_EQ(ends, created ? 1u : 0u) << c.name;
  }
}

TEST(BrokerConnect, TakesTheLastQualifyingPairingOrThePinnedOne) {
  struct Case {
    const char* name;
    Json expected;
    const char* pairing;  // empty: the connect fails
  } const cases[] = {
      {"unpinned", nullptr, kLaterPairing.c_str()},
      {"pinned to the first", {{"id", kPairing}, {"generation", 7}}, kPairing.c_str()},
      {"pinned to a generation not listed", {{"id", kPairing}, {"generation", 6}}, ""},
  };
  for (const Case& c : cases) {
    PlayerAccess access;
    access.flow.stand_in().set_pairings(Json::array({access.pairing(kPairing, 7), access.pairing(kLaterPairing, 8)}));
    std::shared_ptr<MacBrokerRuntime> attempt;
    const std::string outcome = word([&] { attempt = access.connect(access.host(), 0, "libwebrtc", {}, c.expected); });
    if (*c.pairing == '\0') {
      EXPECT_EQ(outcome, "") << c.name;
      EXPECT_TRUE(access.posts().empty()) << c.name;
      continue;
    }
    ASSERT_EQ(outcome, "ok") << c.name;
    ASSERT_EQ(access.posts().size(), 1u) << c.name;
    EXPECT_EQ(access.posts()[0].body.at("pairing_id"), c.pairing) << c.name;
    EXPECT_EQ(access.posts()[0].body.at("scopes"), Json::array({"audio", "screen"})) << c.name;
    EXPECT_EQ(attempt->snapshot().pairing_id, c.pairing) << c.name;
  }
}

TEST(BrokerConnect, RealisesAnAcceptedIntent) {
  PlayerAccess access;
  const StreamIntent intent = StreamIntent::parse(access.intent("accepted", 3));
  ASSERT_EQ(word([&] { access.connect(access.host(), 4, "libwebrtc", intent); }), "ok");
  ASSERT_EQ(access.posts().size(), 1u);
  EXPECT_EQ(access.posts()[0].body.at("stream_intent_id"), intent.id);
}

TEST(BrokerQueue, NinthTaskIsRefusedWhileABackendCallHoldsTheWorker) {
  PlayerAccess access;
  std::promise<void> release;
  access.flow.stand_in().fail_next(
      {"POST", "/v1/access-requests", 0, "", 0, 0ns, std::nullopt, release.get_future().share()});
  auto attempt = access.flow.broker->connect(access.host(), 4, "libwebrtc", std::nullopt, nullptr);
  ASSERT_TRUE(BrokerFlow::eventually([&] { return access.posts().size() == 1; }));

  std::atomic<int> ran{0};
  for (std::size_t i = 0; i < MacBroker::kTaskLimit; ++i) access.flow.broker->enqueue([&](std::stop_token) { ++ran; });
  EXPECT_EQ(word([&] { access.flow.broker->enqueue([&](std::stop_token) { ran += 100; }); }), "");
  // "end" closes its attempt before its task is refused.
  const auto other = test::AttemptDocuments(platform::wallNow()).runtime(Role::player);
  EXPECT_EQ(word([&] { access.flow.broker->end(other); }), "");
  EXPECT_TRUE(other->closed);

  release.set_value();
  ASSERT_EQ(attempt.wait_for(20s), std::future_status::ready);
  EXPECT_NE(attempt.get(), nullptr);
  ASSERT_TRUE(BrokerFlow::eventually([&] { return ran == 8; }));
  access.flow.barrier();
  EXPECT_EQ(ran, 8);
}

// A host's broker with one started attempt of a request it was asked.
class HostAccess {
 public:
  HostAccess() {
    flow.publish();
    id = flow.put(60s);
    flow.poll();
    attempt = flow.broker->find(id);
    if (!attempt) throw std::logic_error("no attempt");
    flow.drain();
  }
  // The attempt's peer connection is ready with the binding's identity.
  void ready() {
    const Json rtc = flow.documents(id).binding().at("rtc");
    attempt->call({{"op", "ready"},
                   {"event",
                    {{"local_dtls_sha256", rtc.at("host_dtls_sha256")},
                     {"remote_dtls_sha256", rtc.at("player_dtls_sha256")}}}});
  }
  std::size_t count(const char* action) { return flow.stand_in().count(MacBroker::path(id, action)); }

  BrokerFlow flow{Role::host};
  std::string id;
  std::shared_ptr<MacBrokerRuntime> attempt;
};

TEST(BrokerCommit, ActivatesWithTheBackendsBinding) {
  HostAccess access;
  access.ready();
  access.attempt->approved = true;  // as the attest command leaves it
  Json observed;
  access.flow.broker->commit(access.attempt, access.flow.documents(access.id).binding(),
                             [&](const Json& reply) { observed = reply; });
  access.flow.barrier();
  EXPECT_TRUE(access.attempt->active);
  EXPECT_EQ(observed.at("phase"), "active");
  EXPECT_EQ(observed.at("binding_digest"), access.flow.documents(access.id).descriptor().at("binding_digest"));
  EXPECT_EQ(access.flow.drain(),
            (Strings{BrokerFlow::tag(access.id, "binding_offer"), BrokerFlow::tag(access.id, "active")}));
  EXPECT_EQ(access.count("end"), 0u);
}

TEST(BrokerCommit, AnyFailureClosesTheAttemptAndEndsItsRequest) {
  struct Case {
    const char* name;
    std::function<void(HostAccess&, Json& binding)> arrange;
    std::size_t grants;
  } const cases[] = {
      {"not ready", [](HostAccess&, Json&) {}, 0},
      {"replaced by another attempt",
       [](HostAccess& a, Json&) {
         a.ready();
         a.attempt = test::AttemptDocuments(platform::wallNow()).runtime(Role::host);
         a.attempt->call(test::AttemptDocuments(platform::wallNow()).readyCommand(Role::host));
       },
       0},
      {"grant refused",
       [](HostAccess& a, Json&) {
         a.ready();
         a.flow.stand_in().fail_next({"POST", a.flow.broker->path(a.id, "grant"), 409, "ACCESS_REQUEST_NOT_PENDING"});
       },
       1},
      {"binding for another session",
       [](HostAccess& a, Json& binding) {
         a.ready();
         binding["native_session_id"] = "short";
       },
       1},
      {"not attested",
       [](HostAccess& a, Json&) {
         a.ready();
         a.attempt->approved = false;
       },
       1},
  };
  for (const Case& c : cases) {
    HostAccess access;
    access.attempt->approved = true;
    Json binding = access.flow.documents(access.id).binding();
    c.arrange(access, binding);
    access.flow.broker->commit(access.attempt, binding);
    access.flow.barrier();
    EXPECT_FALSE(access.attempt->active) << c.name;
    EXPECT_EQ(access.count("grant"), c.grants) << c.name;
    Json closed;
    for (const Json& event : access.attempt->take_events())
      if (event.at("event") == "closed") closed = event;
    for (const auto& entry : access.flow.broker->events())
      if (entry.attempt == access.attempt && entry.event.at("event") == "closed") closed = entry.event;
    EXPECT_EQ(closed.value("reason", ""), "NATIVE_COMMIT_FAILED") << c.name;
    const std::string ended = access.flow.broker->path(access.attempt->snapshot().access_request_id, "end");
    EXPECT_GE(access.flow.stand_in().count(ended), 1u) << c.name;
  }
}

TEST(BrokerDecline, ClosesByTheBackendsAnswerButNeverAnEstablishedAttempt) {
  struct Case {
    const char* name;
    std::function<void(HostAccess&)> arrange;
    std::size_t declines;
    const char* reason;  // empty: still open
  } const cases[] = {
      {"denied", {}, 1, "HOST_DECLINED"},
      {"backend fails",
       [](HostAccess& a) { a.flow.stand_in().fail_next({"POST", a.flow.broker->path(a.id, "decline"), 503, "DOWN"}); },
       1, "BACKEND_UNAVAILABLE"},
      {"answer not denied",
       [](HostAccess& a) {
         a.flow.stand_in().fail_next(
             {"POST", a.flow.broker->path(a.id, "decline"), 0, "", 0, 0ns, Json{{"state", "pending"}}});
       },
       1, "BACKEND_UNAVAILABLE"},
      {"established", [](HostAccess& a) { a.attempt->continuous = true; }, 0, ""},
  };
  for (const Case& c : cases) {
    HostAccess access;
    if (c.arrange) c.arrange(access);
    access.flow.broker->decline(access.attempt);
    access.flow.barrier();
    EXPECT_EQ(access.count("decline"), c.declines) << c.name;
    Strings expected;
    if (*c.reason != '\0') expected.push_back(BrokerFlow::tag(access.id, "closed:") + c.reason);
    EXPECT_EQ(access.flow.drain(), expected) << c.name;
  }
}

TEST(BrokerCheckPair, AllowedOnlyForTheRoutesUnchangedPairing) {
  const backend::GrantDocuments route(platform::wallNow());
  struct Case {
    const char* name;
    std::function<void(Json&)> bend;
    bool ready;
    bool allowed;
  } const cases[] = {
      {"same pairing", {}, true, true},
      {"newer generation", [](Json& p) { p["generation"] = 8; }, true, false},
      {"revoked", [](Json& p) { p["revoked_at"] = "2026-01-01T00:00:00Z"; }, true, false},
      {"other input devices", [](Json& p) { p["input_devices"] = 7; }, true, false},
      {"internet off", [](Json& p) { p["internet_enabled"] = false; }, true, false},
      {"attempt not ready", {}, false, false},
  };
  for (const Case& c : cases) {
    HostAccess access;
    Json pairing{{"id", route.pairing_id},
                 {"target_id", access.flow.device.device_id},
                 {"requester_id", access.flow.peer_id},
                 {"generation", route.generation},
                 {"input_devices", route.input_devices},
                 {"internet_enabled", true},
                 {"revoked_at", nullptr}};
    if (c.bend) c.bend(pairing);
    access.flow.stand_in().set_pairings(Json::array({pairing}));
    if (c.ready) access.ready();
    access.flow.broker->check_pair(access.attempt, "req-1");
    access.flow.barrier();
    const auto events = access.flow.broker->events();
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].attempt, access.attempt);
    EXPECT_EQ(events[0].event, (Json{{"event", "pair_checked"}, {"request_id", "req-1"}, {"allowed", c.allowed}}))
        << c.name;
    EXPECT_TRUE(events[0].peer.id.empty()) << c.name;
  }
}

TEST(BrokerCheckPair, PlayerIsNeverAllowed) {
  PlayerAccess access;
  const auto attempt = access.connect(access.host(), 4);
  access.flow.drain();
  access.flow.broker->check_pair(attempt, "req-2");
  access.flow.barrier();
  const auto events = access.flow.broker->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event.at("allowed"), false);
  EXPECT_TRUE(events[0].peer.id.empty());
}

TEST(BrokerEnd, ClosesAtOnceAndEndsTheRequestOnTheWorker) {
  HostAccess access;
  access.flow.broker->end(nullptr);
  access.flow.broker->end(access.attempt);
  EXPECT_TRUE(access.attempt->closed);
  access.flow.barrier();
  EXPECT_GE(access.count("end"), 1u);
  EXPECT_EQ(access.flow.stand_in().access_request(access.id)->state, "ended");
  EXPECT_EQ(access.flow.drain(), Strings{BrokerFlow::tag(access.id, "closed:LOCAL_CANCELLED")});
}

}  // namespace
}  // namespace zyl::internet::pilot
