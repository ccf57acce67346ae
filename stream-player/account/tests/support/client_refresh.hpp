#pragma once
// Driving an internet client under test: its main queue run until a
// condition holds, and an explicit refresh run until the scripted engine
// answered it and the client took the answer in.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/main_queue.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/tests/support/scripted_engine.hpp"

namespace zyl::player::test {

// False when `done` still fails after 10 s.
inline bool runQueueUntil(platform::TestMainQueue& queue, const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    queue.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  queue.runPending();
  return true;
}

inline bool refreshAnswered(InternetClient& client, ScriptedEngine& script, platform::TestMainQueue& queue) {
  const auto before = script.commands().size();
  client.refresh();
  return runQueueUntil(queue, [&] { return script.commands().size() > before && script.heldCount() == 0; });
}

}  // namespace zyl::player::test
