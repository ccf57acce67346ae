#include "stream-host/desktop/desktop_host_peer.hpp"

#include "platform/secure_random.hpp"
#include "smart-client/bridge/smart_json.hpp"

namespace zyl::host {

platform::Json DesktopInternetAuthority::rtc() const {
  try {
    return smart::ZYLSmartJSON::object(rtcJSON);
  } catch (const std::exception&) {
    return platform::Json::object();
  }
}

DesktopInputTicket DesktopInputTicket::issued(std::string session, std::string generation, std::string fingerprint) {
  return {std::move(session), std::move(generation), std::move(fingerprint), platform::uuidV4Lower()};
}

}  // namespace zyl::host
