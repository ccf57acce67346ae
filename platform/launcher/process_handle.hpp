#pragma once
// A handle on a process through a pidfd: signals go to that process and no
// other, and its end shows as the descriptor turning readable. A process
// that is our own child is reaped once it has ended, by the handle or, when
// the handle goes away first, by a process-wide reaper thread.
#include <sys/types.h>

#include "platform/launcher/application_workspace.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::platform {

class ProcessHandle final : public MacRunningApplicationHandle {
 public:
  // None when the process is already gone.
  static std::shared_ptr<ProcessHandle> open(pid_t pid);

  explicit ProcessHandle(UniqueFd pidfd, pid_t pid) : pidfd_(std::move(pidfd)), pid_(pid) {}
  ~ProcessHandle() override;

  pid_t pid() const { return pid_; }
  bool isTerminated() override;
  bool terminate() override;
  bool forceTerminate() override;

 private:
  bool signal(int number);

  UniqueFd pidfd_;
  pid_t pid_;
  bool ended_ = false;
};

}  // namespace zyl::platform
