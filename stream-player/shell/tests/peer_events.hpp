#pragma once
// The shell's real-peer tests: Qt runs while they wait for a condition or
// for a peer process's next event.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>

#include "platform/json.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::player::shell_test {

// Qt's events until `done`; at most 60 s on a loaded machine, well inside
// the test's own limit, so that a step that never ends fails saying which.
inline bool settle(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The peer's next event `name`, Qt running meanwhile; empty when none came.
// An "error" event on the way fails the test.
inline platform::Json awaitEvent(test::ChildProcess& peer, const std::string& name) {
  platform::Json found = platform::Json::object();
  settle([&] {
    const auto line = peer.readLine(std::chrono::milliseconds(5));
    if (!line) return false;
    const platform::Json event = platform::Json::parse(*line, nullptr, false);
    if (!event.is_object()) return false;
    if (event.value("event", "") == "error") ADD_FAILURE() << *line;
    if (event.value("event", "") != name) return false;
    found = event;
    return true;
  });
  return found;
}

}  // namespace zyl::player::shell_test
