#include <string>

#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/protocol/impl/operations.hpp"
#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/rtc/binding_checks.hpp"
#include "smart-bridge/rtc/local_config.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::protocol::services {

namespace webrtc = internet::webrtc;

namespace {

std::string digestOf(const Json& binding) { return internet::public_digest(platform::writeJsonSorted(binding)); }

}  // namespace

Json local_config(const Json& request) {
  webrtc::local_config(request.at("config"));
  return true;
}

Json scopes(const Json& request) {
  return webrtc::input_scope(request.at("scopes"), webrtc::windows_sign_in(request));
}

Json local_binding(const Json& request) {
  const Json& config = request.at("config");
  const Json& rtc = request.at("rtc");
  webrtc::Identity::parse(rtc);
  webrtc::Media::parse(config.at("media"));
  Json binding{{"issuer", "local"},
               {"version", 1},
               {"transport_engine", "libwebrtc"},
               {"session_lifetime", "host_consent"},
               {"rtc", rtc},
               {"media", config.at("media")},
               {"scopes", request.at("scopes")}};
  for (const char* name : {"attempt_id", "host_native_id", "player_native_id", "host_fingerprint",
                           "player_fingerprint", "native_session_id", "native_authorization_generation",
                           "source_generation"})
    binding[name] = config.at(name);
  webrtc::issuer_binding(config, binding);
  std::string digest = digestOf(binding);
  return Json{{"binding", std::move(binding)}, {"binding_digest", std::move(digest)}};
}

// A binding the peer sent must be the one this side would have built: a
// mismatch after the structural checks is the plain failure.
Json validate_binding(const Json& request) {
  const Json& transcript = request.at("transcript");
  const Json& config = request.at("config");
  internet::pilot::keys(transcript, {"binding", "binding_digest"});
  const Json& binding = transcript.at("binding");
  webrtc::issuer_binding(config, binding);
  webrtc::Media::parse(binding.at("media"));
  webrtc::continuous_session(binding);
  if (binding.at("scopes") != request.at("scopes")) throw internet::Error(false);
  if (webrtc::local_connection(config) && binding.at("media") != config.at("media")) throw internet::Error(false);
  if (transcript.at("binding_digest") != digestOf(binding)) throw internet::Error(false);
  return true;
}

}  // namespace zyl::protocol::services
