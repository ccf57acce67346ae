/*
 * Takes the lock a running application holds, by polling a bounded number of times instead of
 * blocking.
 */
#include "update-helper/install/application_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/application_support.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/install/application_wait.hpp"

namespace zyl::updates {

std::filesystem::path applicationLockFile() {
  return platform::applicationSupportDirectory() / "com.zyl.stream" / "frontend.lock";
}

ApplicationLock::ApplicationLock(const std::filesystem::path& file, std::size_t probes) {
  std::error_code ignored;
  // Only the last folder gets mode 0700; its parents get the default mode. Errors here are passed
  // over because the open below fails if the folder is still missing.
  if (!std::filesystem::exists(file.parent_path(), ignored)) {
    std::filesystem::create_directories(file.parent_path().parent_path(), ignored);
    (void)::mkdir(file.parent_path().c_str(), 0700);
  }
  fd_.reset(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd_) throw Failure("application_running");
  for (std::size_t probe = 0; probe < probes; ++probe) {
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return;
    // An interrupted try uses up a probe like a held lock does; other errors end the loop at once.
    // With zero probes the lock is never tried and the constructor throws.
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    std::this_thread::sleep_for(kProbeInterval);
  }
  throw Failure("application_running");
}

}  // namespace zyl::updates
