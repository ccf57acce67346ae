/*
 * Drives coroutine tasks and delayed posts on a test main queue and checks where they run, when
 * they wake and what ends them. Small coroutines supply the behaviour, and the outcomeOf() pair
 * turns a result, a cancellation or an exception into a string to compare. Coroutine bodies get
 * their turns on the main queue when a test runs it, so a test creates tasks, calls runPending()
 * or runUntil(), and then looks at the captured state. Where time matters, ScopedTestClock takes
 * the place of real time.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_task.hpp"

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

// Runs the main queue until `done` holds; work on other threads (offMain,
// the timer thread) gets real time to arrive. Gives up after 10 s.
template <class Predicate>
bool runUntil(TestMainQueue& queue, Predicate done) {
  // Reads the standard clock directly, so the limit still runs out while a test holds virtual time
  // still.
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    // Sleeps only when nothing was run: a chain of ready tasks drains without delay, and idle
    // turns leave the processor to the other threads.
    if (queue.runPending() == 0) std::this_thread::sleep_for(200us);
    if (std::chrono::steady_clock::now() > giveUp) return false;
  }
  return true;
}

MainTask<int> doubledOffMain(int value, std::vector<bool>* onMain) {
  onMain->push_back(MainQueue::isCurrent());
  const auto doubled = [value] {
    // A throw here comes out of the co_await and ends up as the outcome text, so work on the wrong
    // thread shows as a mismatch with "42".
    if (MainQueue::isCurrent()) throw std::logic_error("ran on the main queue");
    return value * 2;
  };
  const int result = co_await task::offMain(doubled);
  // Taken after the await: the work ran elsewhere, but the coroutine has to be back on the main
  // queue.
  onMain->push_back(MainQueue::isCurrent());
  co_return result;
}

MainTask<> failingOffMain() {
  co_await task::offMain([] { throw std::runtime_error("disk"); });
}

// Leaves the string untouched until the task has ended, which is why callers wait for it to become
// non-empty. The string must outlive the wait, since it is written through a pointer on a later
// turn of the queue.
MainTask<> outcomeOf(MainTask<int> task, std::string* outcome) {
  try {
    *outcome = std::to_string(co_await task);
  } catch (const CancellationError&) {
    *outcome = "cancelled";
  } catch (const std::exception& error) {
    *outcome = error.what();
  }
}

// A task without a value reports "done", so success also makes the string non-empty.
MainTask<> outcomeOf(MainTask<> task, std::string* outcome) {
  try {
    co_await task;
    *outcome = "done";
  } catch (const CancellationError&) {
    *outcome = "cancelled";
  } catch (const std::exception& error) {
    *outcome = error.what();
  }
}

TEST(MainTask, StartsOnTheMainQueueAndRunsBlockingWorkOffIt) {
  TestMainQueue queue;
  std::vector<bool> onMain;
  std::string outcome;
  auto task = doubledOffMain(21, &onMain);
  // The returned task is dropped and the coroutine still runs to its end: letting go of the handle
  // is not a cancel.
  outcomeOf(task, &outcome);
  EXPECT_TRUE(onMain.empty()) << "a task never starts inline";
  ASSERT_TRUE(runUntil(queue, [&] { return !outcome.empty(); }));
  EXPECT_EQ(outcome, "42");
  EXPECT_EQ(onMain, (std::vector<bool>{true, true}));

  std::string failure;
  outcomeOf(failingOffMain(), &failure);
  ASSERT_TRUE(runUntil(queue, [&] { return !failure.empty(); }));
  EXPECT_EQ(failure, "disk");
}

MainTask<> sleeper(Nanoseconds delay, std::vector<Nanoseconds>* woke) {
  co_await task::sleepFor(delay);
  woke->push_back(monotonicNow());
}

MainTask<> nicenessOffMain(GlobalQueue::Priority priority, int* niceness) {
  // gettid() is called inside the lambda, so the value read is that of the worker thread and not
  // of the thread that asked.
  const auto read = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
  *niceness = co_await task::offMain(priority, read);
}

TEST(MainTask, OffMainAtUtilityPriorityRunsOnALowerPriorityThread) {
  TestMainQueue queue;
  // Nice values go from -20 to 19, so -100 cannot be mistaken for a reading. A higher value means
  // a lower priority, hence the lower bound of 5 below.
  int niceness = -100;
  auto task = nicenessOffMain(GlobalQueue::Priority::utility, &niceness);
  ASSERT_TRUE(runUntil(queue, [&] { return task.done(); }));
  EXPECT_GE(niceness, 5);
}

TEST(MainTask, SleepsInTheTestClocksVirtualTime) {
  TestMainQueue queue;
  ScopedTestClock clock;
  const Nanoseconds start = clock.now();
  std::vector<Nanoseconds> woke;
  sleeper(60s, &woke);
  sleeper(15s, &woke);
  queue.runPending();
  // Gives other threads real time in which a sleep could end too early; the virtual clock has not
  // moved, so neither may.
  std::this_thread::sleep_for(5ms);
  queue.runPending();
  EXPECT_TRUE(woke.empty()) << "no virtual time has passed";
  clock.advance(15s);
  ASSERT_TRUE(runUntil(queue, [&] { return woke.size() == 1; }));
  // The sleeper created second wakes first, and its reading is exact because the clock stands
  // still between advances.
  EXPECT_EQ(woke[0], start + 15s);
  // 15 s + 45 s reaches the 60 s of the first sleeper.
  clock.advance(45s);
  ASSERT_TRUE(runUntil(queue, [&] { return woke.size() == 2; }));
}

// Keeps `held` in its frame, so a weak_ptr to the same object tells when the frame is destroyed.
MainTask<std::string> answerOf(OneShot<std::string> shot, std::shared_ptr<int> held) {
  const std::string answer = co_await shot;
  co_await task::sleepFor(1ns);  // cancelled now: throws
  co_return answer + std::to_string(*held);
}

TEST(MainTask, CancellationEndsTheWaitUnderWayAndEveryLaterAwait) {
  struct Case {
    const char* name;
    bool giveFirst;        // the answer comes before the cancel
    const char* expected;  // outcome of the awaiting task
  };
  const Case cases[] = {
      {"cancel while waiting for the answer", false, "cancelled"},
      {"cancel after the answer, before the next await", true, "cancelled"},
  };
  for (const auto& c : cases) {
    TestMainQueue queue;
    OneShot<std::string> shot;
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    // Moving `held` leaves the coroutine with the only strong reference. `task` stays in scope to
    // the end of the case, so the expiry checked below has to come from the coroutine ending, not
    // from its last handle going.
    auto task = answerOf(shot, std::move(held));
    std::string outcome;
    // outcomeOf() takes a MainTask<int>; adapt through a small wrapper.
    [](MainTask<std::string> inner, std::string* out) -> MainTask<> {
      // Works on parameters alone, which live in the coroutine's frame. Captures would live in the
      // closure, a temporary that is gone before the first resumption.
      try {
        *out = co_await inner;
      } catch (const CancellationError&) {
        *out = "cancelled";
      }
    }(task, &outcome);
    queue.runPending();
    // With the answer given first the outcome is still "cancelled": the later sleepFor() throws,
    // so "x7" is never returned.
    if (c.giveFirst) {
      EXPECT_TRUE(shot.give("x"));
      EXPECT_FALSE(shot.give("y")) << "an answer is given once";
    }
    task.cancel();
    ASSERT_TRUE(runUntil(queue, [&] { return !outcome.empty(); })) << c.name;
    EXPECT_EQ(outcome, c.expected) << c.name;
    EXPECT_TRUE(watch.expired()) << c.name << ": the frame is gone";
  }
}

MainTask<int> waitsForAnswer(OneShot<int> shot) { co_return co_await shot; }

// co_await binds tighter than +, so 1 is added to the child's result: 41 gives 42.
MainTask<int> awaitsChild(MainTask<int> child) { co_return co_await child + 1; }

TEST(MainTask, AnAwaitedTaskGivesItsResultAndIsCancelledWithItsWaiter) {
  TestMainQueue queue;
  OneShot<int> answered;
  std::string outcome;
  outcomeOf(awaitsChild(waitsForAnswer(answered)), &outcome);
  queue.runPending();
  answered.give(41);
  ASSERT_TRUE(runUntil(queue, [&] { return !outcome.empty(); }));
  EXPECT_EQ(outcome, "42");

  OneShot<int> never;
  auto child = waitsForAnswer(never);
  auto parent = awaitsChild(child);
  std::string childOutcome, parentOutcome;
  // The child now has two waiters, this one and `parent`. Cancelling `parent` cancels the child
  // all the same, and so this waiter sees it too.
  outcomeOf(child, &childOutcome);
  outcomeOf(parent, &parentOutcome);
  queue.runPending();
  parent.cancel();
  ASSERT_TRUE(runUntil(queue, [&] { return !parentOutcome.empty() && !childOutcome.empty(); }));
  EXPECT_EQ(parentOutcome, "cancelled");
  EXPECT_EQ(childOutcome, "cancelled") << "the awaited task is cancelled with its waiter";
  EXPECT_TRUE(child.done());
}

TEST(MainTask, EveryTaskAwaitingAnAnswerGetsIt) {
  TestMainQueue queue;
  // The coroutines take the OneShot by value, so the copies must share one state for a single
  // give() to reach both.
  OneShot<int> answer;
  std::string first, second;
  outcomeOf(waitsForAnswer(answer), &first);
  outcomeOf(waitsForAnswer(answer), &second);
  queue.runPending();
  answer.give(5);
  ASSERT_TRUE(runUntil(queue, [&] { return !first.empty() && !second.empty(); }));
  EXPECT_EQ(first, "5");
  EXPECT_EQ(second, "5");
}

MainTask<> holds(std::shared_ptr<int> held) {
  co_await task::sleepFor(1h);
  *held = 1;
}

TEST(MainTask, AResumptionTheMainQueueDiscardsReleasesTheFrame) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  {
    TestMainQueue queue;
    // The queue is not run, so the start is still pending when the queue is destroyed. The frame
    // owns the only strong reference, so `watch` can expire only with it.
    holds(std::move(held));
    EXPECT_FALSE(watch.expired()) << "waiting to start";
  }
  EXPECT_TRUE(watch.expired()) << "the discarded start destroyed the frame";
}

TEST(MainQueueAfter, PostsInDueOrderOnTheTestClock) {
  TestMainQueue queue;
  ScopedTestClock clock;
  std::vector<int> ran;
  MainQueue::after(2s, [&] { ran.push_back(2); });
  MainQueue::after(1s, [&] { ran.push_back(1); });
  // A negative delay is due at once: this task arrives before the clock has moved.
  MainQueue::after(-1s, [&] { ran.push_back(0); });
  ASSERT_TRUE(runUntil(queue, [&] { return ran.size() == 1; }));
  // Makes both remaining timers due in one step; 1 runs before 2 although it was posted later.
  clock.advance(2s);
  ASSERT_TRUE(runUntil(queue, [&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// A test that moves the clock and then runs the queue once must find the
// timers it made due, however late the timer thread would have woken.
TEST(MainQueueAfter, WhatAnAdvanceMakesDueIsQueuedWhenTheAdvanceReturns) {
  TestMainQueue queue;
  ScopedTestClock clock;
  std::vector<int> ran;
  MainQueue::after(3s, [&] { ran.push_back(3); });
  MainQueue::after(1s, [&] { ran.push_back(1); });
  MainQueue::after(2s, [&] { ran.push_back(2); });
  clock.advance(1s);
  EXPECT_EQ(queue.pendingCount(), 1u);
  clock.advance(2s);
  // Three tasks: the one due at 1 s, which was counted above but not run, and those due at 2 s and
  // 3 s.
  EXPECT_EQ(queue.runPending(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  MainQueue::after(1s, [&] { ran.push_back(4); });
  sleepFor(1s);  // a sleep on the test clock moves it too
  EXPECT_EQ(queue.runPending(), 1u);
  EXPECT_EQ(ran.back(), 4);
}

}  // namespace
}  // namespace zyl::platform
