#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/interface/tests/installation_shim.h"
#include "smart-bridge/interface/zyl_mac_handles.h"
#include "smart-bridge/protocol/zyl_mac.h"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
namespace backend = zyl::test::backend;

constexpr const char* kEmptyCode = R"({"authentication":false,"code":"","ok":false,"status":0})";
constexpr const char* kInvalidContract = R"({"code":"invalid_contract","ok":false})";
const std::string kPairing = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";
const std::string kSession = backend::GrantDocuments::kDesktopSession;
const std::string kSource = backend::GrantDocuments::kDesktopSource;
const std::string kHostDtls(64, 'd');
const std::string kPlayerDtls(64, 'e');

std::string text(char* reply) {
  const std::unique_ptr<char, decltype(&zyl_mac_string_free)> owned(reply, &zyl_mac_string_free);
  return owned ? std::string(owned.get()) : "<null>";
}

template <typename Predicate>
bool eventually(Predicate done) {
  for (int i = 0; i < 1500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// One role's application side. The hook sees each backend request on the
// account's worker before it is answered.
struct Side {
  test_installation* installation = nullptr;
  std::int32_t role = 0;
  std::mutex mutex;
  std::function<void(const Json&)> hook;

  void set_hook(std::function<void(const Json&)> next) {
    const std::lock_guard guard(mutex);
    hook = std::move(next);
  }
};

char* copied(const char* reply) { return reply ? ::strdup(reply) : nullptr; }

char* identity_reply(void* context, const char*) {
  auto& side = *static_cast<Side*>(context);
  return copied(test_installation_identity(side.installation, side.role));
}

char* http_reply(void* context, const char* request) {
  auto& side = *static_cast<Side*>(context);
  std::function<void(const Json&)> hook;
  {
    const std::lock_guard guard(side.mutex);
    hook = side.hook;
  }
  if (hook) hook(zyl::platform::parseJson(request));
  return copied(test_installation_http(side.installation, request));
}

char* sign_reply(void* context, const char* request) {
  auto& side = *static_cast<Side*>(context);
  return copied(test_installation_sign(side.installation, side.role, request));
}

// A host and a player account of one installation, each with a broker.
class Brokers {
 public:
  explicit Brokers(bool activated = true, std::uint32_t player_mask = 0x10A) {
    host_side.installation = player_side.installation = installation;
    player_side.role = 1;
    host_account = create("host", host_side);
    player_account = create("player", player_side);
    if (activated) activate();
    host = zyl_mac_broker_create(host_account, 0x10A);
    player = zyl_mac_broker_create(player_account, player_mask);
  }
  ~Brokers() {
    stand_in().hold_observation(false);
    zyl_mac_broker_destroy(host);
    zyl_mac_broker_destroy(player);
    zyl_mac_account_destroy(host_account);
    zyl_mac_account_destroy(player_account);
    test_installation_destroy(installation);
  }
  Brokers(const Brokers&) = delete;
  Brokers& operator=(const Brokers&) = delete;

  backend::BackendStandIn& stand_in() { return backend_of(installation); }

  static Json value_of(const std::string& reply) {
    const Json parsed = zyl::platform::parseJson(reply);
    EXPECT_EQ(parsed.at("ok"), true) << reply;
    return parsed.value("value", Json());
  }
  static std::string call(zyl_mac_broker* broker, const Json& request) {
    return text(zyl_mac_broker_call(broker, zyl::platform::writeJsonSorted(request).c_str()));
  }
  static Json value(zyl_mac_broker* broker, const Json& request) { return value_of(call(broker, request)); }
  static Json value(zyl_mac_attempt* attempt, const Json& request) {
    return value_of(text(zyl_mac_attempt_call(attempt, zyl::platform::writeJsonSorted(request).c_str())));
  }
  static Json account_value(zyl_mac_account* account, const char* request) {
    return value_of(text(zyl_mac_account_call(account, request)));
  }

  // Both brokers have published their capabilities, the pairing is set and
  // the player's account lists the host as a native peer.
  void ready_to_connect() {
    host_id = account_value(host_account, R"({"op":"snapshot"})").at("device_id");
    player_id = account_value(player_account, R"({"op":"snapshot"})").at("device_id");
    stand_in().set_pairings(Json::array({{{"id", kPairing},
                                          {"target_id", host_id},
                                          {"requester_id", player_id},
                                          {"generation", 7},
                                          {"input_devices", 3},
                                          {"internet_enabled", true},
                                          {"revoked_at", nullptr}}}));
    ASSERT_TRUE(eventually([&] {
      return value(host, {{"op", "supported"}}) == true && value(player, {{"op", "supported"}}) == true;
    }));
    ASSERT_TRUE(eventually([&] {
      const Json snapshot = account_value(player_account, R"({"op":"refresh"})");
      for (const Json& device : snapshot.at("devices"))
        if (device.at("id") == host_id && device.contains("native_capabilities") &&
            device.at("native_capabilities").value("native_role", "") == "host")
          host_json = device;
      return snapshot.at("healthy") == true && !snapshot.at("pairings").empty() && !host_json.is_null();
    }));
  }

  // The events of `broker` drained so far, collected until `done` holds.
  bool drain_until(zyl_mac_broker* broker, std::vector<Json>& seen, const std::function<bool()>& done) {
    return eventually([&] {
      for (const Json& entry : value(broker, {{"op", "events"}})) seen.push_back(entry);
      return done();
    });
  }

  test_installation* installation = test_installation_create();
  Side host_side;
  Side player_side;
  zyl_mac_account* host_account = nullptr;
  zyl_mac_account* player_account = nullptr;
  zyl_mac_broker* host = nullptr;
  zyl_mac_broker* player = nullptr;
  std::string host_id;
  std::string player_id;
  Json host_json;

 private:
  zyl_mac_account* create(const char* role, Side& side) {
    return zyl_mac_account_create(role, test_installation_state_path(installation, side.role), &side, &identity_reply,
                                  &http_reply, &sign_reply);
  }
  void activate() {
    ASSERT_EQ(zyl::platform::parseJson(text(zyl_mac_activate(host_account, player_account, "Desk"))).at("ok"), true);
    ASSERT_TRUE(eventually([&] {
      return account_value(host_account, R"({"op":"refresh"})").at("enabled") == true &&
             account_value(player_account, R"({"op":"refresh"})").at("healthy") == true;
    }));
  }
};

// Names of the events of one access, each at its first appearance.
std::vector<std::string> first_seen(const std::vector<Json>& events, const std::string& access) {
  std::vector<std::string> names;
  for (const Json& entry : events) {
    if (entry.at("access") != access) continue;
    const std::string name = entry.at("event").at("event");
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

const Json* find_event(const std::vector<Json>& events, const std::string& access, const char* name) {
  for (const Json& entry : events)
    if (entry.at("access") == access && entry.at("event").at("event") == name) return &entry;
  return nullptr;
}

Json ready_event(bool host) {
  return {{"local_dtls_sha256", host ? kHostDtls : kPlayerDtls},
          {"remote_dtls_sha256", host ? kPlayerDtls : kHostDtls}};
}

Json display_source() {
  return {{"id", "default"}, {"generation", kSource}, {"name", "Main"}, {"x", 0},   {"y", 0},
          {"width", 1920},   {"height", 1080},        {"dpi", 96},      {"rotation", 0}};
}

// A stream intent the host issues towards the player over the pairing.
Json issued_intent(const Brokers& brokers, const Json& host_fingerprint, const Json& player_fingerprint) {
  return {{"id", "11111111-1111-4111-8111-111111111111"},
          {"pairing_id", kPairing},
          {"generation", 7},
          {"host_id", brokers.host_id},
          {"player_id", brokers.player_id},
          {"host_native_id", "native-host"},
          {"player_native_id", "native-player"},
          {"host_fingerprint", host_fingerprint},
          {"player_fingerprint", player_fingerprint},
          {"source", display_source()},
          {"input_devices", 3},
          {"state", "pending"},
          {"access_id", nullptr},
          {"expires_at", backend::GrantDocuments::time_text(zyl::platform::wallNow() + 60s)}};
}

TEST(BrokerExports, PlayerAndHostReachActiveOverTheStandIn) {
  Brokers brokers(true, 0xFFFFFFFF);
  brokers.ready_to_connect();

  const Json access = Brokers::value(brokers.player, {{"op", "connect"}, {"peer", brokers.host_json}, {"extras", 4}});
  ASSERT_TRUE(access.is_string());
  const std::string id = access;

  std::vector<Json> host_events;
  ASSERT_TRUE(brokers.drain_until(brokers.host, host_events,
                                  [&] { return find_event(host_events, id, "started") != nullptr; }));
  EXPECT_EQ(find_event(host_events, id, "started")->at("peer").at("id"), brokers.player_id);
  const std::unique_ptr<zyl_mac_attempt, decltype(&zyl_mac_attempt_destroy)> host_attempt(
      zyl_mac_broker_attempt(brokers.host, id.c_str()), &zyl_mac_attempt_destroy);
  ASSERT_NE(host_attempt, nullptr);

  // The host's application approves and composes the binding.
  const Json host_rtc = Brokers::value(host_attempt.get(), {{"op", "ready"}, {"event", ready_event(true)}});
  const Json media = backend::GrantDocuments(zyl::platform::wallNow()).binding().at("media");
  Json binding =
      Brokers::value(host_attempt.get(),
                     {{"op", "attest"}, {"grant", backend::GrantDocuments::desktop_grant(host_rtc)}, {"media", media}, {"descriptor", nullptr}});
  const Json host_snapshot = Brokers::account_value(brokers.host_account, R"({"op":"snapshot"})");
  const Json player_snapshot = Brokers::account_value(brokers.player_account, R"({"op":"snapshot"})");
  binding.update(Json{{"access_request_id", id},
                      {"host_device_id", brokers.host_id},
                      {"player_device_id", brokers.player_id},
                      {"host_native_id", "native-host"},
                      {"player_native_id", "native-player"},
                      {"host_fingerprint", host_snapshot.at("fingerprint")},
                      {"player_fingerprint", player_snapshot.at("fingerprint")},
                      {"pairing_generation", 7},
                      {"expires_at", backend::GrantDocuments::time_text(zyl::platform::wallNow() + 90s)},
                      {"transport_engine", "libwebrtc"},
                      {"session_lifetime", "host_consent"}});
  EXPECT_EQ(Brokers::value(brokers.host, {{"op", "commit"}, {"access", id}, {"binding", binding}}), Json::object());

  // The player learns the binding from its observation and activates too.
  std::vector<Json> player_events;
  ASSERT_TRUE(brokers.drain_until(brokers.player, player_events,
                                  [&] { return find_event(player_events, id, "binding_offer") != nullptr; }));
  const Json descriptor = find_event(player_events, id, "binding_offer")->at("event").at("descriptor");
  EXPECT_EQ(descriptor.at("binding"), binding);
  const std::unique_ptr<zyl_mac_attempt, decltype(&zyl_mac_attempt_destroy)> player_attempt(
      zyl_mac_broker_attempt(brokers.player, id.c_str()), &zyl_mac_attempt_destroy);
  ASSERT_NE(player_attempt, nullptr);
  const Json player_rtc = Brokers::value(player_attempt.get(), {{"op", "ready"}, {"event", ready_event(false)}});
  EXPECT_EQ(player_rtc, host_rtc);
  Brokers::value(
      player_attempt.get(),
      {{"op", "attest"}, {"grant", backend::GrantDocuments::desktop_grant(player_rtc)}, {"media", media}, {"descriptor", descriptor}});
  Brokers::value(player_attempt.get(), {{"op", "activate"}, {"descriptor", descriptor}});

  ASSERT_TRUE(
      brokers.drain_until(brokers.host, host_events, [&] { return find_event(host_events, id, "active") != nullptr; }));
  ASSERT_TRUE(brokers.drain_until(brokers.player, player_events,
                                  [&] { return find_event(player_events, id, "active") != nullptr; }));
  // Each observation offers the binding again, replacing an offer not yet
  // drained, so a late drain may list the offer after "active".
  for (const auto* events : {&host_events, &player_events}) {
    std::vector<std::string> names = first_seen(*events, id);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "started");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"active", "binding_offer", "started"}));
  }
  EXPECT_EQ(find_event(host_events, id, "active")->at("event").at("transcript").at("binding_digest"),
            descriptor.at("binding_digest"));

  for (zyl_mac_attempt* attempt : {host_attempt.get(), player_attempt.get()}) {
    Brokers::value(attempt, {{"op", "established"}});
    EXPECT_EQ(zyl_mac_attempt_permitted(attempt), 1);
    Brokers::value(attempt, {{"op", "fence"}});
    EXPECT_EQ(zyl_mac_attempt_permitted(attempt), 0);
  }

  // What went to the backend, in the player's and the host's words.
  std::vector<std::string> paths;
  for (const auto& request : brokers.stand_in().requests()) {
    if (request.path == "/v1/access-requests") {
      EXPECT_EQ(request.body, (Json{{"pairing_id", kPairing},
                                    {"scopes", {"audio", "input", "screen"}},
                                    {"transport_engine", "libwebrtc"}}));
    }
    if (request.path.ends_with("/grant")) {
      EXPECT_EQ(request.body, binding);
    }
    if (request.path.starts_with("/v1/access-requests")) paths.push_back(request.method + " " + request.path);
  }
  const std::string prefix = "POST /v1/access-requests/" + id;
  EXPECT_EQ(paths, (std::vector<std::string>{"POST /v1/access-requests", prefix + "/signaling-token",
                                             prefix + "/signaling-token", prefix + "/grant"}));

  // A codec mask of every bit keeps the WebRTC codecs, as 0x10A does.
  const Json player_config = Brokers::value(player_attempt.get(), {{"op", "snapshot"}}).at("config");
  const Json host_config = Brokers::value(host_attempt.get(), {{"op", "snapshot"}}).at("config");
  EXPECT_FALSE(player_config.at("video_formats").empty());
  EXPECT_EQ(player_config.at("video_formats"), host_config.at("video_formats"));

  // A handle outlives its broker and answers from the attempt's final state.
  zyl_mac_broker_destroy(std::exchange(brokers.host, nullptr));
  EXPECT_EQ(Brokers::value(host_attempt.get(), {{"op", "snapshot"}}).at("live"), false);
  EXPECT_EQ(zyl_mac_attempt_permitted(host_attempt.get()), 0);
}

TEST(BrokerExports, IntentsOfAPlayerAreValidatedButNeverRemembered) {
  Brokers brokers;
  brokers.ready_to_connect();
  const Json player_snapshot = Brokers::account_value(brokers.player_account, R"({"op":"snapshot"})");
  const Json host = brokers.host_json;
  const Json intent = issued_intent(brokers, host.at("fingerprint"), player_snapshot.at("fingerprint"));
  EXPECT_EQ(Brokers::value(brokers.player, {{"op", "intent_validate"}, {"intent", intent}, {"peer", host}}), intent);
  EXPECT_EQ(Brokers::call(brokers.player, {{"op", "intent_remember"}, {"intent", intent}, {"peer", host}}), kEmptyCode);
  Json other = intent;
  other["generation"] = 8;
  EXPECT_EQ(Brokers::call(brokers.player,
                          {{"op", "intent_validate"}, {"intent", intent}, {"peer", host}, {"expected", other}}),
            kEmptyCode);
}

TEST(BrokerExports, HostAuthorisesOnlyTheIntentItIssuedForThatPlayer) {
  Brokers brokers;
  brokers.ready_to_connect();
  Json player_json;
  Json host_snapshot;
  ASSERT_TRUE(eventually([&] {
    host_snapshot = Brokers::account_value(brokers.host_account, R"({"op":"refresh"})");
    for (const Json& device : host_snapshot.at("devices"))
      if (device.at("id") == brokers.player_id && device.at("native_capabilities").value("native_role", "") == "player")
        player_json = device;
    return !player_json.is_null() && !host_snapshot.at("pairings").empty();
  }));
  const Json source = display_source();
  const Json intent = issued_intent(brokers, host_snapshot.at("fingerprint"), player_json.at("fingerprint"));
  EXPECT_EQ(Brokers::value(brokers.host, {{"op", "intent_remember"}, {"intent", intent}, {"peer", player_json}}),
            intent);

  const std::string id =
      Brokers::value(brokers.player, {{"op", "connect"}, {"peer", brokers.host_json}, {"extras", 4}});
  std::vector<Json> host_events;
  ASSERT_TRUE(brokers.drain_until(brokers.host, host_events,
                                  [&] { return find_event(host_events, id, "started") != nullptr; }));
  Json other_source = source;
  other_source["generation"] = kSession;
  struct Case {
    const char* name;
    Json id;
    Json source;
    Json inputs;
    bool authorised;
  } const cases[] = {
      {"the issued intent", intent.at("id"), source, 3, true},
      {"other input devices", intent.at("id"), source, 2, false},
      {"inputs as text", intent.at("id"), source, "3", false},
      {"other intent id", "22222222-2222-4222-8222-222222222222", source, 3, false},
      {"other display source", intent.at("id"), other_source, 3, false},
  };
  for (const Case& c : cases) {
    const std::string reply = Brokers::call(
        brokers.host,
        {{"op", "intent_authorize"}, {"access", id}, {"id", c.id}, {"source", c.source}, {"inputs", c.inputs}});
    if (c.authorised)
      EXPECT_EQ(reply, zyl::platform::writeJsonSorted(Json{{"ok", true}, {"value", intent}})) << c.name;
    else
      EXPECT_EQ(reply, kEmptyCode) << c.name;
  }
  // Forgotten, it authorises nothing.
  Brokers::value(brokers.host, {{"op", "intent_erase"}, {"id", intent.at("id")}});
  EXPECT_EQ(
      Brokers::call(
          brokers.host,
          {{"op", "intent_authorize"}, {"access", id}, {"id", intent.at("id")}, {"source", source}, {"inputs", 3}}),
      kEmptyCode);
}

TEST(BrokerExports, RefusalsAtTheBoundary) {
  Brokers brokers(false);
  EXPECT_EQ(zyl_mac_broker_create(nullptr, 0x10A), nullptr);
  EXPECT_EQ(zyl_mac_attempt_permitted(nullptr), 0);
  EXPECT_EQ(text(zyl_mac_attempt_call(nullptr, R"({"op":"snapshot"})")), kEmptyCode);
  EXPECT_EQ(text(zyl_mac_broker_call(nullptr, R"({"op":"events"})")), kEmptyCode);
  EXPECT_EQ(text(zyl_mac_broker_call(brokers.player, nullptr)), kEmptyCode);
  EXPECT_EQ(zyl_mac_broker_attempt(nullptr, kPairing.c_str()), nullptr);
  EXPECT_EQ(zyl_mac_broker_attempt(brokers.player, nullptr), nullptr);
  EXPECT_EQ(zyl_mac_broker_attempt(brokers.player, kPairing.c_str()), nullptr);
  zyl_mac_attempt_destroy(nullptr);
  zyl_mac_broker_destroy(nullptr);

  struct Case {
    const char* request;
    const char* reply;
  } const cases[] = {
      {"{}", kInvalidContract},
      {R"({"op":"events"})", R"({"ok":true,"value":[]})"},
      {R"({"op":"supported"})", R"({"ok":true,"value":false})"},
      {R"({"op":"close_all"})", R"({"ok":true,"value":{}})"},
      {R"({"op":"policy_updated","pair":5})", R"({"ok":true,"value":{}})"},
      {R"({"op":"intent_erase","id":"x"})", R"({"ok":true,"value":true})"},
      {R"({"op":"intent_authorize","access":"x","id":1,"source":{},"inputs":0})", kEmptyCode},
      {R"({"op":"connect","peer":{}})", kInvalidContract},
      // Names past the table are compared only once "access" was looked up.
      {R"({"op":"nope"})", kInvalidContract},
      {R"({"op":"nope","access":5})", kInvalidContract},
      {R"({"op":"nope","access":"5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f"})", kEmptyCode},
      {R"({"op":"commit","access":"5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f","binding":{}})", kEmptyCode},
      {R"({"op":"end"})", kInvalidContract},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(zyl_mac_broker_call(brokers.player, c.request)), c.reply) << c.request;
}

TEST(BrokerExports, DestroyWhileConnectWaitsAnswersTheConnect) {
  for (const bool in_callback : {true, false}) {
    Brokers brokers;
    brokers.ready_to_connect();
    std::promise<void> release;
    std::atomic<bool> destroyed{false};
    if (in_callback) {
      // The player's account worker runs the callback that tears the broker down.
      brokers.player_side.set_hook([&](const Json& request) {
        if (request.at("path") == "/v1/access-requests" && !destroyed.exchange(true))
          zyl_mac_broker_destroy(std::exchange(brokers.player, nullptr));
      });
    } else {
      brokers.stand_in().fail_next(
          {"POST", "/v1/access-requests", 0, "", 0, 0ns, std::nullopt, release.get_future().share()});
    }
    auto connect = std::async(std::launch::async, [&, player = brokers.player] {
      return Brokers::call(player, {{"op", "connect"}, {"peer", brokers.host_json}, {"extras", 4}});
    });
    if (!in_callback) {
      ASSERT_TRUE(eventually([&] { return brokers.stand_in().count("/v1/access-requests") == 1; }));
      zyl_mac_broker_destroy(std::exchange(brokers.player, nullptr));
      destroyed = true;
    }
    const bool answered = connect.wait_for(20s) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(answered) << in_callback;
    EXPECT_TRUE(destroyed) << in_callback;
    EXPECT_EQ(zyl::platform::parseJson(connect.get()).at("ok"), false) << in_callback;
    brokers.player_side.set_hook({});
  }
}

}  // namespace
