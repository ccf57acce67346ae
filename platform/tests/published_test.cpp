/*
 * Exercises a shared value whose observers are told of changes through a queue they supply. The
 * tests publish first and drain the queue by hand afterwards, so the moment between posting a task
 * and running it is under their control. That is how they check coalescing, changes made from
 * inside an observer, ended subscriptions and tasks that run after the value is gone.
 */
#include "platform/published.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace zyl::platform {
namespace {

// A queue the test drains by hand.
struct ManualQueue {
  std::deque<std::function<void()>> tasks;
  Published<int>::Post post() {
    return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
  }
  // Each task leaves the queue before it runs, and emptiness is tested anew each time, so a task
  // posted by a running one is still run in the same drain.
  void drain() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
};

std::shared_ptr<const int> value(int v) { return std::make_shared<const int>(v); }

TEST(Published, ReadersSeeTheLatestSnapshotAndOldOnesStayIntact) {
  Published<int> published(value(1));
  const auto first = published.current();
  published.publish(value(2));
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(*published.current(), 2);
}

TEST(Published, ObserversHearOnlyTheLatestOfABurstNeverAnOlderAfterANewer) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> rounds;  // values published before each drain
    std::vector<int> heard;
  };
  const std::vector<Case> cases = {
      {"one change", {{2}}, {2}},
      {"a burst coalesces", {{2, 3, 4}}, {4}},
      {"separate rounds each heard", {{2}, {3, 4}}, {2, 4}},
      {"nothing published, nothing heard", {{}}, {}},
  };
  for (const auto& c : cases) {
    Published<int> published(value(1));
    ManualQueue queue;
    std::vector<int> heard;
    // The subscription is held in a variable because resetting it ends the observation. The value
    // 1 was there before, so it is not announced.
    auto subscription = published.observe(queue.post(), [&](const auto& snapshot) { heard.push_back(*snapshot); });
    for (const auto& round : c.rounds) {
      for (int v : round) published.publish(value(v));
      queue.drain();
    }
    EXPECT_EQ(heard, c.heard) << c.name;
  }
}

// The observer hears 2 and publishes 3 while it is still running; the same drain must then deliver
// 3 once, giving {2, 3}.
TEST(Published, APublishBetweenAPostedTaskAndItsRunIsDeliveredOnceNotTwice) {
  Published<int> published(value(1));
  ManualQueue queue;
  std::vector<int> heard;
  auto subscription = published.observe(queue.post(), [&](const auto& snapshot) {
    heard.push_back(*snapshot);
    if (*snapshot == 2) published.publish(value(3));  // a change while the observer runs
  });
  published.publish(value(2));
  queue.drain();
  EXPECT_EQ(heard, (std::vector<int>{2, 3}));
}

TEST(Published, AnEndedSubscriptionHearsNothingMoreEvenFromTasksAlreadyPosted) {
  Published<int> published(value(1));
  ManualQueue queue;
  int calls = 0;
  auto subscription = published.observe(queue.post(), [&](const auto&) { ++calls; });
  published.publish(value(2));
  subscription.reset();
  published.publish(value(3));
  queue.drain();
  EXPECT_EQ(calls, 0);
}

TEST(Published, TasksOutliveThePublishedValue) {
  ManualQueue queue;
  std::vector<int> heard;
  // Declared outside the block so that it outlives the published value: the drain then shows that
  // the posted task needs only what it holds itself.
  Published<int>::Subscription subscription;
  {
    Published<int> published(value(1));
    subscription = published.observe(queue.post(), [&](const auto& snapshot) { heard.push_back(*snapshot); });
    published.publish(value(5));
  }
  queue.drain();
  EXPECT_EQ(heard, (std::vector<int>{5}));
}

}  // namespace
}  // namespace zyl::platform
