#include "update-helper/install/application_wait.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "platform/unique_fd.hpp"
#include "update-helper/failure.hpp"

namespace zyl::updates {
namespace {

// Whether the pidfd reads ready within `timeout`: the process has ended.
bool endedWithin(int pidfd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ended{pidfd, POLLIN, 0};
    const int ready = ::poll(&ended, 1, static_cast<int>(std::max(left.count(), std::int64_t{0})));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace

bool goneWithoutPidfd(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // "<pid> (<name>) <state> …": the name may hold anything, so the state
  // follows the last ')'.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

void waitForApplication(std::uint64_t word, std::size_t probes, const std::function<void()>& afterProbe) {
  // A larger word would become a negative pid: every process of the group or the system.
  if (word == 0 || word > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
    throw Failure("application_running");
  const auto pid = static_cast<pid_t>(word);
  platform::UniqueFd pidfd;
  for (std::size_t probe = 0; probe < probes; ++probe) {
    if (probe == 0) {
      pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
      if (!pidfd && errno == ESRCH) return;
    }
    if (pidfd ? endedWithin(pidfd.get(), std::chrono::milliseconds(0)) : goneWithoutPidfd(pid)) return;
    if (afterProbe) afterProbe();
    if (pidfd)
      (void)endedWithin(pidfd.get(), kProbeInterval);
    else
      std::this_thread::sleep_for(kProbeInterval);
  }
  throw Failure("application_running");
}

}  // namespace zyl::updates
