/*
 * Runs the helper as a child whose output and errors go to two files in memory, so it can never
 * block on a full pipe while nobody reads. A process descriptor serves for waiting with a time
 * limit and for reaping. status_ is set once the child is reaped, and both wait and the destructor
 * go by it.
 */
#include "update-helper/tests/support/helper_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/child_process.hpp"
#include "tests/support/owned_spawn.hpp"

namespace zyl::updates::test {
namespace {

// Looked up once and copied. Only the ids are used: the strings in the copy still point into
// storage that a later lookup may overwrite.
const passwd& nobody() {
  static const passwd entry = [] {
    const passwd* found = ::getpwnam("nobody");
    if (found == nullptr) throw std::runtime_error("no user nobody");
    return *found;
  }();
  return entry;
}

platform::UniqueFd memoryFile(const char* name) {
  platform::UniqueFd fd(::memfd_create(name, MFD_CLOEXEC));
  if (!fd) throw std::runtime_error("memfd_create failed");
  return fd;
}

// Reads at explicit offsets and leaves the file position alone, which is shared with the child
// writing to the same file. An error ends the text like the end of the file.
std::string contents(int fd) {
  std::string text;
  char block[4096];
  for (off_t offset = 0;;) {
    const auto count = ::pread(fd, block, sizeof block, offset);
    if (count <= 0) return text;
    text.append(block, static_cast<std::size_t>(count));
    offset += count;
  }
}

int decoded(const siginfo_t& info) {
  // Exit 7 gives 7; an end by SIGKILL, signal 9, gives 137.
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

}  // namespace

uid_t nobodyUser() { return nobody().pw_uid; }
gid_t nobodyGroup() { return nobody().pw_gid; }

HelperProcess::HelperProcess(const std::string& program, const std::vector<std::string>& words,
                             const std::map<std::string, std::string>& environment, RunAs runAs)
    : output_(memoryFile("helper-output")), errors_(memoryFile("helper-errors")) {
  std::vector<std::string> argumentStore;
  if (runAs == RunAs::unprivileged && ::geteuid() == 0)
    argumentStore = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobodyUser()),
                     "--regid=" + std::to_string(nobodyGroup()), "--clear-groups",
                    // A change of user clears the parent-death signal: set it again after.
                    "--pdeathsig=KILL", "--"};
  argumentStore.push_back(program);
  argumentStore.insert(argumentStore.end(), words.begin(), words.end());
  zyl::test::OwnedDescriptors descriptors;
  descriptors.output = output_.get();
  descriptors.error = errors_.get();
  pid_ = zyl::test::spawnOwned(argumentStore.front(), argumentStore, zyl::test::environmentWith(environment),
                               descriptors);
  pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  if (!pidfd_) throw std::runtime_error("pidfd_open failed");
}

HelperProcess::~HelperProcess() {
  // Once reaped, the process id may belong to another process, so it must not be signalled.
  if (status_) return;
  ::kill(pid_, SIGKILL);
  siginfo_t info{};
  ::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED);
}

HelperResult HelperProcess::wait(std::chrono::milliseconds timeout) {
  // A second call skips the waiting and returns the stored status with the same files read again.
  if (!status_) {
    pollfd ended{pidfd_.get(), POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&ended, 1, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) ::kill(pid_, SIGKILL);
    siginfo_t info{};
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED) != 0)
      throw std::runtime_error("waitid failed");
    // After a timeout the child has been killed and reaped, but -1 is reported instead of the 137
    // its end would decode to.
    status_ = ready > 0 ? decoded(info) : -1;
  }
  return {*status_, contents(output_.get()), contents(errors_.get())};
}

HelperResult runHelper(const std::string& program, const std::vector<std::string>& words,
                       const std::map<std::string, std::string>& environment, RunAs runAs) {
  return HelperProcess(program, words, environment, runAs).wait();
}

}  // namespace zyl::updates::test
