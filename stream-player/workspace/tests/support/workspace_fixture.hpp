#pragma once
// What the workspace's tests share: a workspace over a temporary defaults
// suite with a scripted scanner and the recording window port, and running
// the test's main queue until something happened.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <variant>

#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "stream-player/workspace/tests/support/recording_windows.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player::test {

// A discovery scan's script: each scan takes the next answer (a snapshot or
// an error text); while `hold` is unanswered every scan waits for it.
struct ScriptedScanner {
  std::deque<std::variant<core::ZYLDiscoverySnapshot, std::string>> answers;
  std::optional<platform::OneShot<bool>> hold;
  int scans = 0;

  PlayerWorkspace::Scanner scanner() {
    return [this]() { return scan(this); };
  }
  static PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> scan(ScriptedScanner* script) {
    ++script->scans;
    if (script->hold) co_await *script->hold;
    if (script->answers.empty()) co_return core::ZYLDiscoverySnapshot{};
    auto answer = std::move(script->answers.front());
    script->answers.pop_front();
    if (const auto* text = std::get_if<std::string>(&answer)) throw std::runtime_error(*text);
    co_return std::get<core::ZYLDiscoverySnapshot>(answer);
  }
};

class WorkspaceFixture : public ::testing::Test {
 protected:
  platform::UserDefaults suite(bool review = false) { return PlayerWorkspace::suite(review, folder.path() / "defaults"); }

  // Every workspace made is shut down at the end.
  void TearDown() override {
    for (const auto& made : made_) made->shutdown();
    mainQueue.runPending();
  }

  // A workspace whose codec inspection is not started and whose windows
  // are `windows`.
  std::shared_ptr<PlayerWorkspace> make(bool review = false) {
    auto made = PlayerWorkspace::create(review, suite(review), 0, scripted.scanner(), [] {});
    made->windows = windows;
    made->desktop->listenAddress = "127.0.0.1";
    made_.push_back(made);
    return made;
  }

  // Runs the main queue until `done`; fails after 30 s of real time.
  void runUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never happened";
      if (mainQueue.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mainQueue.runPending();
  }
  // Runs `task` to its end; its error, if any.
  std::exception_ptr finish(platform::MainTask<> task) {
    auto error = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    [](platform::MainTask<> task, std::shared_ptr<std::exception_ptr> error,
       std::shared_ptr<bool> done) -> platform::MainTask<> {
      try {
        co_await task;
      } catch (...) {
        *error = std::current_exception();
      }
      *done = true;
    }(std::move(task), error, done);
    runUntil([&] { return *done; });
    return *error;
  }

  zyl::test::TempFolder folder;
  // The device identity, the trust stores and the local store stay in the folder.
  zyl::test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  zyl::test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  platform::TestMainQueue mainQueue;
  ScriptedScanner scripted;
  std::shared_ptr<RecordingPlayerWindows> windows = std::make_shared<RecordingPlayerWindows>();
  std::vector<std::shared_ptr<PlayerWorkspace>> made_;
};

}  // namespace zyl::player::test
