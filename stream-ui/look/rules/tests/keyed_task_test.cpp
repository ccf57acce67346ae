/*
 * Checks when a keyed task starts, restarts and is cancelled as it is shown, hidden, given new
 * keys and destroyed. The task body is a coroutine that logs its start and then suspends, so a
 * cancel entry can only come from a CancellationError thrown at the await. The test main queue is
 * drained after each step, before the log is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "stream-ui/look/rules/keyed_task.hpp"

namespace zyl::ui {
namespace {

using platform::MainTask;

// Each run records its start, then waits for an answer that never comes, so
// its end tells whether it was cancelled.
struct Runs {
  std::vector<std::string> events;
  platform::OneShot<int> never;
};

// The key comes by value, so the suspended coroutine owns its copy; the log is reached by pointer
// and must outlive the run.
MainTask<> recorded(Runs* runs, std::string key) {
  runs->events.push_back("start " + key);
  try {
    co_await runs->never;
  } catch (const platform::CancellationError&) {
    runs->events.push_back("cancel " + key);
  }
}

class KeyedTask : public ::testing::Test {
 protected:
  platform::TestMainQueue queue_;
  // Declared before task_, so it is destroyed after the task that writes to it.
  Runs runs_;
  ZYLKeyedTask<std::string> task_{[this](const std::string& key) { return recorded(&runs_, key); }};
  using Events = std::vector<std::string>;
};

TEST_F(KeyedTask, StartsWhenShownAndRestartsAtEveryKeyChange) {
  task_.update("a");
  queue_.runPending();
  EXPECT_EQ(runs_.events, Events{});
  task_.shown("a");
  queue_.runPending();
  task_.update("a");  // the same key: nothing
  queue_.runPending();
  task_.update("b");
  queue_.runPending();
  EXPECT_EQ(runs_.events, (Events{"start a", "cancel a", "start b"}));
}

TEST_F(KeyedTask, HidingCancelsAndShowingAgainStartsAfresh) {
  task_.shown("a");
  queue_.runPending();
  task_.hidden();
  queue_.runPending();
  task_.update("b");  // hidden: remembered only
  queue_.runPending();
  // No key is passed, so the start has to use the "b" remembered while hidden.
  task_.shown();
  queue_.runPending();
  EXPECT_EQ(runs_.events, (Events{"start a", "cancel a", "start b"}));
}

TEST(KeyedTaskLifetime, DestructionCancelsTheRunningTask) {
  platform::TestMainQueue queue;
  Runs runs;
  {
    ZYLKeyedTask<int> task([&runs](const int& key) { return recorded(&runs, std::to_string(key)); });
    task.shown(7);
    queue.runPending();
  }
  queue.runPending();
  EXPECT_EQ(runs.events, (std::vector<std::string>{"start 7", "cancel 7"}));
}

}  // namespace
}  // namespace zyl::ui
