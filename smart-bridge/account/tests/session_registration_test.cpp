#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/base64.hpp"
#include "platform/this_platform.hpp"
#include "registration_harness.hpp"
#include "smart-bridge/account/backend_session.hpp"
#include "smart-bridge/records/tests/outcome.hpp"
#include "tests/support/backend/backend_stand_in.hpp"

namespace zyl::internet {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using test::Installation;
using test::outcome;
using test::RoleKey;

class SessionRegistration : public ::testing::Test {
 protected:
  Session session_of(RoleKey& account) {
    return Session(account.role, std::string(platform::kThisPlatform), account.state_path, device.http(),
                   account.identity());
  }

  std::string file_text(const RoleKey& account) const {
    std::ifstream file(account.state_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  void write_file(const RoleKey& account, const Json& state, fs::perms mode) const {
    fs::create_directories(account.state_path.parent_path());
    fs::permissions(account.state_path.parent_path(), fs::perms::owner_all);
    std::ofstream(account.state_path, std::ios::binary) << platform::writeJsonSorted(state);
    fs::permissions(account.state_path, mode);
  }

  // The backend's record of the host device, as a register reply lists it.
  Json record(const std::string& id) const {
    return {{"id", id},
            {"kind", "host"},
            {"platform", platform::kThisPlatform},
            {"fingerprint", device.host.key.fingerprint()},
            {"label", "Workstation"}};
  }

  Installation device;
};

TEST_F(SessionRegistration, SignsOnlyTheTextItRebuilt) {
  Session host = session_of(device.host);
  Session player = session_of(device.player);
  const Json payload{{"label", "Workstation"},
                     {"platform", platform::kThisPlatform},
                     {"roles", {host.registration_identity(), player.registration_identity()}}};
  const Json challenge = host.registration_public("/v1/devices/registration-challenges", payload, {});
  const auto message = *platform::base64Decode(challenge.at("message").get<std::string>());

  struct Case {
    const char* name;
    std::function<void(Json& request)> bend;
    const char* expected;
  };
  const Case cases[] = {
      {"as issued", [](Json&) {}, "ok"},
      {"message with a trailing LF",
       [&](Json& r) {
         std::string text(message.begin(), message.end());
         r["challenge"]["message"] = platform::base64Encode(text + "\n");
       },
       "authentication"},
      {"4,100-character message", [](Json& r) { r["challenge"]["message"] = std::string(4100, 'A'); }, "plain"},
      {"other platform", [](Json& r) { r["payload"]["platform"] = "macos"; }, "authentication"},
      {"this role missing", [](Json& r) { r["payload"]["roles"].erase(0); }, "authentication"},
      {"this role with another key",
       [](Json& r) { r["payload"]["roles"][0]["public_key"] = "aG9zdC1rZXk="; },
       "authentication"},
      {"no challenge", [](Json& r) { r.erase("challenge"); }, "json"},
  };
  for (const Case& c : cases) {
    Json request{{"payload", payload}, {"challenge", challenge}};
    c.bend(request);
    const int before = device.host.signatures;
    Json reply;
    EXPECT_EQ(outcome([&] { reply = host.registration_sign(request); }), c.expected) << c.name;
    if (std::string(c.expected) == "ok") {
      EXPECT_TRUE(zyl::test::backend::verify_signature(device.host.key.public_key(), message,
                                                       reply.at("signature").get<std::string>()));
    } else {
      EXPECT_EQ(device.host.signatures, before) << c.name;
    }
  }
}

TEST_F(SessionRegistration, IdentityMustMatchTheSavedState) {
  EXPECT_EQ(session_of(device.host).registration_identity(),
            Json({{"role", "host"}, {"native_id", "native-host"}, {"public_key", device.host.key.public_key()}}));
  const Json saved{{"device_id", zyl::test::backend::random_uuid()},
                   {"fingerprint", device.host.key.fingerprint()},
                   {"host_enabled", false},
                   {"native_id", "native-host"},
                   {"role", "host"}};
  struct Case {
    const char* name;
    Json state;
    fs::perms mode;
    const char* expected;
  };
  const auto with = [&](const char* key, const char* value) {
    Json state = saved;
    state[key] = value;
    return state;
  };
  const auto owner = fs::perms::owner_read | fs::perms::owner_write;
  const Case cases[] = {
      {"same key", saved, owner, "ok"},
      {"another key", with("fingerprint", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"), owner,
       "authentication"},
      {"another native id", with("native_id", "native-other"), owner, "authentication"},
      {"readable by others", saved, owner | fs::perms::others_read, "authentication"},
  };
  for (const Case& c : cases) {
    write_file(device.host, c.state, c.mode);
    Session session = session_of(device.host);
    EXPECT_EQ(outcome([&] { session.registration_identity(); }), c.expected) << c.name;
  }
}

TEST_F(SessionRegistration, StoresTheDeviceOnceAndOnlyThisDevice) {
  Session session = session_of(device.host);
  Json other_key = record(zyl::test::backend::random_uuid());
  other_key["fingerprint"] = std::string(64, 'c');
  EXPECT_EQ(outcome([&] { session.registration_store(other_key); }), "authentication");
  EXPECT_FALSE(fs::exists(device.host.state_path));

  const std::string id = zyl::test::backend::random_uuid();
  EXPECT_EQ(session.registration_store(record(id)), Json({{"stored", true}}));
  EXPECT_EQ(device.state_of(device.host), Json({{"device_id", id},
                                                {"fingerprint", device.host.key.fingerprint()},
                                                {"host_enabled", false},
                                                {"native_id", "native-host"},
                                                {"role", "host"}}));
  const std::string first = file_text(device.host);
  EXPECT_EQ(session.registration_store(record(id)), Json({{"stored", true}}));
  EXPECT_EQ(file_text(device.host), first);

  EXPECT_EQ(outcome([&] { session.registration_store(record(zyl::test::backend::random_uuid())); }),
            "authentication");
  EXPECT_EQ(file_text(device.host), first);
  EXPECT_EQ(session_of(device.host).registration_identity().at("role"), "host");  // the file still loads
}

TEST_F(SessionRegistration, StoreThatCannotWriteLeavesTheDeviceUnregistered) {
  Session session = session_of(device.host);
  fs::create_directories(device.host.state_path.parent_path());
  fs::create_symlink(device.folder.path() / "elsewhere", device.host.state_path);  // persisting refuses links
  EXPECT_NE(outcome([&] { session.registration_store(record(zyl::test::backend::random_uuid())); }), "ok");
  EXPECT_FALSE(session.registered());
}

TEST_F(SessionRegistration, PublicRequestsGoOnlyToTheRegistrationPaths) {
  Session session = session_of(device.host);
  EXPECT_EQ(outcome([&] { session.registration_public("/v1/devices/me/heartbeat", Json::object(), {}); }), "plain");
  EXPECT_TRUE(device.backend.requests().empty());

  device.backend.fail_next({"POST", "/v1/devices/register", 403, "DEVICE_BLOCKED"});
  try {
    session.registration_public("/v1/devices/register", Json::object(), {});
    ADD_FAILURE() << "a 403 was accepted";
  } catch (const Error& error) {
    EXPECT_TRUE(error.authentication());
    EXPECT_EQ(error.status(), 403);
    EXPECT_EQ(error.code(), "DEVICE_BLOCKED");
  }
  for (const auto& request : device.backend.requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.bearer, "");
  }
}

}  // namespace
}  // namespace zyl::internet
