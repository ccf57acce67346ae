#include "smart-client/internet/internet_documents.hpp"

#include <string>
#include <vector>

namespace zyl::smart::internet_documents {

using platform::Json;

namespace {

Json valueOr(const Json& object, const std::string& key, Json otherwise) {
  const auto found = object.find(key);
  return found == object.end() ? std::move(otherwise) : *found;
}

Json identity(const Json& config, const std::string& role) {
  return Json{{"device_id", valueOr(config, role + "_device_id", "")},
              {"native_id", valueOr(config, role + "_native_id", "")},
              {"fingerprint", valueOr(config, role + "_fingerprint", "")}};
}

}  // namespace

Json route(const Json& snapshot) {
  const Json& config = snapshot.at("config");
  const std::string& role = config.at("role").get_ref<const std::string&>();
  const std::string self = role == "host" ? "host" : "player";
  const std::string peer = self == "host" ? "player" : "host";
  return Json{{"access_request_id", valueOr(config, "access_request_id", "")},
              {"peer", identity(config, peer)},
              {"remaining_ms", valueOr(config, "remaining_ms", 0)},
              {"response", snapshot.at("response")},
              {"role", role},
              {"self", identity(config, self)},
              {"transport_epoch", 1}};
}

Json signal(const Json& event, std::int64_t revision) {
  const bool candidate = event.at("event") == "candidate";
  Json payload{{"transport_version", revision},
               {"transport_epoch", 1},
               {"negotiation_epoch", valueOr(event, "negotiation_epoch", 0)}};
  static const std::vector<std::string> kCandidateKeys{"candidate", "mid", "mline"};
  static const std::vector<std::string> kDescriptionKeys{"type", "sdp"};
  for (const auto& key : candidate ? kCandidateKeys : kDescriptionKeys)
    if (const auto found = event.find(key); found != event.end()) payload[key] = *found;
  const auto named = event.find("type");
  const Json type = candidate                                           ? Json("candidate")
                    : named != event.end() && named->is_string() ? *named
                                                                        : Json("");
  return Json{{"type", type}, {"payload", std::move(payload)}};
}

}  // namespace zyl::smart::internet_documents
