#include <string>

#include "stream-core/device-services/host_invitation_service.hpp"

namespace zyl::core {

namespace {

bool isText(const platform::Json& object, const char* key, std::string_view expected) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

}  // namespace

std::optional<std::string> ZYLHostInvitationService::discoveryResponse(std::string_view datagram) {
  bool busy = false;
  {
    std::lock_guard lock(mutex_);
    busy = manuallyBusy_ || hasLiveInvitation();
  }
  return discoveryResponse(datagram, deviceID_, deviceName_, enginePort_, controlPort_, busy);
}

std::optional<std::string> ZYLHostInvitationService::discoveryResponse(std::string_view request,
                                                                       std::string_view deviceID,
                                                                       std::string_view deviceName,
                                                                       std::uint16_t enginePort,
                                                                       std::uint16_t controlPort, bool busy) {
  try {
    const platform::Json probe = platform::parseJson(request);
    if (!probe.is_object() || !isText(probe, "product", "ZYL Stream Receiver") || !isText(probe, "command", "discover"))
      return std::nullopt;
    const auto version = probe.find("protocolVersion");
    if (version == probe.end() || !version->is_number() || *version != 3) return std::nullopt;

    // "os" and "mode" are the phone/tablet host's kind words, which receivers key on.
    const platform::Json reply{
        {"product", "ZYL Stream Host"},
        {"name", deviceName},
        {"protocolVersion", 3},
        {"hostId", deviceID},
        {"enginePort", enginePort},
        {"controlPort", controlPort},
        {"state", busy ? "busy" : "available"},
        {"busyRole", busy ? "host" : ""},
        {"os", "ios"},
        {"mode", "invite"},
        {"launchModes", platform::Json::array({"desktop"})},
    };
    return platform::writeJsonSorted(reply);
  } catch (const std::exception&) {
    // Not JSON, nested too deep, or a name that is not UTF-8: no reply.
    return std::nullopt;
  }
}

}  // namespace zyl::core
