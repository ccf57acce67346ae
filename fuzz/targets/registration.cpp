// One input read twice: as the registration challenge a host session is
// asked to sign, and as the backend's register reply to a two-account
// activation. A signature is only ever given over the text the session
// built itself, and an activation either stores both accounts' devices,
// exactly as the reply lists them, or neither.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "platform/base64.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/this_platform.hpp"
#include "smart-bridge/account/account_client.hpp"
#include "smart-bridge/account/device_activation.hpp"
#include "smart-bridge/account/registration_text.hpp"
#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/records/validators.hpp"

namespace {

namespace fs = std::filesystem;
namespace internet = zyl::internet;
using zyl::platform::Json;

// Parses the input once as JSON, then hands the same document to sign() as a challenge and to
// activate() as a register reply. Keys come from identity(), whose signer records the text it was
// asked to sign, so sign() can tell whether and over what a signature was made. activate() runs
// two clients against backend() and judges the outcome by the state files they leave on disk.
// Those files live in one folder kept for the whole process, so activate() has to clear them
// before each run.
constexpr std::string_view kHostKey = "aG9zdC1rZXk=";        // "host-key"
constexpr std::string_view kPlayerKey = "cGxheWVyLWtleQ==";  // "player-key"
constexpr std::string_view kChallengeId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kNonce = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";

// A scratch directory named after the process id, so fuzz processes running side by side do not
// touch each other's state files. It sits in /dev/shm when that exists, which keeps the many small
// writes in memory, and is open to its owner only. Removal uses the error_code form because a
// destructor must not throw.
struct Folder {
  Folder() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    path = base / ("zyl-fuzz-registration-" + std::to_string(::getpid()));
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// The directory is created on the first call and removed when the process exits normally; a
// crashed run leaves it behind.
const fs::path& folder() {
  static const Folder instance;
  return instance.path;
}

// The returned function keeps `key` as a view, so the text behind it must outlive the function;
// the callers pass constants. `signed_text` is shared with the caller and stays empty until the
// signer runs.
internet::IdentityFunction identity(std::string_view key, std::string native_id,
                                    std::shared_ptr<std::optional<std::string>> signed_text) {
  return [key, native_id, signed_text] {
    internet::Identity result;
    result.native_id = native_id;
    result.public_key = std::string(key);
    // The decoded value is used unchecked, so `key` must be valid base64. The fingerprint is taken
    // over these decoded bytes, not over the base64 text.
    const auto bytes = *zyl::platform::base64Decode(key);
    result.fingerprint = internet::public_digest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    result.signer = [signed_text](std::span<const std::uint8_t> message) {
      *signed_text = std::string(message.begin(), message.end());
      return std::string("c2ln");
    };
    return result;
  };
}

Json payload() {
  return {{"label", "Workstation"},
          {"platform", zyl::platform::kThisPlatform},
          {"roles",
           {{{"role", "host"}, {"native_id", "native-host"}, {"public_key", kHostKey}},
            {{"role", "player"}, {"native_id", "native-player"}, {"public_key", kPlayerKey}}}}};
}

// The session gets no HTTP function and a state path that nothing here writes, so the outcome
// rests on the payload and the challenge alone. The payload is the fixed one; only the challenge
// comes from the input.
void sign(const Json& challenge) {
  auto signed_text = std::make_shared<std::optional<std::string>>();
  internet::Session session(internet::Role::host, std::string(zyl::platform::kThisPlatform),
                            folder() / "unregistered" / "device.json", nullptr,
                            identity(kHostKey, "native-host", signed_text));
  try {
    const Json reply = session.registration_sign({{"payload", payload()}, {"challenge", challenge}});
    ZYL_FUZZ_CHECK(reply == Json({{"signature", "c2ln"}}));
    // The expected text is rebuilt separately from the same payload and challenge, so signing a
    // text supplied by the challenge instead would fail here.
    ZYL_FUZZ_CHECK(signed_text->has_value() && **signed_text == internet::registration_message(payload(), challenge));
  } catch (const internet::Error& error) {
    ZYL_FUZZ_CHECK(error.status() == 0 && error.code().empty());
    // A refusal has to come before the signer is called: an error thrown after signing would leave
    // the text set and fail this check.
    ZYL_FUZZ_CHECK(!signed_text->has_value());
  } catch (const Json::exception&) {
    ZYL_FUZZ_CHECK(!signed_text->has_value());
  }
}

// The backend: a valid challenge for whatever payload arrives, then `reply`.
internet::HttpFunction backend(const Json& reply) {
  // `reply` is captured by value, so each client's backend owns its copy.
  return [reply](std::string_view, std::string_view path, std::string_view, const Json& body, std::stop_token) {
    if (path == "/v1/devices/registration-challenges") {
      Json challenge{{"challenge_id", kChallengeId}, {"nonce", kNonce}, {"expires_at", "2026-01-01T00:00:30Z"}};
      // The message is computed while the challenge holds only its id, nonce and expiry, then
      // added to it. It is built from the body that arrived, so it fits the payload the client
      // really sent.
      challenge["message"] = zyl::platform::base64Encode(internet::registration_message(body, challenge));
      return internet::Response{200, Json{{"data", challenge}}, 0};
    }
    if (path == "/v1/devices/register") return internet::Response{200, Json{{"data", reply}}, 0};
    return internet::Response{404, Json::object(), 0};
  };
}

// An absent file gives nullopt, which activate() reads as "not stored". A file that exists but
// does not parse throws, and activate() does not catch that, so a half-written state file ends the
// run as a failure.
std::optional<Json> saved(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return zyl::platform::parseJson(std::string(std::istreambuf_iterator<char>(file), {}));
}

void activate(const Json& reply) {
  const fs::path host_path = folder() / "host.json";
  const fs::path player_path = folder() / "player.json";
  // A file left by an earlier input would otherwise count as stored by this one. Removing a file
  // that does not exist is not an error.
  fs::remove(host_path);
  fs::remove(player_path);
  const auto platform = std::string(zyl::platform::kThisPlatform);
  auto unused = std::make_shared<std::optional<std::string>>();
  bool accepted = false;
  {
    // The inner scope destroys both clients before the files are read back, so the checks see only
    // what reached the disk.
    const std::vector<std::shared_ptr<internet::Client>> accounts{
        std::make_shared<internet::Client>(internet::Role::host, platform, host_path, backend(reply),
                                           identity(kHostKey, "native-host", unused)),
        std::make_shared<internet::Client>(internet::Role::player, platform, player_path, backend(reply),
                                           identity(kPlayerKey, "native-player", unused))};
    try {
      // Success must return the reply unchanged; `accepted` is set only after that, so a throw on
      // the way leaves it false.
      ZYL_FUZZ_CHECK(internet::activate_installation(accounts, "Workstation", platform, {}) == reply);
      accepted = true;
    } catch (const internet::Error& error) {
      ZYL_FUZZ_CHECK(error.status() == 0 && error.code().empty());
    } catch (const Json::exception&) {
    }
  }
  const auto host = saved(host_path);
  const auto player = saved(player_path);
  // With `accepted` false both files must be missing, with it true both must exist; one file alone
  // fails either way.
  ZYL_FUZZ_CHECK(host.has_value() == accepted && player.has_value() == accepted);
  if (!accepted) return;
  // Reading these members without a guard is fine only past the return above, since a refused
  // reply may be any JSON value.
  const Json& devices = reply.at("devices");
  ZYL_FUZZ_CHECK(devices.size() == 2 && reply.at("host_session_grant") == false);
  ZYL_FUZZ_CHECK(host->at("device_id") != player->at("device_id"));
  // Id and kind must match within the same entry: a host state with id A needs an entry with id A
  // and kind host, and A listed as player does not count. With two entries and two different ids,
  // each state therefore has an entry of its own.
  for (const auto& state : {*host, *player}) {
    ZYL_FUZZ_CHECK(internet::uuid(state.at("device_id").get<std::string>()));
    bool listed = false;
    for (const Json& device : devices)
      listed = listed || (device.at("id") == state.at("device_id") && device.at("kind") == state.at("role"));
    ZYL_FUZZ_CHECK(listed);
  }
}

}  // namespace

ZYL_FUZZ_TARGET(registration) {
  Json document;
  try {
    document = zyl::platform::parseJson(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  // 2026-01-01T00:00:00Z: the served challenge expires 30 s later.
  const zyl::platform::ScopedTestClock clock(std::chrono::hours(1),
                                             zyl::platform::WallTime(std::chrono::seconds(1'767'225'600)));
  // Both calls run while the fixed clock is in scope, so the result for an input does not depend
  // on the day it is replayed.
  sign(document);
  activate(document);
}
