#pragma once
// The application side of an account in tests: identity, http and sign
// callbacks over a real P-256 key, with the http callback answered by the
// in-process backend stand-in, and a registered device's state file.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/json.hpp"
#include "platform/this_platform.hpp"
#include "smart-bridge/account/account_callbacks.hpp"
#include "smart-bridge/account/backend_session.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::internet::test {

using platform::Json;
namespace backend = zyl::test::backend;

struct Application {
  backend::BackendStandIn backend{std::string(origin)};
  backend::DeviceKey key;
  std::string native_id = "native-host-1";
  std::atomic<int> sign_calls{0};
  std::atomic<int> http_calls{0};
  // Replaces the identity reply when set.
  std::function<Json()> identity_reply;
  // Runs on the worker before each http request is answered; answering
  // false makes the callback return NULL.
  std::function<bool()> before_http;
};

char* http_callback(void* context, const char* request);
char* identity_callback(void* context, const char* request);
char* sign_callback(void* context, const char* request);

// A device of `role` registered with the stand-in, its state file written
// privately, and sessions or clients wired to `app`.
class RegisteredDevice {
 public:
  explicit RegisteredDevice(Role role, bool host_enabled = false);

  Application app;
  zyl::test::TempFolder folder;
  Role role;
  std::string device_id;
  // The backend account the device and its other devices belong to.
  std::string account;
  std::filesystem::path state_path;

  HttpFunction http() { return http_function(&http_callback, &app); }
  IdentityFunction identity() { return identity_function(&identity_callback, &sign_callback, &app); }
  Session session() { return Session(role, std::string(platform::kThisPlatform), state_path, http(), identity()); }
  Json state_document() const;
  void write_state(const Json& state) const;
  // Another device of the account, as the stand-in lists it.
  std::string add_other_device(const std::string& kind);
};

// Mode bits of a path (permissions only).
unsigned mode_of(const std::filesystem::path& path);

}  // namespace zyl::internet::test
