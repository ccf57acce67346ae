#include "installation_shim.h"

#include <array>
#include <exception>
#include <memory>
#include <string>

#include "platform/base64.hpp"
#include "platform/json.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/temp_folder.hpp"

using zyl::platform::Json;

struct test_installation {
  zyl::test::backend::BackendStandIn backend{std::string(zyl::internet::origin)};
  zyl::test::TempFolder folder;
  std::array<zyl::test::backend::DeviceKey, 2> keys;
  std::array<std::string, 2> native_ids{"native-host", "native-player"};
  std::array<std::string, 2> state_paths{(folder.path() / "host" / "device.json").string(),
                                         (folder.path() / "player" / "device.json").string()};
};

namespace {

thread_local std::string answer;

const char* answered(const Json& reply) {
  answer = zyl::platform::writeJsonSorted(reply);
  return answer.c_str();
}

}  // namespace

zyl::test::backend::BackendStandIn& backend_of(test_installation* installation) { return installation->backend; }

extern "C" {

test_installation* test_installation_create(void) { return std::make_unique<test_installation>().release(); }

void test_installation_destroy(test_installation* installation) {
  const std::unique_ptr<test_installation> owned(installation);
}

const char* test_installation_state_path(const test_installation* installation, int32_t role) {
  return installation->state_paths.at(role).c_str();
}

const char* test_installation_http(test_installation* installation, const char* request) try {
  const Json parsed = zyl::platform::parseJson(request);
  const auto reply =
      installation->backend.handle(parsed.at("method").get<std::string>(), parsed.at("path").get<std::string>(),
                                   parsed.at("bearer").get<std::string>(), parsed.at("body"));
  Json body{{"status", reply.status}, {"body", reply.body}};
  if (reply.retry_after != 0) body["retry_after"] = reply.retry_after;
  return answered(body);
} catch (const std::exception&) {
  return nullptr;
}

const char* test_installation_identity(const test_installation* installation, int32_t role) {
  const auto& key = installation->keys.at(role);
  return answered({{"native_id", installation->native_ids.at(role)},
                   {"fingerprint", key.fingerprint()},
                   {"public_key", key.public_key()}});
}

const char* test_installation_sign(const test_installation* installation, int32_t role, const char* request) try {
  const auto message = zyl::platform::base64Decode(zyl::platform::parseJson(request).at("message").get<std::string>());
  if (!message) return nullptr;
  return answered({{"signature", installation->keys.at(role).sign(*message)}});
} catch (const std::exception&) {
  return nullptr;
}

}  // extern "C"
