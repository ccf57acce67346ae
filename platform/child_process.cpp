#include "platform/child_process.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include <asio/posix/stream_descriptor.hpp>

#include "platform/io_runtime.hpp"
#include "platform/main_queue.hpp"
#include "platform/spawn.hpp"

namespace zyl::platform {
namespace {

[[noreturn]] void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

int statusOf(const siginfo_t& info) { return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status; }

// Waits for the end of the child behind `pidfd` on the I/O runtime, reaps
// it and hands its status to `handler` (when there is one) on the main queue.
void watchEnd(UniqueFd pidfd, ChildProcess::TerminationHandler handler) {
  if (!pidfd) return;
  auto descriptor = std::make_shared<asio::posix::stream_descriptor>(ioContext(), pidfd.release());
  descriptor->async_wait(asio::posix::stream_descriptor::wait_read,
                         [descriptor, handler = std::move(handler)](const std::error_code& error) {
                           if (error) return;  // the runtime is going away with the process
                           siginfo_t info{};
                           int result;
                           do {
                             result = ::waitid(P_PIDFD, static_cast<id_t>(descriptor->native_handle()), &info, WEXITED);
                           } while (result != 0 && errno == EINTR);
                           if (result != 0 || !handler) return;
                           MainQueue::async([handler, status = statusOf(info)] { handler(status); });
                         });
}

// For destructors: a watch that cannot be set up leaves a zombie, not a crash.
void reapLater(UniqueFd pidfd) noexcept {
  try {
    watchEnd(std::move(pidfd), nullptr);
  } catch (...) {
  }
}

}  // namespace

ChildProcess ChildProcess::launch(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  if (!executable.is_absolute()) fail(EINVAL, "launch: not an absolute path");
  const std::string program = executable.string();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto child = spawnWatched(program, argv, SpawnDescriptors{});
  return ChildProcess(child.pid, std::move(child.pidfd));
}

pid_t ChildProcess::launchDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  return launch(executable, arguments).pid();  // the handle's end starts the silent reaper
}

pid_t ChildProcess::launchDetached(const std::filesystem::path& executable, const std::string& argumentZero,
                                   const std::vector<std::string>& arguments) {
  if (!executable.is_absolute()) fail(EINVAL, "launch: not an absolute path");
  std::vector<std::string> argv{argumentZero};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto child = spawnWatched(executable.string(), argv, SpawnDescriptors{});
  return ChildProcess(child.pid, std::move(child.pidfd)).pid();  // the handle's end starts the silent reaper
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    reapLater(std::move(pidfd_));
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { reapLater(std::move(pidfd_)); }

void ChildProcess::onTermination(TerminationHandler handler) { watchEnd(std::move(pidfd_), std::move(handler)); }

}  // namespace zyl::platform
