#pragma once
// The update helper run as a real process: as the user "nobody" through
// setpriv when the tests run as root (as the given user otherwise), with
// extra environment, its standard output and error kept apart, and no
// descriptor of the test beyond 0-2. Killed if it still runs when the
// object goes away.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::updates::test {

struct HelperResult {
  int status = -1;  // the exit status, 128 + signal, or -1 when it did not end in time
  std::string output;
  std::string errors;
};

enum class RunAs {
  unprivileged,  // "nobody" when the test is root, else the test's own user
  self,          // the test's own user, root included
};

// The user id and group id of "nobody".
uid_t nobodyUser();
gid_t nobodyGroup();

class HelperProcess {
 public:
  HelperProcess(const std::string& program, const std::vector<std::string>& words,
                const std::map<std::string, std::string>& environment = {}, RunAs runAs = RunAs::unprivileged);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // The helper's own process id (setpriv execs it in place).
  pid_t pid() const { return pid_; }
  // Waits for the end; kills the helper when `timeout` passes first.
  HelperResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(90));

 private:
  pid_t pid_ = -1;
  platform::UniqueFd pidfd_;
  platform::UniqueFd output_;
  platform::UniqueFd errors_;
  std::optional<int> status_;  // once reaped
};

// Starts the helper and waits for its end.
HelperResult runHelper(const std::string& program, const std::vector<std::string>& words,
                       const std::map<std::string, std::string>& environment = {},
                       RunAs runAs = RunAs::unprivileged);

}  // namespace zyl::updates::test
