#include "update-helper/package.hpp"

#include <sys/stat.h>

#include "update-helper/application_check.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/mounted.hpp"
#include "update-helper/settings.hpp"

namespace zyl::updates {

std::filesystem::path package() {
  const auto& platform = settings().platform;
  const char* extension = platform == "macos" ? ".dmg" : platform == "windows" ? ".exe" : ".deb";
  return settings().cache / (std::string("package") + extension);
}

void verify(const Release& release) {
  const auto path = package();
  struct stat attributes {};
  if (::lstat(path.c_str(), &attributes) != 0 || S_ISLNK(attributes.st_mode) || !S_ISREG(attributes.st_mode) ||
      static_cast<std::uint64_t>(attributes.st_size) != release.bytes || digest(path) != release.sha256)
    throw Failure("checksum");
  const Mounted mounted(settings().cache / "mounted");
  if (!apple_app(mounted.application(), release.version)) throw Failure("signature");
}

}  // namespace zyl::updates
