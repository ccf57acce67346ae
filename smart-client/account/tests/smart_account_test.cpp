/*
 * Tests the account against the real engine. The callback tests call the static functions
 * directly, as the engine would, with a fake signer and HTTP function from the fixture. The
 * command tests go through the queue and wait on a promise for the completion. The last test links
 * and activates two accounts over TLS against a local server, with real device keys.
 */
#include "smart-client/account/smart_account.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/base64.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-client/account/smart_http.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/backend/https_backend_server.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::smart::ZYLSmartAccount;
using zyl::smart::ZYLSmartError;
using zyl::test::backend::DeviceKey;

const ZYLSmartError kUnavailable("account_unavailable", false, 0);

// Without a ZYLSmartError the test is marked failed and a placeholder is returned, so the caller's
// comparison fails as well instead of crashing. Exceptions of other types pass through.
ZYLSmartError errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZYLSmartError& error) {
    return error;
  }
  ADD_FAILURE() << "no ZYLSmartError";
  return ZYLSmartError("<none>", false, -1);
}

// A callback's reply as the engine takes it: malloc'd, freed by the taker.
std::string taken(char* reply) {
  // unique_ptr skips its deleter for a null pointer, so a refused reply needs no special handling.
  // The text "<null>" stands for it in the comparisons.
  const std::unique_ptr<char, decltype(&std::free)> owned(reply, &std::free);
  return owned ? std::string(owned.get()) : "<null>";
}

// Waits for one completion's outcome.
Json outcome(const std::function<void(ZYLSmartAccount::Completion)>& start) {
  // The completion refers to this local promise. get() below blocks even after the wait has
  // reported a timeout, so the promise is not destroyed while the completion is still outstanding.
  std::promise<Json> promise;
  auto future = promise.get_future();
  start([&promise](std::exception_ptr failure, Json value) {
    if (failure)
      promise.set_exception(failure);
    else
      promise.set_value(std::move(value));
  });
  EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
  // Rethrows a failure stored by the completion, which lets callers wrap the call in errorOf().
  return future.get();
}

Json performed(ZYLSmartAccount& account, const Json& command) {
  return outcome([&](auto completion) { account.perform(command, std::move(completion)); });
}

// Supplies accounts whose signer reverses the message and whose HTTP function records the
// description, so replies are predictable without keys or a network.
class SmartAccountCallbacks : public ::testing::Test {
 protected:
  std::shared_ptr<ZYLSmartAccount> create(Json identity) {
    // Both functions capture the fixture, so the accounts must be gone before it is. The tests
    // hold them in local variables, which end with the test body.
    return ZYLSmartAccount::create(
        "host", folder.path() / "device.json", std::move(identity),
        [this](std::span<const std::uint8_t> message) {
          ++signs;
          std::vector<std::uint8_t> signature(message.rbegin(), message.rend());
          return signature;
        },
        [this](const Json& description) {
          // A description with "fail" stands for a request that throws; it leaves seen unchanged.
          if (description.contains("fail")) throw ZYLSmartError("service_unavailable", false, 0);
          seen = description;
          return Json{{"status", 200}, {"body", {{"z", 1}, {"a", 2}}}, {"retry_after", 0}};
        });
  }

  zyl::test::TempFolder folder;
  // Atomic, so a signer call made off the test thread would still be counted correctly.
  std::atomic<int> signs{0};
  Json seen;
};

TEST(SmartAccount, CreationIsRefusedForUnknownRolesAndRelativePaths) {
  const zyl::test::TempFolder folder;
  const auto store = folder.path() / "device.json";
  // The explicit length 6 keeps the NUL and the "x" behind it. Built from the plain literal, the
  // string would end at "host" and be a valid role.
  const std::pair<std::string, std::filesystem::path> cases[] = {
      {"guest", store}, {"Host", store}, {"", store}, {std::string("host\0x", 6), store}, {"host", "device.json"},
      {"player", ""}};
  for (const auto& [role, path] : cases)
    EXPECT_EQ(errorOf([&] {
                ZYLSmartAccount::create(role, path, Json::object(), [](auto) { return std::vector<std::uint8_t>{}; });
              }),
              kUnavailable)
        << role << " " << path;
}

TEST_F(SmartAccountCallbacks, NullContextsAndTextsGetNoAnswer) {
  const auto account = create({{"native_id", "n"}});
  for (const auto callback :
       {&ZYLSmartAccount::identityCallback, &ZYLSmartAccount::httpCallback, &ZYLSmartAccount::signCallback})
    EXPECT_EQ(taken(callback(nullptr, "{}")), "<null>");
  EXPECT_EQ(taken(ZYLSmartAccount::httpCallback(account.get(), nullptr)), "<null>");
  EXPECT_EQ(taken(ZYLSmartAccount::signCallback(account.get(), nullptr)), "<null>");
  // The identity does not depend on the request, so a null text still gets the full answer.
  EXPECT_EQ(taken(ZYLSmartAccount::identityCallback(account.get(), nullptr)), R"({"native_id":"n"})");
}

TEST_F(SmartAccountCallbacks, IdentityIsSortedAndBounded) {
  const auto account = create({{"public_key", "k"}, {"fingerprint", "f"}, {"native_id", "n"}});
  EXPECT_EQ(taken(ZYLSmartAccount::identityCallback(account.get(), "{}")),
            R"({"fingerprint":"f","native_id":"n","public_key":"k"})");
  // 3 MiB is 3145728 bytes, above kReplyLimit at 2097152. Creation still succeeds, because the
  // identity is encoded only when the callback asks for it.
  const auto huge = create({{"native_id", std::string(3 * 1024 * 1024, 'x')}});
  EXPECT_EQ(taken(ZYLSmartAccount::identityCallback(huge.get(), "{}")), "<null>");
}

TEST_F(SmartAccountCallbacks, SigningNeedsStrictBase64) {
  const auto account = create(Json::object());
  // "AQID" decodes to the bytes 1, 2, 3; the signer reverses them to 3, 2, 1, which encode as
  // "AwIB".
  EXPECT_EQ(taken(ZYLSmartAccount::signCallback(account.get(), R"({"message":"AQID"})")), R"({"signature":"AwIB"})");
  EXPECT_EQ(signs, 1);
  // Covers missing padding, a space and a line break inside the base64, broken JSON, a non-string
  // message, a missing key, an array and an empty text.
  for (const char* request : {R"({"message":"AQI"})", R"({"message":"AQ ID"})", "{\"message\":\"AQ\\nID\"}",
                              R"({"message":"AQ=="x})", R"({"message":3})", R"({"text":"AQID"})", R"(["AQID"])", ""})
    EXPECT_EQ(taken(ZYLSmartAccount::signCallback(account.get(), request)), "<null>") << request;
  // Still one: the refused requests never reached the signer.
  EXPECT_EQ(signs, 1);
}

TEST_F(SmartAccountCallbacks, HttpPassesTheRequestAndSortsTheResult) {
  const auto account = create(Json::object());
  const char* request = R"({"bearer":"","body":{},"method":"GET","path":"/v1/observe"})";
  // The fixture lists "z" before "a", so this also shows that nested objects are sorted.
  EXPECT_EQ(taken(ZYLSmartAccount::httpCallback(account.get(), request)),
            R"({"body":{"a":2,"z":1},"retry_after":0,"status":200})");
  EXPECT_EQ(seen, Json::parse(request));
  // The first text fails inside the HTTP function, the others while being read as an object; the
  // engine sees null for all of them.
  for (const char* failing : {R"({"fail":true})", "[]", "{", ""})
    EXPECT_EQ(taken(ZYLSmartAccount::httpCallback(account.get(), failing)), "<null>") << failing;
}

TEST_F(SmartAccountCallbacks, CommandsFailBeforeQueueingOrThroughTheirCompletion) {
  const auto account = create(Json::object());
  // NaN has no JSON form, so encoding throws on this thread. The completion holds FAIL() to show
  // that it is not run.
  EXPECT_THROW(account->perform({{"op", "snapshot"}, {"x", NAN}}, [](auto, auto) { FAIL(); }),
               zyl::platform::JsonError);
  EXPECT_THROW(account->performJSON("{", [](auto, auto) { FAIL(); }), zyl::platform::JsonError);
  EXPECT_EQ(errorOf([&] { account->performJSON("[]", [](auto, auto) { FAIL(); }); }),
            ZYLSmartError("invalid_contract", false, 0));
  // This command can be encoded, so it is queued; the engine's refusal comes back through the
  // completion and is rethrown by outcome().
  EXPECT_EQ(errorOf([&] { performed(*account, {{"op", "no_such_op"}}); }), ZYLSmartError("", false, 0));
  EXPECT_EQ(errorOf([&] { ZYLSmartAccount::link(*account, *account); }), kUnavailable);

  std::promise<std::string> bytes;
  account->performJSON(R"({"op":"snapshot"})", [&bytes](std::exception_ptr failure, std::string text) {
    EXPECT_FALSE(failure);
    bytes.set_value(std::move(text));
  });
  // Blocks until the account queue has run the completion, which also keeps bytes alive long
  // enough.
  const Json snapshot = Json::parse(bytes.get_future().get());
  EXPECT_EQ(snapshot.at("activated"), false);
}

// Two accounts registered through libcurl against the stand-in over loopback TLS.
TEST(SmartAccountActivation, LinksAndActivatesBothRoles) {
  // The folder, server, client and keys are declared before the accounts and so destroyed after
  // them. The accounts' functions refer to the client and keys and may be called as long as an
  // account exists.
  const zyl::test::TempFolder folder;
  zyl::test::backend::BackendStandIn standIn{std::string(zyl::internet::origin)};
  zyl::test::backend::HttpsBackendServer server{standIn};
  const zyl::platform::HttpsClient client = server.client();
  const DeviceKey keys[2];
  const auto account = [&](const char* role, const DeviceKey& key) {
    return ZYLSmartAccount::create(
        role, folder.path() / role / "device.json",
        {{"native_id", std::string("native-") + role}, {"fingerprint", key.fingerprint()}, {"public_key", key.public_key()}},
        [&key](std::span<const std::uint8_t> message) { return *zyl::platform::base64Decode(key.sign(message)); },
        [&client](const Json& description) { return zyl::smart::ZYLSmartHTTP::request(description, client); });
  };
  const auto host = account("host", keys[0]);
  const auto player = account("player", keys[1]);
  ZYLSmartAccount::link(*host, *player);

  // The value is dropped, but a failed activation is rethrown by outcome() and fails the test.
  outcome([&](auto completion) { ZYLSmartAccount::activate(host, player, "Desk", std::move(completion)); });
  EXPECT_GE(standIn.verified_signatures(), 2);
  for (const auto& role : {host, player}) {
    // The first refresh after registration signs in.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    Json snapshot;
    for (;;) {
      performed(*role, {{"op", "refresh"}});
      snapshot = performed(*role, {{"op", "snapshot"}});
      // The deadline is checked after a snapshot has been taken, so the expectations below judge
      // the latest state, and a timeout shows up as a wrong status instead of an endless loop.
      if (snapshot.at("status") == 2 || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(snapshot.at("status"), 2);
    EXPECT_EQ(snapshot.at("activated"), true);
  }
  EXPECT_FALSE(server.exchanges().empty());
}

}  // namespace
