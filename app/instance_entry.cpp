/*
 * Works out review mode and the instance's folder, opens that folder and takes a lock file inside
 * it. The lock is opened relative to a folder descriptor, so the folder has to be opened first.
 */
#include "app/instance_entry.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace zyl::app {

bool reviewRequested(const std::vector<std::string>& arguments, std::string_view identifier) {
  return std::find(arguments.begin(), arguments.end(), "--ui-review") != arguments.end() ||
         identifier == kReviewIdentifier;
}

std::filesystem::path instanceFolder(const std::filesystem::path& applicationSupport, std::string_view identifier) {
  return applicationSupport / std::string(identifier);
}

platform::PrivateFolder openInstanceFolder(const std::filesystem::path& folder) {
  return platform::openPrivateFolder(folder, {.create = true});
}

InstanceLock takeInstanceLock(int folder, int& ownerFD, std::string_view name) {
  const std::string file(name);
  platform::UniqueFd lock = platform::openPrivateFile(folder, file, O_RDWR | O_CREAT, 0600);
  if (!lock) {
    // Saved at once, because building the message below may change errno.
    const int error = errno;
    ownerFD = -1;
    const std::string why = error == ELOOP   ? "is a link"
                            : error == EPERM ? "is not this user's alone"
                                             : std::string("cannot be opened: ") + std::strerror(error);
    return {InstanceLock::Outcome::refused, why};
  }
  // Released from its owner, which would otherwise close the file on return and drop the lock. The
  // caller gets an open descriptor for held as well as for taken.
  ownerFD = lock.release();
  if (::flock(ownerFD, LOCK_EX | LOCK_NB) != 0) return {InstanceLock::Outcome::held, {}};
  return {InstanceLock::Outcome::taken, {}};
}

}  // namespace zyl::app
