#include "update-helper/mounted.hpp"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "update-helper/failure.hpp"
#include "update-helper/native.hpp"
#include "update-helper/package.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

constexpr const char* kExtractor = "/usr/bin/dpkg-deb";

// A package may hold folders its owner cannot write: open them first, so
// that what lies inside can be removed. Links are never followed.
void removeContents(const std::filesystem::path& folder) noexcept {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return;
  for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->symlink_status(error).type() == std::filesystem::file_type::directory)
      std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
  }
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    std::filesystem::remove_all(entry->path(), error);
}

void freshFolder(const std::filesystem::path& folder) {
  removeContents(folder);
  std::filesystem::remove_all(folder);
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path());
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

}  // namespace

Mounted::Mounted(std::filesystem::path mountPoint) : mountPoint_(std::move(mountPoint)) {
  freshFolder(mountPoint_);
  mounted_ = true;
  if (native::run({kExtractor, "--extract", native::utf8(package()), native::utf8(mountPoint_) + "/"}) != 0) {
    removeContents(mountPoint_);
    mounted_ = false;
    throw Failure("package_mount");
  }
  // The extraction gives the folder the mode of the package's root; it
  // stays closed to others like the cache around it.
  std::error_code error;
  std::filesystem::permissions(mountPoint_, std::filesystem::perms::owner_all, error);
  if (error) {
    removeContents(mountPoint_);
    mounted_ = false;
    throw std::filesystem::filesystem_error("cannot close the mount point to others", mountPoint_, error);
  }
}

Mounted::~Mounted() {
  if (mounted_) removeContents(mountPoint_);
}

std::filesystem::path Mounted::application() const {
  const std::filesystem::path prefix(packagePrefix());
  const auto holder = mountPoint_ / prefix.parent_path();
  struct stat attributes {};
  if (::lstat(holder.c_str(), &attributes) != 0 || !S_ISDIR(attributes.st_mode)) throw Failure("package_identity");
  int folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(holder))
    if (entry.is_directory()) ++folders;  // a link to a folder counts too
  const auto application = mountPoint_ / prefix;
  if (folders != 1 || ::lstat(application.c_str(), &attributes) != 0 || !S_ISDIR(attributes.st_mode))
    throw Failure("package_identity");
  return application;
}

}  // namespace zyl::updates
