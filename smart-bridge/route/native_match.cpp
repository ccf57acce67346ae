#include <string>

#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/route/route.hpp"
#include "smart-bridge/route/scope_vocabulary.hpp"
#include "smart-bridge/rtc/binding_checks.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::internet::pilot {

using platform::Json;

namespace {

const std::string& text(const Json& object, std::string_view key) {
  return object.at(key).get_ref<const std::string&>();
}

bool flag(const Json& object, std::string_view key) { return object.at(key).get<bool>(); }

}  // namespace

bool Route::matches_native(const Json& grant, const Json& media) const {
  if (binding_digest.empty()) return false;
  if (platform::monotonicNow() >= deadline && (windows_sign_in || !webrtc::continuous_session(binding))) return false;

  if (text(grant, "sessionId") != binding.at("native_session_id")) return false;
  if (text(grant, "authorizationGeneration") != binding.at("native_authorization_generation")) return false;
  if (text(grant, "hostId") != host.native_id) return false;
  if (text(grant.at("source"), "generation") != binding.at("source_generation")) return false;

  const Json& granted = grant.at("grantedScopes");
  const bool video = flag(granted, "video");
  const bool audio = flag(granted, "audio");
  const bool input = flag(granted, "input");
  if (granted.size() != 3 || !video || audio == windows_sign_in) return false;

  const std::uint16_t mask = scope_mask(binding.at("scopes"), windows_sign_in);
  const auto devices = static_cast<std::uint8_t>(integer(grant, "inputDevices", 0, 7));
  const bool inputBit = (mask & kInputScope) != 0;
  if (input != inputBit || inputBit != (devices != 0)) return false;
  if ((devices & ~input_devices) != 0) return false;
  if (windows_sign_in && devices != 2 && devices != 3) return false;

  if (grant.at("rtc") != binding.at("rtc")) return false;
  webrtc::Media::parse(media);
  return media == binding.at("media");
}

}  // namespace zyl::internet::pilot
