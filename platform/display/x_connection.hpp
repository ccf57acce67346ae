#pragma once
// One connection to an X server that never ends the process: protocol
// errors on it are ignored (the request's own reply says it failed, or an
// XErrorTrap counts them) and a lost server marks it broken instead of
// exiting, as Xlib would by default; SIGPIPE from writing to it is ignored
// unless the process handles it itself. Not thread-safe: its owner
// serialises every use.
#include <atomic>
#include <memory>
#include <string>

struct _XDisplay;

namespace zyl::platform {

class XConnection {
 public:
  // Opens `name` (empty: $DISPLAY); nothing when no server answers.
  static std::unique_ptr<XConnection> open(const std::string& name);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  _XDisplay* get() const { return display_; }
  // True once the server went away; nothing sent on it arrives any more.
  bool broken() const { return broken_.load(); }

 private:
  explicit XConnection(_XDisplay* display);
  static void lost(_XDisplay* display, void* connection);

  _XDisplay* display_;
  std::atomic<bool> broken_{false};
};

// Counts the errors our connections raise on this thread while it lives,
// for requests whose replies do not say they failed.
class XErrorTrap {
 public:
  explicit XErrorTrap(const XConnection& connection);
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Flushes the connection; true when it raised no error since the trap
  // was set and is not broken.
  bool synced();

 private:
  const XConnection& connection_;
  int previous_;
};

}  // namespace zyl::platform
