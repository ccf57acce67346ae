#include "stream-player/update/update_locations.hpp"

#include <string>

#include "platform/application_support.hpp"
#include "platform/bundle.hpp"

namespace zyl::player {

UpdateLocations UpdateLocations::ofThisInstallation() {
  UpdateLocations locations;
  const std::string platformFolder = std::string(kUpdatePlatform) + "-" + std::string(kUpdateArchitecture);
  locations.cache = platform::homeDirectory() / ".cache" / "com.zyl.stream" / "updates" / platformFolder;
  locations.preferences = platform::applicationSupportDirectory() / "com.zyl.stream" / "automatic-updates";
  if (const auto frameworks = platform::Bundle::privateFrameworksDir()) {
    locations.helper = *frameworks / kHelperName;
    locations.bundle = frameworks->parent_path().parent_path();  // <prefix>/lib/zyl-stream
  }
  return locations;
}

}  // namespace zyl::player
