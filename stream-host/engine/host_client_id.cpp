#include "stream-host/engine/host_client_id.hpp"

#include "platform/secure_random.hpp"

namespace zyl::host {

const std::string& HostIdentity::clientID() {
  static const std::string id = [] {
    auto defaults = platform::UserDefaults::standard();
    return clientID(defaults);
  }();
  return id;
}

std::string HostIdentity::clientID(platform::UserDefaults& defaults) {
  if (auto stored = defaults.string(kDefaultsKey); stored && stored->starts_with(kPrefix)) return *stored;
  std::string id = std::string(kPrefix) + platform::uuidV4Lower();
  defaults.set(kDefaultsKey, id);
  return id;
}

}  // namespace zyl::host
