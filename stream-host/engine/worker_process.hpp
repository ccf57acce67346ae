#pragma once
// One child process whose standard input and output are pipes to us and
// whose standard error is ours, started with posix_spawn and watched through
// a pidfd on a thread of its own. The child keeps none of our other
// descriptors and starts with default signal handling.
//
// The watch thread hands the child's output to `output` as it arrives and,
// once the child has ended and its remaining output is read, its exit
// status (128 + signal number when a signal ended it) to `ended`, exactly
// once. Both handlers run on that thread; a handler may drop the last
// reference to its WorkerProcess.
//
// write(), closeInput(), terminate() and running() may be called from any
// thread. Destruction closes the child's input, the signal for a worker to
// end, and (off the watch thread) waits until the child has ended, killing
// it when it still runs kGraceAfterInputClosed later; `ended` still runs.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::host {

class WorkerProcess {
 public:
  struct Handlers {
    std::function<void(std::string_view bytes)> output;
    std::function<void(int status)> ended;
  };

  static constexpr std::chrono::seconds kGraceAfterInputClosed{2};

  // Starts `executable` with `arguments` after its own name. Throws
  // std::system_error when it cannot be started. Also makes writes to a
  // child that has gone fail with EPIPE instead of ending this process
  // (SIGPIPE is ignored from the first launch on).
  static std::shared_ptr<WorkerProcess> launch(const std::string& executable, const std::vector<std::string>& arguments,
                                               Handlers handlers);

  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Writes all of `bytes` to the child's input, one writer at a time, so
  // lines never interleave. False when the input is closed, the child has
  // gone, or `timeout` passes first (a child that stopped reading).
  bool write(std::string_view bytes, std::chrono::nanoseconds timeout);
  void closeInput();
  // True until the watch thread has seen the child end.
  bool running() const;
  // Asks the child to end (SIGTERM); false when it has already ended.
  bool terminate();

 private:
  struct Watch;
  WorkerProcess(pid_t pid, platform::UniqueFd input, std::shared_ptr<Watch> watch);

  const pid_t pid_;
  std::mutex inputLock_;
  platform::UniqueFd input_;
  const std::shared_ptr<Watch> watch_;
  std::jthread thread_;  // last: joined (or detached) before the rest goes
};

}  // namespace zyl::host
