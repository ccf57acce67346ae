#include "stream-host/service/application_session_state.hpp"

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {

std::string MacApplicationSessionState::label() const {
  const char* key = "mac_idle";
  switch (kind) {
    case Case::preparing: key = "mac_app_preparing"; break;
    case Case::opening: key = "mac_app_opening"; break;
    case Case::active: key = "mac_app_active"; break;
    case Case::cleaning: key = "mac_app_cleaning"; break;
    case Case::failed: key = "mac_app_failed"; break;
    case Case::idle: return Tr(key);
  }
  return HostLocalization::format(key, {text});
}

}  // namespace zyl::host
