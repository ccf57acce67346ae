/*
 * Moves termination signals out of the handler and into the event loop, through a socket pair
 * whose reading end a notifier watches. The handler can only reach the object through the
 * process-wide signalWrite, which is set before the handlers are installed.
 */
#include "app/quit_signals.hpp"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zyl::app {
namespace {

// Written to from the signal handler: one byte per signal.
volatile std::sig_atomic_t signalWrite = -1;

void onQuitSignal(int) {
  if (signalWrite < 0) return;
  // The interrupted code may read errno next.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalWrite, &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
  read_ = fds[0];
  write_ = fds[1];
  signalWrite = write_;
  notifier_ = std::make_unique<QSocketNotifier>(read_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    char bytes[16];
    // Three signals that arrive before the loop turns are read together and lead to one call of
    // quit_.
    while (::read(read_, bytes, sizeof bytes) > 0) {
    }
    if (quit_) quit_();
  });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  // Still -1 when socketpair() failed, with no handlers to put back.
  if (write_ < 0) return;
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  signalWrite = -1;
  // Goes before its descriptor closes, so Qt does not watch a number that may be reused.
  notifier_.reset();
  ::close(read_);
  ::close(write_);
}

}  // namespace zyl::app
