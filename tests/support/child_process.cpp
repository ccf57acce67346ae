/*
 * Spawns a helper process with its standard output on a pipe and turns that pipe into lines, a
 * remainder and an exit status. Reads go through one buffer: fill appends whatever bytes arrive,
 * readLine cuts lines off its front and remainingOutput takes what is left. The exit status is
 * stored once the child is reaped, and both wait and the destructor consult it before touching the
 * pid again.
 */
#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "tests/support/owned_spawn.hpp"

extern char** environ;

namespace zyl::test {
namespace {
using Clock = std::chrono::steady_clock;

// An exit code passes through unchanged, while death by SIGKILL (9) gives 128 + 9 = 137.
int decodeStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }
}  // namespace

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    // Splits at the first equals sign, so "A=b=c" is name A with value "b=c"; an entry without one
    // is dropped.
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) merged[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
  return entries;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, bool withInput) {
  int pipeFds[2];
  // Close-on-exec keeps children started later from inheriting the write end, which would hold off
  // end of output after this child exits.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  platform::UniqueFd readEnd(pipeFds[0]);
  // Closes when the constructor returns. If the parent kept this end open, the read end would
  // never report end of output.
  platform::UniqueFd writeEnd(pipeFds[1]);
  platform::UniqueFd inputRead;
  if (withInput) {
    // A child that died before reading is a failed write, not a killed test.
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    inputRead = platform::UniqueFd(pipeFds[0]);
    input_ = platform::UniqueFd(pipeFds[1]);
  }

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  OwnedDescriptors descriptors;
  descriptors.output = writeEnd.get();
  if (inputRead) descriptors.input = inputRead.get();
  pid_ = spawnOwned(program, argv, environmentWith(environment), descriptors);
  output_ = std::move(readEnd);
}

bool ChildProcess::write(std::string_view text) {
  while (input_ && !text.empty()) {
    const ssize_t wrote = ::write(input_.get(), text.data(), text.size());
    // A signal that interrupts the call before any byte is written is no failure; partial writes
    // continue from the remaining text.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return static_cast<bool>(input_);
}

ChildProcess::~ChildProcess() {
  // A stored status means the child was already reaped and its pid may belong to another process,
  // so no signal is sent then.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
  }
  if (pid_ > 0) releaseOwned(pid_);
}

bool ChildProcess::fill(std::chrono::milliseconds timeout) {
  if (ended_) return false;
  pollfd descriptor{output_.get(), POLLIN, 0};
  const int ready = ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;
  char chunk[4096];
  const ssize_t got = ::read(output_.get(), chunk, sizeof chunk);
  // Poll also wakes on hang-up, so the end shows here as a zero read. The flag stays set and later
  // calls return at once.
  if (got <= 0) {
    ended_ = true;
    return false;
  }
  buffered_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Looks in the buffer first, since one read may bring several lines. With "a\nb" the call
    // returns "a"; "b" stays buffered, and if output ends there only remainingOutput returns it.
    const auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !fill(left)) return std::nullopt;
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = Clock::now() + timeout;
  while (true) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = decodeStatus(raw);
      return status_;
    }
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &raw, 0);
      // The timed-out call returns nothing, but the status is kept, so a later wait reports it,
      // 137 if the kill ended the child.
      status_ = decodeStatus(raw);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string ChildProcess::remainingOutput(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ended_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    fill(left);
  }
  return std::exchange(buffered_, {});
}

std::pair<int, std::string> runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds timeout) {
  ChildProcess child(program, arguments);
  // Drains output before waiting, because a child blocked on a full pipe would never exit. The
  // timeout covers this step only; the exit gets 5 s more, after which the child is killed and the
  // status is -1.
  std::string output = child.remainingOutput(timeout);
  const auto status = child.wait(std::chrono::seconds(5));
  return {status.value_or(-1), output};
}

}  // namespace zyl::test
