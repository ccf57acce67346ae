#pragma once
// SIGTERM, SIGINT and SIGHUP turned into a call on the main thread: the
// handler only writes a byte to a socket the event loop watches (a self
// pipe). The handlers are put back when the object goes. One per process;
// main thread.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace zyl::app {

class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> quit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::function<void()> quit_;
  int read_ = -1;
  int write_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zyl::app
