#include "smart-client/local/local_grant.hpp"

#include <cstdint>
#include <string_view>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::smart::local_grant {

namespace {

using platform::Json;
namespace wire = DesktopWire;

void require(bool holds) {
  if (!holds) throw ZYLSmartError("local_rtc_grant", false, 0);
}

// The configuration's member, or nothing for a configuration that is no object.
const Json* member(const Json& config, std::string_view key) {
  if (!config.is_object()) return nullptr;
  const auto found = config.find(key);
  return found == config.end() ? nullptr : &*found;
}

void requireSameText(const Json& config, std::string_view key, const std::string& granted) {
  const Json* value = member(config, key);
  require(value != nullptr && value->is_string() && value->get_ref<const std::string&>() == granted);
}

std::string role(const Json& config) {
  const Json* value = member(config, "role");
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

bool signIn(const Json& config) {
  const Json* value = member(config, "windows_sign_in");
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::vector<std::string> approvedScopes(const Json& config, const Json& grant) {
  const bool windowsSignIn = signIn(config);
  wire::lease(grant, wire::kInputScope, windowsSignIn);

  const Json& granted = wire::dictionary(grant, "grantedScopes");
  const bool input = wire::boolean(granted, "input");
  std::vector<std::string> scopes;
  if (windowsSignIn) {
    scopes = {"input", "screen"};
  } else if (input) {
    scopes = {"screen", "audio", "input"};
  } else {
    scopes = {"screen", "audio"};
  }

  require(wire::text(grant, "status", 128) == "approved");
  require(wire::text(grant, "localEngine", 128) == "smart");
  require(wire::boolean(granted, "video"));
  // A sign-in screen carries no sound; every other session does.
  require(wire::boolean(granted, "audio") != windowsSignIn);
  if (windowsSignIn) require(input && role(config) == "player");

  const Json* media = member(config, "media");
  require(wire::dictionary(grant, "smartMedia") == (media != nullptr ? *media : Json::object()));

  requireSameText(config, "host_native_id", wire::text(grant, "hostId", 128));
  requireSameText(config, "attempt_id", wire::id(grant, "clientRequestId"));
  requireSameText(config, "native_session_id", wire::id(grant, "sessionId"));
  requireSameText(config, "native_authorization_generation", wire::id(grant, "authorizationGeneration"));
  requireSameText(config, "source_generation", wire::id(wire::dictionary(grant, "source"), "generation"));

  const Json* remaining = member(config, "remaining_ms");
  require(remaining != nullptr && remaining->is_number_integer());
  require(remaining->is_number_unsigned() ? remaining->get<std::uint64_t>() > 0 : remaining->get<std::int64_t>() > 0);
  const std::int64_t expires = wire::integer(grant, "expiresInMs", 1, 60'000);
  require(remaining->get<std::uint64_t>() <= static_cast<std::uint64_t>(expires));
  return scopes;
}

}  // namespace zyl::smart::local_grant
