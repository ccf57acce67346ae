#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/json.hpp"
#include "smart-bridge/interface/tests/installation_shim.h"
#include "smart-bridge/interface/zyl_mac_handles.h"
#include "smart-bridge/protocol/zyl_mac.h"
#include "tests/support/backend/backend_stand_in.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;

constexpr const char* kEmptyCode = R"({"authentication":false,"code":"","ok":false,"status":0})";
constexpr const char* kInvalidContract = R"({"code":"invalid_contract","ok":false})";

// One role's application side; hooks run on the account's worker.
struct RoleContext {
  test_installation* installation = nullptr;
  std::int32_t role = 0;
  std::atomic<bool> refuse_http{false};
  std::function<void()> before_http;
};

char* copied(const char* text) { return text ? ::strdup(text) : nullptr; }

char* identity_reply(void* context, const char*) {
  auto& role = *static_cast<RoleContext*>(context);
  return copied(test_installation_identity(role.installation, role.role));
}

char* http_reply(void* context, const char* request) {
  auto& role = *static_cast<RoleContext*>(context);
  if (role.before_http) role.before_http();
  if (role.refuse_http) return nullptr;
  return copied(test_installation_http(role.installation, request));
}

char* sign_reply(void* context, const char* request) {
  auto& role = *static_cast<RoleContext*>(context);
  return copied(test_installation_sign(role.installation, role.role, request));
}

std::string text(char* reply) {
  const std::unique_ptr<char, decltype(&zyl_mac_string_free)> owned(reply, &zyl_mac_string_free);
  return owned ? std::string(owned.get()) : "<null>";
}

// An unregistered installation with a host and a player account.
class Installation {
 public:
  Installation() {
    host_context.installation = player_context.installation = installation;
    player_context.role = 1;
    host = create("host", host_context);
    player = create("player", player_context);
  }
  ~Installation() {
    zyl_mac_account_destroy(host);
    zyl_mac_account_destroy(player);
    zyl_mac_account_destroy(other_player);
    test_installation_destroy(installation);
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  zyl_mac_account* create(const char* role, RoleContext& context) {
    return zyl_mac_account_create(role, test_installation_state_path(installation, context.role), &context,
                                  &identity_reply, &http_reply, &sign_reply);
  }
  std::string call(zyl_mac_account* account, const std::string& request) {
    return text(zyl_mac_account_call(account, request.c_str()));
  }
  // The "value" of a successful reply; fails the test otherwise.
  Json value(zyl_mac_account* account, const std::string& request) {
    const Json reply = zyl::platform::parseJson(call(account, request));
    EXPECT_EQ(reply.at("ok"), true) << request << " -> " << reply.dump();
    return reply.value("value", Json());
  }
  void activate() { ASSERT_EQ(zyl::platform::parseJson(text(zyl_mac_activate(host, player, "Desk"))).at("ok"), true); }

  test_installation* installation = test_installation_create();
  RoleContext host_context;
  RoleContext player_context;
  zyl_mac_account* host = nullptr;
  zyl_mac_account* player = nullptr;
  zyl_mac_account* other_player = nullptr;
};

template <typename Predicate>
bool eventually(Predicate done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(AccountCreate, NeedsAKnownRoleAndAnAbsolutePath) {
  Installation device;
  const std::string path = test_installation_state_path(device.installation, 0);
  const char* absolute = path.c_str();
  struct Case {
    const char* role;
    const char* path;
    bool created;
  };
  const Case cases[] = {
      {"host", absolute, true},
      {"player", absolute, true},
      {"Host", absolute, false},
      {"", absolute, false},
      {nullptr, absolute, false},
      {"host", "zyl-account/device.json", false},
      {"host", "", false},
      {"host", nullptr, false},
  };
  for (const auto& c : cases) {
    zyl_mac_account* account = zyl_mac_account_create(c.role, c.path, &device.host_context, &identity_reply,
                                                      &http_reply, &sign_reply);
    EXPECT_EQ(account != nullptr, c.created) << (c.role ? c.role : "null") << " " << (c.path ? c.path : "null");
    zyl_mac_account_destroy(account);
  }
  zyl_mac_account_destroy(nullptr);
}

TEST(AccountCall, RequestsAnswerInTheirEnvelope) {
  Installation device;
  const std::string snapshot = R"({"op":"snapshot"})";
  std::string deep = R"({"op":"snapshot","x":)";
  deep += std::string(70, '[') + std::string(70, ']') + "}";
  struct Case {
    std::string request;
    std::string reply;  // the whole reply, or its beginning when it ends in "..."
  };
  const Case cases[] = {
      {snapshot + std::string(2'097'152 - snapshot.size(), ' '), R"({"ok":true,"value":{...)"},
      {snapshot + std::string(2'097'153 - snapshot.size(), ' '), kEmptyCode},
      {"{}", kInvalidContract},
      {"[]", kInvalidContract},
      {R"({"op":5})", kEmptyCode},
      {R"({"op":"Snapshot"})", kEmptyCode},
      {snapshot + " x", kInvalidContract},
      {"/* c */" + snapshot, kInvalidContract},
      {"{\"op\":\"snapshot\",\"label\":\"\xff\"}", kInvalidContract},
      {deep, kInvalidContract},
      {R"({"op":"registration_public","path":5,"body":{}})", kInvalidContract},
      {R"({"op":"registration_sign"})", kInvalidContract},
      {R"({"op":"invoke","method":"GET","path":"/v1/observe","body":{}})", kEmptyCode},
  };
  for (const auto& c : cases) {
    const std::string reply = device.call(device.host, c.request);
    const std::string shown = c.request.size() > 80 ? std::to_string(c.request.size()) + " bytes" : c.request;
    if (c.reply.ends_with("..."))
      EXPECT_TRUE(reply.starts_with(c.reply.substr(0, c.reply.size() - 3))) << shown << " -> " << reply;
    else
      EXPECT_EQ(reply, c.reply) << shown;
  }
  EXPECT_EQ(text(zyl_mac_account_call(device.host, nullptr)), kEmptyCode);
  EXPECT_EQ(text(zyl_mac_account_call(nullptr, snapshot.c_str())), kEmptyCode);
}

TEST(AccountCall, CallbackAndBackendFailuresKeepTheirFields) {
  Installation device;
  const std::string challenge =
      R"({"op":"registration_public","path":"/v1/devices/registration-challenges","body":{}})";
  device.host_context.refuse_http = true;
  EXPECT_EQ(device.call(device.host, challenge), kEmptyCode);
  device.host_context.refuse_http = false;
  backend_of(device.installation).fail_next({"POST", "/v1/devices/registration-challenges", 403, "DEVICE_REVOKED"});
  EXPECT_EQ(device.call(device.host, challenge),
            R"({"authentication":true,"code":"DEVICE_REVOKED","ok":false,"status":403})");
  // A path the account never sends is refused before anything goes out.
  EXPECT_EQ(device.call(device.host, R"({"op":"registration_public","path":"/v1/observe","body":{}})"), kEmptyCode);
}

TEST(AccountSnapshot, ActivatedAccountsReportThirteenMembers) {
  Installation device;
  device.activate();
  ASSERT_TRUE(eventually([&] { return device.value(device.host, R"({"op":"refresh"})").value("status", 0) == 2; }));
  const Json snapshot = device.value(device.host, R"({"op":"snapshot"})");
  const char* keys[] = {"access_requests", "activated", "busy",     "device_id", "devices", "enabled", "fingerprint",
                        "healthy",         "intents",   "native_id", "pairings", "revision", "status"};
  EXPECT_EQ(snapshot.size(), std::size(keys));
  for (const char* key : keys) EXPECT_TRUE(snapshot.contains(key)) << key;
  EXPECT_EQ(snapshot.at("activated"), true);
  EXPECT_EQ(snapshot.at("healthy"), true);
  EXPECT_EQ(snapshot.at("native_id"), "native-host");
  EXPECT_EQ(snapshot.at("device_id").get<std::string>().size(), 36u);
  EXPECT_TRUE(snapshot.at("revision").is_number_unsigned());
  // The host was new, so activation turned its availability on.
  EXPECT_TRUE(eventually([&] { return device.value(device.host, R"({"op":"snapshot"})").at("enabled") == true; }));

  const Json observed =
      device.value(device.player, R"({"op":"invoke","method":"GET","path":"/v1/observe","body":{}})");
  EXPECT_TRUE(observed.at("devices").is_array());

  const Json fresh = device.value(device.player, R"({"op":"registration_identity"})");
  EXPECT_EQ(fresh.at("role"), "player");
  EXPECT_EQ(fresh.at("native_id"), "native-player");
}

TEST(AccountSnapshot, SwitchesBeforeAMistypedOneTakeEffect) {
  Installation device;
  device.activate();
  ASSERT_TRUE(eventually([&] { return device.value(device.host, R"({"op":"refresh"})").at("enabled") == true; }));
  EXPECT_EQ(device.call(device.host, R"({"op":"snapshot","availability":false,"browsing":1})"), kInvalidContract);
  const Json next = device.value(device.host, R"({"op":"snapshot"})");
  EXPECT_TRUE(next.at("busy") == true || next.at("enabled") == false) << next.dump();
  EXPECT_TRUE(eventually([&] { return device.value(device.host, R"({"op":"snapshot"})").at("enabled") == false; }));
}

TEST(LinkAccounts, IsOneWay) {
  Installation device;
  device.other_player = device.create("player", device.player_context);
  EXPECT_EQ(zyl_mac_link_accounts(device.player, device.host), 0);
  EXPECT_EQ(zyl_mac_link_accounts(device.host, device.host), 0);
  EXPECT_EQ(zyl_mac_link_accounts(device.host, nullptr), 0);
  EXPECT_EQ(zyl_mac_link_accounts(nullptr, device.player), 0);
  EXPECT_EQ(zyl_mac_link_accounts(device.player, device.other_player), 0);
  EXPECT_EQ(zyl_mac_link_accounts(device.host, device.player), 1);
  EXPECT_EQ(zyl_mac_link_accounts(device.host, device.player), 1);
  EXPECT_EQ(zyl_mac_link_accounts(device.host, device.other_player), 0);
  EXPECT_EQ(text(zyl_mac_activate(device.host, device.other_player, "Desk")), kEmptyCode);
  // Linked, the player's pass-through call reaches the backend (which
  // refuses the unregistered device with its own fields).
  EXPECT_NE(device.call(device.player, R"({"op":"invoke","method":"GET","path":"/v1/observe","body":{}})"),
            kEmptyCode);
  EXPECT_EQ(device.call(device.other_player, R"({"op":"invoke","method":"GET","path":"/v1/observe","body":{}})"),
            kEmptyCode);
}

TEST(Activate, RefusesWrongArguments) {
  Installation device;
  EXPECT_EQ(text(zyl_mac_activate(device.player, device.host, "Desk")), kEmptyCode);
  EXPECT_EQ(text(zyl_mac_activate(device.host, device.host, "Desk")), kEmptyCode);
  EXPECT_EQ(text(zyl_mac_activate(device.host, device.player, nullptr)), kEmptyCode);
  EXPECT_EQ(text(zyl_mac_activate(nullptr, device.player, "Desk")), kEmptyCode);
  EXPECT_EQ(backend_of(device.installation).count("/v1/devices/registration-challenges"), 0u);
}

TEST(AccountDestroy, FromInsideItsOwnCallback) {
  Installation device;
  std::atomic<bool> destroyed{false};
  device.host_context.before_http = [&] {
    if (destroyed.exchange(true)) return;
    zyl_mac_account_destroy(std::exchange(device.host, nullptr));
    zyl_mac_account_destroy(std::exchange(device.player, nullptr));
  };
  // The activation holds the service it runs on, so it finishes either way.
  const std::string reply = text(zyl_mac_activate(device.host, device.player, "Desk"));
  EXPECT_TRUE(destroyed);
  EXPECT_NE(reply, "<null>");
}

}  // namespace
