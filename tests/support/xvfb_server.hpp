#pragma once
// An Xvfb (or Xorg) of the test's own on a display number it picks itself
// (-displayfd), so tests running side by side never share a server. It
// listens on its abstract socket only: reachable from the network namespace
// it was started in. Stopped when the object goes away; its display number
// stays taken (lock file and abstract socket) until then.
#include <memory>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::test {

class XvfbServer {
 public:
  // One screen of `screen` ("WIDTHxHEIGHTxDEPTH"); nothing when Xvfb is not
  // installed or reports no display within 30 s.
  static std::unique_ptr<XvfbServer> start(const std::string& screen = "1280x800x24",
                                           const std::vector<std::string>& extraArguments = {});
  // One server for the whole test process, started on first use: it is
  // never stopped from an exit handler, since a thread of the process may
  // still talk to the display while the process exits (the X libraries
  // then exit from that thread); it dies with the process instead, as every
  // child of a test does. Throws std::runtime_error when it cannot start.
  static const XvfbServer& forProcess(const std::string& screen);
  // An Xorg of the same kind with the given configuration (the dummy driver
  // for tests that switch real modes), logging to `logFile`.
  static std::unique_ptr<XvfbServer> startXorg(const std::string& config, const std::string& logFile);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", for XOpenDisplay and $DISPLAY.
  const std::string& display() const { return display_; }
  // Ends the server now (for tests of a server that goes away). Its display
  // number stays taken until this object goes, so a server another test
  // starts meanwhile never answers on it.
  void stop();

 private:
  static std::unique_ptr<XvfbServer> launch(const std::string& name, const std::vector<std::string>& arguments);
  explicit XvfbServer(const std::string& program, const std::vector<std::string>& arguments);
  ChildProcess process_;
  std::string display_;
  bool stopped_ = false;
  platform::UniqueFd heldNumber_;
  std::string heldLockFile_;
};

}  // namespace zyl::test
