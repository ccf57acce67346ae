// Driving a test against `zyl-test-host-peer`: run the test's main queue
// while the peer works, and read its JSON events from its output.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::test {

// Runs `queue` until `done` holds; false when `within` passed first.
inline bool pumpUntil(platform::TestMainQueue& queue, const std::function<bool()>& done,
                      std::chrono::milliseconds within = std::chrono::seconds(30)) {
  const auto limit = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    queue.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  queue.runPending();
  return true;
}

// The peer's next event named `name`, running `queue` (if any) meanwhile; an
// empty object when none came within 120 s (a loaded machine runs many
// peers at once). An "error" event fails the test;
// every event read is appended to `seen` when given.
inline platform::Json awaitHostEvent(ChildProcess& host, platform::TestMainQueue* queue, const std::string& name,
                                     std::vector<platform::Json>* seen = nullptr) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < limit) {
    if (queue) queue->runPending();
    const auto line = host.readLine(std::chrono::milliseconds(5));
    if (!line) continue;
    const platform::Json event = platform::Json::parse(*line, nullptr, false);
    if (!event.is_object()) continue;  // the service's own output
    if (seen) seen->push_back(event);
    if (event.value("event", "") == "error") ADD_FAILURE() << *line;
    if (event.value("event", "") == name) return event;
  }
  return platform::Json::object();
}

}  // namespace zyl::test
