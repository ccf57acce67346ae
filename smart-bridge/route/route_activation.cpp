#include <algorithm>
#include <limits>
#include <stdexcept>

#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/timestamp.hpp"
#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/route/impl/expiry_window.hpp"
#include "smart-bridge/route/route.hpp"
#include "smart-bridge/route/scope_vocabulary.hpp"
#include "smart-bridge/rtc/binding_checks.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::internet::pilot {

using platform::Json;

namespace {

void require(bool condition) {
  if (!condition) throw Error(false);
}

// The digest the backend names a binding by: SHA-256 over its compact form,
// members sorted, so the order they arrived in does not count.
std::string bindingDigest(const Json& binding) {
  try {
    return public_digest(platform::writeJsonSorted(binding));
  } catch (const platform::JsonError&) {
    throw Error(false);
  }
}

void sessionIdentifier(const Json& binding, std::string_view key) { require(lower_hex(bounded(binding, key, 32), 32)); }

}  // namespace

void Route::activate(const Json& descriptor, const WallClock& clock) {
  require(platform::monotonicNow() < deadline);
  require(descriptor.at("phase") == "active");
  const Json& offered = descriptor.at("binding");
  keys(offered,
       {"access_request_id", "host_device_id", "player_device_id", "host_native_id", "player_native_id",
        "host_fingerprint", "player_fingerprint", "pairing_generation", "native_session_id",
        "native_authorization_generation", "source_generation", "rtc", "media", "scopes", "expires_at",
        "transport_engine", "session_lifetime"},
       "windows_sign_in");
  const auto signIn = offered.find("windows_sign_in");
  require((signIn != offered.end()) == windows_sign_in);
  if (signIn != offered.end()) require(*signIn == true);

  const std::string digest = bounded(descriptor, "binding_digest", 64);
  require(lower_hex(digest, 64) && digest == bindingDigest(offered));
  require(binding_digest.empty() || digest == binding_digest);

  require(offered.at("access_request_id") == access_request_id);
  require(offered.at("host_device_id") == host.device_id && offered.at("player_device_id") == player.device_id);
  require(offered.at("host_native_id") == host.native_id && offered.at("player_native_id") == player.native_id);
  require(offered.at("host_fingerprint") == host.fingerprint &&
          offered.at("player_fingerprint") == player.fingerprint);
  require(integer(offered, "pairing_generation", 1, std::numeric_limits<std::int32_t>::max()) == generation);
  sessionIdentifier(offered, "native_session_id");
  sessionIdentifier(offered, "native_authorization_generation");
  sessionIdentifier(offered, "source_generation");
  require(offered.at("transport_engine") == transport_engine);

  if (webrtc::Identity::parse(offered.at("rtc")).stack != transport_engine)
    throw std::invalid_argument("RTC_STACK");
  webrtc::Media::parse(offered.at("media"));
  const std::uint16_t mask = scope_mask(offered.at("scopes"), windows_sign_in);
  require((mask & ~scopes) == 0);
  require(mask == 0 || input_devices != 0);
  webrtc::continuous_session(offered);

  const platform::WallTime expiry = timestamp(bounded(offered, "expires_at", 160));
  const platform::WallTime now = impl::wallNow(clock);
  const platform::Nanoseconds steadyNow = platform::monotonicNow();
  const std::int64_t ahead = impl::microsUntil(expiry, now);
  require(impl::beyondMargin(ahead) && ahead <= impl::kLatestExpiryMicros);

  // Every check passed: only now does the route change.
  Json accepted = offered;
  std::string acceptedDigest = digest;
  deadline = std::min(deadline, impl::steadyLimit(steadyNow, ahead));
  binding_digest = std::move(acceptedDigest);
  binding = std::move(accepted);
}

}  // namespace zyl::internet::pilot
