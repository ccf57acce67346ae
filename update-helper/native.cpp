/*
 * Starts programs by absolute path with their output on a pipe and turns their end into an exit
 * status or -1. run does it in one call: it keeps a bounded part of the output and returns once
 * the child is reaped. ProgramOutput leaves the child running while the caller reads; the caller
 * then calls finish for the status, or lets the destructor kill the child.
 */
#include "update-helper/native.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/spawn.hpp"
#include "platform/unique_fd.hpp"
#include "update-helper/failure.hpp"

namespace zyl::updates::native {
namespace {

constexpr std::size_t kReadBlock = 4096;

// A pipe end moved to a descriptor of 3 or more that closes on exec, so
// that setting up the child's 0 to 2 never overwrites it.
platform::UniqueFd liftedAboveStandard(platform::UniqueFd end) {
  if (!end) return {};
  platform::UniqueFd lifted(::fcntl(end.get(), F_DUPFD_CLOEXEC, 3));
  return lifted;
}

int waitFor(pid_t pid) {
  int status = 0;
  pid_t waited = -1;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void drain(int readEnd, std::string& kept) {
  char block[kReadBlock];
  for (;;) {
    const auto count = ::read(readEnd, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    // Once the limit is reached the room is 0 and reading goes on without keeping: with 65000
    // bytes kept, a block of 4096 adds only 536.
    const auto room = kOutputLimit - kept.size();
    kept.append(block, std::min(room, static_cast<std::size_t>(count)));
  }
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::string* output) {
  try {
    if (arguments.empty() || arguments.front().empty() || arguments.front().front() != '/') return -1;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    auto readEnd = liftedAboveStandard(platform::UniqueFd(ends[0]));
    auto writeEnd = liftedAboveStandard(platform::UniqueFd(ends[1]));
    if (!readEnd || !writeEnd) return -1;

    // Reserved before the child exists: nothing below can fail to allocate
    // and leave it unwaited.
    std::string kept;
    kept.reserve(kOutputLimit);

    pid_t pid = -1;
    const int started = platform::spawnProgram(pid, arguments.front(), arguments,
                                               {platform::SpawnDescriptors::kDevNull, writeEnd.get(), writeEnd.get()});
    // The parent's copy of the write end has to close first: a pipe reports its end only when no
    // writer is left, so drain would wait forever.
    writeEnd.reset();
    if (started != 0) return -1;

    // Drained before the wait: a child blocked on a full pipe would never exit, and waitpid would
    // never return.
    drain(readEnd.get(), kept);
    readEnd.reset();
    const int status = waitFor(pid);
    if (output != nullptr) *output = std::move(kept);
    return status;
  } catch (...) {
    return -1;  // no memory for the argument vector or the output
  }
}

ProgramOutput::ProgramOutput(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments.front().empty() || arguments.front().front() != '/')
    throw Failure("package_mount");
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) throw Failure("package_mount");
  auto readEnd = liftedAboveStandard(platform::UniqueFd(ends[0]));
  auto writeEnd = liftedAboveStandard(platform::UniqueFd(ends[1]));
  if (!readEnd || !writeEnd) throw Failure("package_mount");
  const int started = platform::spawnProgram(
      pid_, arguments.front(), arguments,
      {platform::SpawnDescriptors::kDevNull, writeEnd.get(), platform::SpawnDescriptors::kDevNull});
  if (started != 0) {
    pid_ = -1;
    throw Failure("package_mount");
  }
  // The local write end closes when the constructor returns, which lets read see the end of the
  // output.
  output_ = std::move(readEnd);
}

ProgramOutput::~ProgramOutput() {
  // finish leaves -1 here, so a process id already reaped, and perhaps given to another process,
  // is not signalled.
  if (pid_ < 0) return;
  output_.reset();
  ::kill(pid_, SIGKILL);
  (void)waitFor(pid_);
}

std::size_t ProgramOutput::read(char* buffer, std::size_t size) {
  for (;;) {
    const auto count = ::read(output_.get(), buffer, size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw Failure("package_mount");
    return static_cast<std::size_t>(count);
  }
}

int ProgramOutput::finish() {
  // A program still writing at this point meets a closed pipe and may die of SIGPIPE, which
  // answers -1; a caller that needs the real status reads to the end first.
  output_.reset();
  const int status = waitFor(pid_);
  pid_ = -1;
  return status;
}

std::filesystem::path path(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string utf8(const std::filesystem::path& path) { return path.native(); }

}  // namespace zyl::updates::native
