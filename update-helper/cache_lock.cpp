/*
 * Opens the lock file and blocks until its exclusive lock is granted, with the descriptor member
 * keeping it for the object's lifetime.
 */
#include "update-helper/cache_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "update-helper/failure.hpp"

namespace zyl::updates {

Lock::Lock(const std::filesystem::path& file)
    : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
  if (!fd_) throw Failure("cache_lock");
  struct stat attributes {};
  if (::fstat(fd_.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode)) throw Failure("cache_lock");
  int result = 0;
  // A signal can interrupt the wait without granting the lock, so it is asked for again.
  do result = ::flock(fd_.get(), LOCK_EX);
  while (result != 0 && errno == EINTR);
  if (result != 0) throw Failure("cache_lock");
}

}  // namespace zyl::updates
