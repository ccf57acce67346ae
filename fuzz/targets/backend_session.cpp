// One input as the successive replies of the http callback to one backend
// session run: sign-in challenge, token, availability, heartbeat and
// observation. The first byte chooses the role, the wishes and the saved
// availability; the rest is split at NUL bytes into reply texts, and NULL
// answers once they run out. A run either fails with the session's own
// kinds of failure or publishes a snapshot that keeps the observation's
// bounds.
#include "smart-bridge/account/backend_session.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/this_platform.hpp"
#include "smart-bridge/account/account_callbacks.hpp"
#include "smart-bridge/records/validators.hpp"

namespace {

namespace fs = std::filesystem;
namespace internet = zyl::internet;
using zyl::platform::Json;

constexpr std::string_view kDeviceId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kIdentity =
    R"({"fingerprint":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","native_id":"fuzz-native","public_key":"cGs="})";

struct Replies {
  std::vector<std::string_view> texts;
  std::size_t next = 0;
};

char* copy(std::string_view text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char* http(void* context, const char*) {
  auto& replies = *static_cast<Replies*>(context);
  if (replies.next >= replies.texts.size()) return nullptr;
  return copy(replies.texts[replies.next++]);
}

char* identity(void*, const char*) { return copy(kIdentity); }

char* sign(void*, const char*) { return copy(R"({"signature":"c2ln"})"); }

// A private folder on a memory file system where there is one: the state
// file is rewritten for every input and a run may persist it again.
struct StateFolder {
  StateFolder() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    path = base / ("zyl-fuzz-session-" + std::to_string(::getpid()));
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
  }
  ~StateFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

const fs::path& statePath(const char* role, bool enabled) {
  static const StateFolder folder;
  static const fs::path file = folder.path / "device.json";
  const Json state{{"device_id", kDeviceId},
                   {"fingerprint", std::string(64, 'a')},
                   {"host_enabled", enabled},
                   {"native_id", "fuzz-native"},
                   {"role", role}};
  std::ofstream(file, std::ios::binary | std::ios::trunc) << zyl::platform::writeJsonSorted(state);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  return file;
}

bool codeWord(const std::string& code) {
  if (code.size() > 64) return false;
  for (const char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

ZYL_FUZZ_TARGET(backend_session) {
  if (input.empty()) return;
  const std::uint8_t choice = input[0];
  const bool player = (choice & 1) != 0;
  const std::optional<bool> availability = (choice & 2) != 0 ? std::optional<bool>((choice & 4) != 0) : std::nullopt;
  const bool wanted = (choice & 8) != 0;
  const bool enabled = (choice & 16) != 0;

  Replies replies;
  const std::string_view rest(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = std::min(rest.find('\0', start), rest.size());
    replies.texts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }

  // 2026-01-01T00:00:00Z, so the seeds' expiry times stay inside their windows.
  const zyl::platform::ScopedTestClock clock(std::chrono::hours(1),
                                             zyl::platform::WallTime(std::chrono::seconds(1'767'225'600)));
  const fs::path& path = statePath(player ? "player" : "host", enabled);
  internet::Session session(player ? internet::Role::player : internet::Role::host,
                            std::string(zyl::platform::kThisPlatform), path, internet::http_function(&http, &replies),
                            internet::identity_function(&identity, &sign, nullptr));
  ZYL_FUZZ_CHECK(session.registered());
  try {
    const internet::Snapshot snapshot = session.run(availability, wanted, wanted, {});
    ZYL_FUZZ_CHECK(snapshot.status == 2 && snapshot.device_id == kDeviceId);
    ZYL_FUZZ_CHECK(!player || !availability);
    ZYL_FUZZ_CHECK(snapshot.enabled == session.saved_enabled());
    ZYL_FUZZ_CHECK(snapshot.devices.size() <= 255 && snapshot.pairings.size() <= 256);
    ZYL_FUZZ_CHECK(snapshot.stream_intents.size() <= 100 && snapshot.access_requests.size() <= 100);
    std::set<std::string> ids;
    for (const auto& device : snapshot.devices) {
      ZYL_FUZZ_CHECK(device.id != kDeviceId && internet::uuid(device.id));
      ZYL_FUZZ_CHECK(ids.insert(device.id).second);
    }
    if (!player && !wanted) ZYL_FUZZ_CHECK(snapshot.observation_time.count() != 0);
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(codeWord(error.code()));
    ZYL_FUZZ_CHECK(error.status() == 0 || error.status() < 200 || error.status() > 299);
    ZYL_FUZZ_CHECK(error.authentication() == (error.status() == 401 || error.status() == 403) || error.status() == 0);
    ZYL_FUZZ_CHECK(error.status() != 0 || (error.retry_after() == 0 && error.code().empty()));
  } catch (const zyl::platform::JsonError&) {
  } catch (const Json::exception&) {
  }
}
