#include "app/instance_entry.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace zyl::app {

bool reviewRequested(const std::vector<std::string>& arguments, std::string_view identifier) {
  return std::find(arguments.begin(), arguments.end(), "--ui-review") != arguments.end() ||
         identifier == kReviewIdentifier;
}

std::filesystem::path instanceFolder(const std::filesystem::path& applicationSupport, std::string_view identifier) {
  return applicationSupport / std::string(identifier);
}

bool makeInstanceFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat status {};
  return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool takeInstanceLock(const std::filesystem::path& folder, int& ownerFD, std::string_view name) {
  const auto path = folder / std::string(name);
  ownerFD = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (ownerFD < 0) return false;
  return ::flock(ownerFD, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace zyl::app
