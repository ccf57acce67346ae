#include "platform/launcher/process_handle.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace zyl::platform {
namespace {

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

// Collects the exit status of our own child; ECHILD for anyone else's.
void reap(int pidfd) {
  siginfo_t info{};
  while (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) != 0 && errno == EINTR) {
  }
}

// Waits, on its own thread, for processes whose handles went away before
// they ended, and reaps them.
class Reaper {
 public:
  static Reaper& shared() {
    static Reaper reaper;
    return reaper;
  }

  void adopt(UniqueFd pidfd) {
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(pidfd));
      if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
  }

  ~Reaper() {
    thread_.request_stop();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
  }

 private:
  Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void run(std::stop_token stop) {
    while (!stop.stop_requested()) {
      std::vector<pollfd> entries{{wake_.get(), POLLIN, 0}};
      {
        std::lock_guard lock(mutex_);
        for (const auto& fd : pending_) entries.push_back({fd.get(), POLLIN, 0});
      }
      if (::poll(entries.data(), entries.size(), -1) < 0 && errno != EINTR) return;
      std::uint64_t count;
      while (::read(wake_.get(), &count, sizeof count) > 0) {
      }
      std::lock_guard lock(mutex_);
      std::erase_if(pending_, [](const UniqueFd& fd) {
        if (!readable(fd.get())) return false;
        reap(fd.get());
        return true;
      });
    }
  }

  UniqueFd wake_;
  std::mutex mutex_;
  std::vector<UniqueFd> pending_;
  std::jthread thread_;  // last: stops and joins before the members it uses go
};

}  // namespace

std::shared_ptr<ProcessHandle> ProcessHandle::open(pid_t pid) {
  UniqueFd fd(pidfdOpen(pid));
  if (!fd) return nullptr;
  return std::make_shared<ProcessHandle>(std::move(fd), pid);
}

ProcessHandle::~ProcessHandle() {
  if (!pidfd_ || ended_) return;
  if (readable(pidfd_.get())) reap(pidfd_.get());
  else Reaper::shared().adopt(std::move(pidfd_));
}

bool ProcessHandle::isTerminated() {
  if (!ended_ && readable(pidfd_.get())) {
    reap(pidfd_.get());
    ended_ = true;
  }
  return ended_;
}

bool ProcessHandle::signal(int number) {
  if (isTerminated()) return false;
  return ::syscall(SYS_pidfd_send_signal, pidfd_.get(), number, nullptr, 0) == 0;
}

bool ProcessHandle::terminate() { return signal(SIGTERM); }

bool ProcessHandle::forceTerminate() { return signal(SIGKILL); }

}  // namespace zyl::platform
