/*
 * Starts programs through posix_spawn and reports failures as error numbers, or as exceptions when
 * a pidfd is wanted too. A setup object first collects the descriptor actions and signal
 * attributes, which the child applies before the program begins. The watched variant builds on the
 * plain one and leaves no child behind when it throws.
 */
#include "platform/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace zyl::platform {
namespace {

// Owns the file actions and attributes of one posix_spawn call.
class SpawnSetup {
 public:
  SpawnSetup() {
    // Each flag records one successful init, so the destructor destroys only what was really
    // initialised.
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0, or the first error number.
  int prepare(const SpawnDescriptors& descriptors) {
    if (!actionsReady_ || !attributesReady_) return ENOMEM;
    const int standard[] = {descriptors.input, descriptors.output, descriptors.error};
    // An inherited descriptor gets no action at all, which leaves the child's copy as it is here.
    for (int fd = 0; fd < 3; ++fd) {
      const int source = standard[fd];
      int result = 0;
      if (source == SpawnDescriptors::kDevNull) {
        result = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
      } else if (source != SpawnDescriptors::kInherited) {
        result = posix_spawn_file_actions_adddup2(&actions_, source, fd);
      }
      if (result != 0) return result;
    }
    // Descriptors opened without O_CLOEXEC, by us or a library, end here.
    if (const int result = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1); result != 0) {
      return result;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    if (const int result = posix_spawnattr_setsigmask(&attributes_, &none); result != 0) return result;
    if (const int result = posix_spawnattr_setsigdefault(&attributes_, &all); result != 0) return result;
    // Without these flags posix_spawn would ignore both signal sets stored above.
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actionsReady_ = false;
  bool attributesReady_ = false;
};

}  // namespace

int spawnProgram(pid_t& pid, const std::string& program, const std::vector<std::string>& argv,
                 const SpawnDescriptors& descriptors) {
  if (program.empty() || program.front() != '/' || argv.empty()) return EINVAL;
  // The pointers borrow the strings in argv, which outlive the call; the const_cast only satisfies
  // the C signature, and the list must end in a null pointer.
  std::vector<char*> words;
  words.reserve(argv.size() + 1);
  for (const auto& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  SpawnSetup setup;
  if (const int result = setup.prepare(descriptors); result != 0) return result;
  return ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), words.data(), environ);
}

SpawnedChild spawnWatched(const std::string& program, const std::vector<std::string>& argv,
                          const SpawnDescriptors& descriptors) {
  SpawnedChild child;
  if (const int result = spawnProgram(child.pid, program, argv, descriptors); result != 0) {
    throw std::system_error(result, std::generic_category(), "posix_spawn");
  }
  child.pidfd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
  if (!child.pidfd) {
    // Saved first because kill and waitpid may overwrite errno.
    const int error = errno;
    ::kill(child.pid, SIGKILL);
    // A signal can interrupt the wait, and giving up then would leave a zombie.
    while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(error, std::generic_category(), "pidfd_open");
  }
  return child;
}

}  // namespace zyl::platform
