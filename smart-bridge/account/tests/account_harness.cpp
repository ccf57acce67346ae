/*
 * Plays the application's part for the account tests: C callbacks that take JSON text and answer
 * with JSON text, with an in-process backend and a device key behind them. The context pointer is
 * the Application, which holds the counters and hooks the tests look at and set. RegisteredDevice
 * enters one device with the backend and writes the matching state file, so a session built on it
 * starts out registered.
 */
#include "account_harness.hpp"

#include <cstring>
#include <fstream>

#include "platform/base64.hpp"

namespace zyl::internet::test {

namespace fs = std::filesystem;

namespace {

// The answer is malloc memory from strdup, as a C callback has to hand out text that outlives its
// own locals.
char* copy(const Json& reply) { return ::strdup(platform::writeJsonSorted(reply).c_str()); }

}  // namespace

char* http_callback(void* context, const char* request) {
  auto& app = *static_cast<Application*>(context);
  // Counted before the hook, so a request answered with NULL is counted too.
  ++app.http_calls;
  if (app.before_http && !app.before_http()) return nullptr;
  const Json parsed = platform::parseJson(request);
  const auto reply = app.backend.handle(parsed.at("method").get<std::string>(), parsed.at("path").get<std::string>(),
                                        parsed.at("bearer").get<std::string>(), parsed.at("body"));
  Json answer{{"status", reply.status}, {"body", reply.body}};
  // Left out when zero, so replies without the member are exercised as well.
  if (reply.retry_after != 0) answer["retry_after"] = reply.retry_after;
  return copy(answer);
}

char* identity_callback(void* context, const char*) {
  auto& app = *static_cast<Application*>(context);
  if (app.identity_reply) return copy(app.identity_reply());
  return copy(
      {{"native_id", app.native_id}, {"fingerprint", app.key.fingerprint()}, {"public_key", app.key.public_key()}});
}

char* sign_callback(void* context, const char* request) {
  auto& app = *static_cast<Application*>(context);
  // Lets a test prove that a refused challenge did not get as far as being signed.
  ++app.sign_calls;
  const auto message = platform::base64Decode(platform::parseJson(request).at("message").get<std::string>());
  return copy({{"signature", app.key.sign(*message)}});
}

// state_path is built from folder, so folder has to stay declared before it. The backend entry and
// the state file get the same id, key and native_id; a test that wants a mismatch changes one side
// afterwards.
RegisteredDevice::RegisteredDevice(Role role, bool host_enabled)
    : role(role),
      device_id(backend::random_uuid()),
      account(backend::random_uuid()),
      state_path(folder.path() / "internet" / "device.json") {
  backend::DeviceEntry entry;
  entry.id = device_id;
  entry.account = account;
  entry.native_id = app.native_id;
  entry.kind = std::string(role_name(role));
  entry.public_key = app.key.public_key();
  entry.fingerprint = app.key.fingerprint();
  entry.internet_enabled = host_enabled;
  app.backend.add_device(entry);
  write_state({{"device_id", device_id},
               {"fingerprint", app.key.fingerprint()},
               {"host_enabled", host_enabled},
               {"native_id", app.native_id},
               {"role", role_name(role)}});
}

Json RegisteredDevice::state_document() const {
  std::ifstream file(state_path, std::ios::binary);
  return platform::parseJson(std::string(std::istreambuf_iterator<char>(file), {}));
}

void RegisteredDevice::write_state(const Json& state) const {
  fs::create_directories(state_path.parent_path());
  fs::permissions(state_path.parent_path(), fs::perms::owner_all);
  // The stream is a temporary and closes at the end of this statement, so the text is complete
  // before the mode is narrowed to 0600. A session refuses a file that others can read.
  std::ofstream(state_path, std::ios::binary | std::ios::trunc) << platform::writeJsonSorted(state);
  fs::permissions(state_path, fs::perms::owner_read | fs::perms::owner_write);
}

std::string RegisteredDevice::add_other_device(const std::string& kind) {
  backend::DeviceEntry entry;
  entry.id = backend::random_uuid();
  entry.account = account;
  entry.kind = kind;
  entry.label = "Other " + kind;
  entry.public_key = backend::DeviceKey().public_key();
  // A fixed text of 64 characters in place of one computed from the key above.
  entry.fingerprint = std::string(64, 'c');
  app.backend.add_device(entry);
  return entry.id;
}

unsigned mode_of(const fs::path& path) {
  // Uses lstat, so a link is reported as itself and not as its target. The mask drops the file
  // type and keeps the permission bits: a private file gives 0600.
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

}  // namespace zyl::internet::test
