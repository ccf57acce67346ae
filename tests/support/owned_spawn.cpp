#include "tests/support/owned_spawn.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/unique_fd.hpp"

namespace zyl::test {
namespace {

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void becomeProgram(pid_t parent, const char* program, char* const* argv, char* const* envp, int input,
                                int output, int error, int report) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // the test ended before the line above
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // An ignored signal stays ignored across exec (the tests ignore SIGPIPE).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &fallback, nullptr);
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int sources[3] = {input < 0 ? devNull : input, output < 0 ? devNull : output, error < 0 ? devNull : error};
  for (int target = 0; target < 3; ++target) {
    if (sources[target] < 0 || ::dup2(sources[target], target) < 0) ::_exit(127);
  }
  // Nothing else of the test's: a socket or lock it held would outlive it.
  if (report > 3) ::syscall(SYS_close_range, 3U, static_cast<unsigned>(report - 1), 0U);
  ::syscall(SYS_close_range, static_cast<unsigned>(report + 1), UINT_MAX, 0U);
  ::execve(program, argv, envp);
  const int failure = errno;
  (void)!::write(report, &failure, sizeof failure);
  ::_exit(127);
}

struct Request {
  const char* program;
  char* const* argv;
  char* const* envp;
  OwnedDescriptors descriptors;
  int network = -1;  // the caller's network namespace
  pid_t release = 0;  // instead of a spawn: the child whose relay goes now
  pid_t pid = -1;
  int failure = 0;
  bool done = false;
};

class Supervisor;
std::atomic<Supervisor*> current{nullptr};
// The parent's, in a forked copy: kept reachable, so the copy's leak check
// does not count the memory of a thread that is not there.
std::atomic<Supervisor*> inherited{nullptr};

// The supervising thread: forks every child and copies their standard
// error. Never destroyed: it runs until the process ends, which is what
// the children's parent-death signal waits for. A forked copy of the test
// process (a death test) has none of its threads and makes its own.
class Supervisor {
 public:
  static Supervisor& instance() {
    static const bool forgetInChildren = [] {
      ::pthread_atfork(nullptr, nullptr, [] { inherited.store(current.exchange(nullptr)); });
      return true;
    }();
    (void)forgetInChildren;
    if (Supervisor* running = current.load()) return *running;
    auto* made = new Supervisor();
    Supervisor* none = nullptr;
    if (!current.compare_exchange_strong(none, made)) {
      delete made;  // another thread's came first
      return *none;
    }
    return *made;
  }

  void spawn(Request& request) {
    std::call_once(started_, [this] { std::thread([this] { run(); }).detach(); });
    std::unique_lock lock(mutex_);
    pending_.push_back(&request);
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    served_.wait(lock, [&] { return request.done; });
  }

 private:
  Supervisor() : wake_(::eventfd(0, EFD_CLOEXEC)) {
    if (wake_ < 0) throw std::runtime_error("eventfd failed");
  }
  ~Supervisor() { ::close(wake_); }

  void run() {
    // The test's signal handlers never run here; each child unblocks them.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
      auto& watched = watched_;
      watched.assign(1, pollfd{wake_, POLLIN, 0});
      for (const Relay& relay : relayed_) watched.push_back({relay.open ? relay.fd : -1, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), -1) < 0) continue;
      for (std::size_t i = 0; i < relayed_.size(); ++i) {
        // Ended, the pipe stays open until its child is released, as the
        // child's output pipe does: a test counting descriptors sees both go together.
        if (watched[i + 1].revents != 0 && !copyToStandardError(relayed_[i].fd)) relayed_[i].open = false;
      }
      if (watched[0].revents != 0) servePending();
    }
  }

  static bool hasInput(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
  }

  static bool copyToStandardError(int fd) {
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    for (ssize_t written = 0; written < got;) {
      const ssize_t now = ::write(STDERR_FILENO, chunk + written, static_cast<std::size_t>(got - written));
      if (now < 0 && errno == EINTR) continue;
      if (now <= 0) break;
      written += now;
    }
    return true;
  }

  void servePending() {
    std::uint64_t count = 0;
    (void)!::read(wake_, &count, sizeof count);
    std::deque<Request*> requests;
    {
      std::lock_guard lock(mutex_);
      requests.swap(pending_);
    }
    for (Request* request : requests) {
      serve(*request);
      std::lock_guard lock(mutex_);
      request->done = true;
    }
    served_.notify_all();
  }

  // A namespace is per thread: a child forked here is made in the network
  // namespace of the thread that asked (a test may have entered one).
  static bool sameNamespace(int a, int b) {
    struct stat first {}, second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
  }

  void serve(Request& request) {
    if (request.release > 0) {
      for (auto relay = relayed_.begin(); relay != relayed_.end(); ++relay) {
        if (relay->pid != request.release) continue;
        // What it wrote last, then the pipe goes.
        while (relay->open && copyToStandardError(relay->fd) && hasInput(relay->fd)) {
        }
        ::close(relay->fd);
        relayed_.erase(relay);
        break;
      }
      return;
    }
    const platform::UniqueFd own(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    const bool elsewhere = request.network >= 0 && own && !sameNamespace(request.network, own.get());
    if (elsewhere && ::setns(request.network, CLONE_NEWNET) != 0) {
      request.failure = errno;
      return;
    }
    forkChild(request);
    // Back home for the next request; failing that, nothing here can be trusted.
    if (elsewhere && ::setns(own.get(), CLONE_NEWNET) != 0) std::abort();
  }

  void forkChild(Request& request) {
    int relay[2] = {-1, -1};
    int error = request.descriptors.error;
    if (error == OwnedDescriptors::kRelayed) {
      if (::pipe2(relay, O_CLOEXEC) != 0) {
        request.failure = errno;
        return;
      }
      error = relay[1];
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      request.failure = errno;
      if (relay[0] >= 0) ::close(relay[0]), ::close(relay[1]);
      return;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      becomeProgram(parent, request.program, request.argv, request.envp, request.descriptors.input,
                    request.descriptors.output, error, report[1]);
    }
    ::close(report[1]);
    if (relay[1] >= 0) ::close(relay[1]);
    if (pid < 0) {
      request.failure = errno;
    } else {
      int failure = 0;
      ssize_t got;
      do got = ::read(report[0], &failure, sizeof failure);
      while (got < 0 && errno == EINTR);
      if (got == sizeof failure) {
        ::waitpid(pid, nullptr, 0);
        request.failure = failure;
      } else {
        request.pid = pid;
      }
    }
    ::close(report[0]);
    if (relay[0] < 0) return;
    if (request.pid > 0) {
      relayed_.push_back({request.pid, relay[0], true});
    } else {
      ::close(relay[0]);
    }
  }

  const int wake_;
  std::once_flag started_;
  std::mutex mutex_;
  std::condition_variable served_;
  std::deque<Request*> pending_;
  struct Relay {
    pid_t pid;
    int fd;
    bool open;  // not yet at its end
  };
  std::vector<Relay> relayed_;  // the supervising thread's alone
  std::vector<pollfd> watched_;  // the same
};

}  // namespace

void prepareOwnedSpawns() { Supervisor::instance(); }

pid_t spawnOwned(const std::string& program, const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment, const OwnedDescriptors& descriptors) {
  std::vector<std::string> words = argv;
  std::vector<char*> argumentPointers;
  for (auto& word : words) argumentPointers.push_back(word.data());
  argumentPointers.push_back(nullptr);
  std::vector<std::string> entries = environment;
  std::vector<char*> environmentPointers;
  for (auto& entry : entries) environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);

  const platform::UniqueFd network(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
  Request request{program.c_str(), argumentPointers.data(), environmentPointers.data(), descriptors, network.get()};
  Supervisor::instance().spawn(request);
  if (request.pid <= 0) {
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(request.failure));
  }
  return request.pid;
}

void releaseOwned(pid_t pid) {
  Request request{nullptr, nullptr, nullptr, {}, -1, pid};
  Supervisor::instance().spawn(request);
}

pid_t forkOwned() {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  const int devNull = ::open("/dev/null", O_RDWR);
  if (devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0 || ::dup2(devNull, STDERR_FILENO) < 0) ::_exit(127);
  return 0;
}

}  // namespace zyl::test
