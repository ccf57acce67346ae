#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include <asio/posix/stream_descriptor.hpp>

#include "platform/io_runtime.hpp"
#include "platform/main_queue.hpp"

extern char** environ;

namespace zyl::platform {
namespace {

[[noreturn]] void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

// Owns the attributes of one posix_spawn call.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;

  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Descriptors opened without O_CLOEXEC, by us or a library, end here.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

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
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  {
    SpawnSetup setup;
    const int result = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) fail(result, "posix_spawn");
  }
  // Our own child, not yet reaped: its pid cannot have been reused.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) {
    const int error = errno;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    fail(error, "pidfd_open");
  }
  return ChildProcess(pid, std::move(pidfd));
}

pid_t ChildProcess::launchDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  return launch(executable, arguments).pid();  // the handle's end starts the silent reaper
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
