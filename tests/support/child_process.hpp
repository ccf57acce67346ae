#pragma once
// Starts a second process (a test helper executable) with arguments and
// extra environment, captures its standard output (and, when asked, feeds
// its standard input), and kills it if it is still running when the object
// goes away. It dies with the test process too, and its standard error is
// copied onto the test's (tests/support/owned_spawn.hpp).
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::test {

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {}, bool withInput = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Writes to the child's standard input (started withInput); false once
  // the child stopped reading.
  bool write(std::string_view text);
  // Ends the child's standard input.
  void closeInput() { input_.reset(); }
  // Reads one line of the child's output (without the line feed); nothing at
  // end of output or when `timeout` passes first.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Waits for the exit status; kills the child when `timeout` passes first
  // and returns nothing. A child ended by a signal reports 128 + signal.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Everything the child wrote after what readLine consumed, up to its exit.
  std::string remainingOutput(std::chrono::milliseconds timeout);

 private:
  bool fill(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  platform::UniqueFd output_;
  platform::UniqueFd input_;
  std::string buffered_;
  bool ended_ = false;
  std::optional<int> status_;
};

// This process's environment with `environment` added or replaced, as
// "NAME=value" entries for a child's envp.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& environment);

// Runs a program to its end and returns (exit status, output).
std::pair<int, std::string> runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace zyl::test
