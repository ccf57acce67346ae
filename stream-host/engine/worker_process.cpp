/*
 * Runs a child process over two pipes, with one watch thread that polls the child's pidfd, its
 * output and an eventfd written by the destructor. launch() makes the descriptors, spawns the
 * child and moves what the thread needs into Watch, while the WorkerProcess keeps the write end of
 * the input. Watch is shared by both sides, so the loop can finish after its owner has gone.
 * Callers reach the loop through the atomic `ended`, the eventfd and the pidfd; inputLock_ guards
 * the input alone.
 */
#include "stream-host/engine/worker_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include "platform/spawn.hpp"

namespace zyl::host {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Rounds up so that a loop does not spin on a timeout of 0 just before its deadline: 1.2 ms gives
// 2. Time already past gives 0, since poll takes a negative value as endless. 90 s is cut to
// 60'000; both callers loop and compute the rest again.
int milliseconds(Clock::duration duration) {
  const auto count = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  return count <= 0 ? 0 : static_cast<int>(std::min<decltype(count)>(count, 60'000));
}

bool sendSignal(int pidfd, int number) { return ::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0) == 0; }

}  // namespace

// What the watch thread uses; shared so that the thread may outlive its
// WorkerProcess when that goes away on the thread itself.
struct WorkerProcess::Watch {
  Handlers handlers;
  platform::UniqueFd pidfd;
  platform::UniqueFd output;
  platform::UniqueFd wake;  // eventfd: the owner went away
  std::atomic<bool> ended{false};

  enum class Read { data, nothing, ended };

  // Hands on one chunk of what is there.
  Read readOutput() {
    char chunk[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(output.get(), chunk, sizeof chunk);
      if (got > 0) {
        handlers.output(std::string_view(chunk, static_cast<std::size_t>(got)));
        return Read::data;
      }
      if (got < 0 && errno == EINTR) continue;
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Read::nothing : Read::ended;
    }
  }

  // Called once the pidfd is readable. An exit with code 3 gives 3, an end by SIGKILL (9) gives
  // 137.
  int reap() {
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED) != 0 && errno == EINTR) {
    }
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  }

  void run() {
    bool outputOpen = true;
    bool closing = false;
    Clock::time_point killAt = Clock::time_point::max();
    for (;;) {
      // The wake stays readable once written: after it is seen, it is left out.
      pollfd entries[3] = {{pidfd.get(), POLLIN, 0}, {closing ? -1 : wake.get(), POLLIN, 0}, {outputOpen ? output.get() : -1, POLLIN, 0}};
      const int timeout = killAt == Clock::time_point::max() ? -1 : milliseconds(killAt - Clock::now());
      if (::poll(entries, 3, timeout) < 0 && errno != EINTR) return;
      // One chunk a round, so a child that writes without pause cannot hold off the wake or the
      // kill. A hang-up sets revents too; the read then returns 0 and the pipe leaves the poll
      // set, which it would otherwise wake at once each time.
      if (entries[2].revents != 0) outputOpen = readOutput() != Read::ended;
      if (entries[1].revents != 0 && !closing) {
        closing = true;
        killAt = Clock::now() + kGraceAfterInputClosed;
      }
      if (closing && Clock::now() >= killAt) {
        sendSignal(pidfd.get(), SIGKILL);
        killAt = Clock::time_point::max();
      }
      if (entries[0].revents != 0) {
        // The last replies come before the news of the end.
        while (outputOpen && readOutput() == Read::data) {
        }
        const int status = reap();
        // Set before the handler runs, so running() is already false inside it.
        ended = true;
        handlers.ended(status);
        return;
      }
    }
  }
};

std::shared_ptr<WorkerProcess> WorkerProcess::launch(const std::string& executable,
                                                     const std::vector<std::string>& arguments, Handlers handlers) {
  static std::once_flag ignorePipeSignal;
  std::call_once(ignorePipeSignal, [] { std::signal(SIGPIPE, SIG_IGN); });

  int inputPipe[2];
  if (::pipe2(inputPipe, O_CLOEXEC) != 0) fail(errno, "pipe");
  platform::UniqueFd childInput(inputPipe[0]);
  platform::UniqueFd input(inputPipe[1]);
  int outputPipe[2];
  if (::pipe2(outputPipe, O_CLOEXEC) != 0) fail(errno, "pipe");
  platform::UniqueFd output(outputPipe[0]);
  platform::UniqueFd childOutput(outputPipe[1]);
  platform::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) fail(errno, "eventfd");

  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The worker's errors go where ours go.
  auto child = platform::spawnWatched(
      executable, argv, {childInput.get(), childOutput.get(), platform::SpawnDescriptors::kInherited});
  // Our copies of the child's ends must go: a held write end would keep the output from reaching
  // its end, a held read end would keep writes to a dead child from failing with EPIPE.
  childInput.reset();
  childOutput.reset();
  const pid_t pid = child.pid;
  platform::UniqueFd pidfd = std::move(child.pidfd);
  setNonBlocking(input.get());
  setNonBlocking(output.get());

  auto watch = std::make_shared<Watch>();
  watch->handlers = std::move(handlers);
  watch->pidfd = std::move(pidfd);
  watch->output = std::move(output);
  watch->wake = std::move(wake);
  return std::shared_ptr<WorkerProcess>(new WorkerProcess(pid, std::move(input), std::move(watch)));
}

// The thread holds its own reference, which keeps Watch alive after a detach. It starts here, so a
// handler can run before launch() has returned.
WorkerProcess::WorkerProcess(pid_t pid, platform::UniqueFd input, std::shared_ptr<Watch> watch)
    : pid_(pid), input_(std::move(input)), watch_(std::move(watch)), thread_([watch = watch_] { watch->run(); }) {}

WorkerProcess::~WorkerProcess() {
  closeInput();
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(watch_->wake.get(), &one, sizeof one);
  // A handler that drops the last reference brings us here on the watch thread, which cannot join
  // itself. On other threads the jthread member joins after this body.
  if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
}

bool WorkerProcess::write(std::string_view bytes, std::chrono::nanoseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::lock_guard lock(inputLock_);
  while (!bytes.empty()) {
    if (!input_) return false;
    const ssize_t written = ::write(input_.get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    pollfd entry{input_.get(), POLLOUT, 0};
    ::poll(&entry, 1, milliseconds(left));
  }
  return true;
}

void WorkerProcess::closeInput() {
  std::lock_guard lock(inputLock_);
  input_.reset();
}

bool WorkerProcess::running() const { return !watch_->ended; }

// A pidfd stays tied to its process: if the child is reaped between the two checks, the send fails
// instead of reaching a reused pid.
bool WorkerProcess::terminate() { return !watch_->ended && sendSignal(watch_->pidfd.get(), SIGTERM); }

}  // namespace zyl::host
