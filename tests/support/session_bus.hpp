#pragma once
// A D-Bus session bus of the test's own (dbus-daemon --session), for tests
// of code that talks to desktop services: the test puts its stand-in
// services on it and hands its address to the code under test. Every test
// process has no session bus otherwise (process_setup.cpp). Stopped when
// the object goes away, and dies with the test like every child.
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace zyl::test {

class SessionBus {
 public:
  // Throws std::runtime_error, naming what is missing, when no bus starts.
  SessionBus() {
    const std::string program = "/usr/bin/dbus-daemon";
    daemon_ = std::make_unique<ChildProcess>(program,
                                             std::vector<std::string>{"--session", "--nofork", "--print-address=1"});
    const auto line = daemon_->readLine(std::chrono::seconds(30));
    if (!line || line->empty()) throw std::runtime_error("dbus-daemon gave no address (is dbus installed?)");
    address_ = *line;
  }
  // "unix:abstract=…,guid=…", for QDBusConnection::connectToBus and
  // $DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace zyl::test
