#include "update-helper/install/installation_target.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "update-helper/application_check.hpp"
#include "update-helper/cache_files.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

bool placedAsThePackagePlacesIt(const std::filesystem::path& target) {
  struct stat attributes {};
  return target.has_root_directory() && target.native() == target.lexically_normal().native() &&
         target.has_filename() && target.filename() == std::filesystem::path(packagePrefix()).filename() &&
         ::lstat(target.c_str(), &attributes) == 0 && !S_ISLNK(attributes.st_mode);
}

std::string recordedVersion(const std::filesystem::path& target) {
  try {
    const auto record = fields(read(target / kBundleRecord));
    const auto found = record.find("version");
    if (found != record.end()) return found->second;
  } catch (const Failure&) {
  }
  throw Failure("installation_target");
}

}  // namespace

bool taken(const std::filesystem::path& path) {
  struct stat attributes {};
  return ::lstat(path.c_str(), &attributes) == 0 || errno != ENOENT;
}

void checkInstallationTarget(const std::filesystem::path& target, const Version& release) {
  if (!placedAsThePackagePlacesIt(target) || !apple_app(target, "")) throw Failure("installation_target");
  if (!(release > version(recordedVersion(target)))) throw Failure("downgrade");
  if (taken(target / kStoreReceipt)) throw Failure("store_managed");
}

}  // namespace zyl::updates
