#include <cstdint>
#include <stdexcept>
#include <string>

#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/capability/capability_request.hpp"
#include "smart-bridge/capability/capability_stamp.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/evidence/codec_profile_json.hpp"
#include "smart-bridge/evidence/encoder_report.hpp"
#include "smart-bridge/evidence/media_profiles.hpp"
#include "smart-bridge/protocol/impl/operations.hpp"
#include "smart-bridge/rtc/binding_checks.hpp"

namespace zyl::protocol::services {

namespace {

namespace capability = internet::capability;

std::string text(const Json& request, const char* key) { return request.at(key).get<std::string>(); }

const Json& object(const Json& request, const char* key) {
  const Json& value = request.at(key);
  if (!value.is_object()) throw std::invalid_argument("PROTOCOL_SCHEMA");
  return value;
}

}  // namespace

Json evidence_profile(const Json& request) {
  return video::profile_json(video::evidence_profile(request.at("request"), 1000));
}

Json encoder_evidence(const Json& request) {
  return video::encoder_evidence(request.at("evidence"), request.at("request"));
}

Json connection_snapshot(const Json& request) {
  const Json& media = request.at("media");
  const std::uint32_t route = request.at("internet").get<bool>() ? 2 : media.at("streamEngine") == "smart" ? 1 : 0;
  Json evidence = request.at("evidence");
  video::bound_media_profiles(evidence.at("mediaProfiles"), video::media_profile(request.at("requested")), route);
  return capability::assemble(text(request, "host"), request.at("desktop"), media, evidence,
                              request.at("extensions"), request.at("before"), request.at("after"), false);
}

Json connection_error(const Json& request) {
  return capability::error(text(request, "host"), text(request, "status"));
}

Json connection_profile(const Json& request) {
  return video::profile_json(
      capability::profile(object(request, "request"), text(request, "receiver"), text(request, "host")));
}

Json connection_stamp(const Json& request) {
  const Json& generation = request.at("generation");
  if (!generation.is_number_unsigned()) throw std::invalid_argument("RTC_RANGE");
  return capability::stamp(text(request, "source"), text(request, "desktop"), text(request, "context"),
                           generation.get<std::uint64_t>(), text(request, "settings"));
}

Json connection_checked(const Json& request) {
  const Json& snapshot = request.at("snapshot");
  const std::string host = text(request, "host");
  // The player acts on the host's refusal ("busy", "windows_sign_in_available"):
  // its word is the code, not a broken contract.
  if (const std::string word = capability::status(snapshot, host); word != "ok")
    throw internet::Error(false, 0, 0, word);
  capability::checked(snapshot, host, internet::webrtc::windows_sign_in(request));
  return true;
}

Json code_pair_matches(const Json& request) {
  return internet::code_pair_matches(object(request, "pair"), text(request, "invitation"), text(request, "target"));
}

}  // namespace zyl::protocol::services
