#pragma once
// A program started as a child process: an absolute path run directly (no
// shell, no search of PATH) with its arguments and this process's
// environment, standard input, output and error on /dev/null, and no other
// descriptor of this process (the child must not keep a lock file or a
// socket of ours alive after we are gone). Its end is watched for that one
// process only, through a pidfd on the platform's I/O runtime; nothing here
// ever waits for "any child".
//
// launch() may be called from any thread and never waits for the child.
// The handle is movable; a child whose handle goes away without a watch is
// still reaped when it ends, silently.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::platform {

class ChildProcess {
 public:
  // The child's exit status, or 128 + the number of the signal that ended it.
  using TerminationHandler = std::function<void(int status)>;

  // argv is `executable` followed by `arguments`. Throws std::system_error
  // when the path is not absolute (EINVAL) or the program cannot be started.
  static ChildProcess launch(const std::filesystem::path& executable, const std::vector<std::string>& arguments);
  // The same, for a child nobody waits for: it may outlive this process,
  // and is reaped while this process lives. Answers its process id.
  static pid_t launchDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments);
  // The same with `argumentZero` as argv[0] (for a program started through
  // a descriptor's /proc path, which should still see its own name).
  static pid_t launchDetached(const std::filesystem::path& executable, const std::string& argumentZero,
                              const std::vector<std::string>& arguments);

  ChildProcess(ChildProcess&& other) noexcept = default;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Posts `handler` with the exit status to the main queue once the child
  // has ended (right away when it already has). Once per child: later calls
  // do nothing.
  void onTermination(TerminationHandler handler);

 private:
  ChildProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

  pid_t pid_ = -1;
  UniqueFd pidfd_;  // held until a watch takes it
};

}  // namespace zyl::platform
