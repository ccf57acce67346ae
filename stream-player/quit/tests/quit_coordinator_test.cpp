/*
 * Drives the coordinator with a test clock and a test main queue, so waits of many seconds pass at
 * once and can be checked to the nanosecond. `activity` builds work that answers at once, later or
 * never; `start` calls `stop` and runs the posted tasks, and `advance` moves the clock and runs
 * what fell due. The tests then compare the caller's answer with the recorded results, which can
 * still change after it, and with the counts of stops and observer calls.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-player/quit/quit_coordinator.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Outcome = QuitCoordinator::Outcome;
using platform::Nanoseconds;

class QuitCoordinatorTest : public ::testing::Test {
 protected:
  // An activity whose stop answers `answer` `after` the stop began (at once
  // for zero), or never; its stops are counted.
  QuitActivity activity(const std::string& id, std::optional<Nanoseconds> after, bool answer = true) {
    QuitActivity made;
    made.id = id;
    made.title = "Player \u2192 " + id;
    made.stop = [this, id, after, answer](QuitActivity::Done done) {
      ++stops[id];
      if (!after) return;
      // Answers inside the stop call itself, and so before the deadline task has run.
      if (*after == Nanoseconds::zero()) return done(answer);
      platform::MainQueue::after(*after, [done, answer] { done(answer); });
    };
    return made;
  }
  // Starts a stop whose answer lands in `answer`.
  void start(const std::vector<QuitActivity>& list, std::optional<QuitCoordinator::Results>& answer) {
    coordinator->stop(list, [&answer](QuitCoordinator::Results results) { answer = std::move(results); });
    // Runs the stop and deadline tasks that `stop` only posted; without it no stop would begin and
    // no timer would be armed.
    mainQueue.runPending();
  }
  void advance(Nanoseconds by) {
    clock.advance(by);
    mainQueue.runPending();
  }

  // Declared first, so the clock and the queue are in place before the coordinator is built and
  // outlive it.
  platform::ScopedTestClock clock;
  platform::TestMainQueue mainQueue;
  std::shared_ptr<QuitCoordinator> coordinator = QuitCoordinator::create();
  std::map<std::string, int> stops;
};

TEST_F(QuitCoordinatorTest, AnEmptyListAnswersAnEmptyMapAtOnce) {
  std::optional<QuitCoordinator::Results> answer;
  coordinator->stop({}, [&](QuitCoordinator::Results results) { answer = results; });
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->empty());
}

// One activity: when its answer arrives, and what it is.
struct Case {
  const char* name;
  std::optional<Nanoseconds> answersAfter;  // none: the stop never answers
  bool answer;
  std::optional<Nanoseconds> deadline;  // from the start, on the boot clock
  bool confirmed;
  Nanoseconds answeredAt;  // when the stop call answers
  Outcome outcome;         // its answer
  Outcome later;           // recorded once everything has run
  int changes;             // observer calls
};

TEST_F(QuitCoordinatorTest, OneActivityEndsWhenItsStopAnswersOrItsDeadlinePasses) {
  // Where `changes` is 2, the outcome goes from unknown to complete. In "false but confirmed",
  // `finish` records unknown at 2 s, then the walk's refresh asks `confirmed` and records complete
  // before it answers. In "a late true upgrades", the default wait ends at 15 s, the caller gets
  // unknown, and the true at 20 s changes just the record.
  const std::vector<Case> cases = {
      {"true at once", 0ns, true, std::nullopt, false, 0ns, Outcome::complete, Outcome::complete, 1},
      {"true in time", 3s, true, std::nullopt, false, 3s, Outcome::complete, Outcome::complete, 1},
      {"false at once", 0ns, false, std::nullopt, false, 0ns, Outcome::unknown, Outcome::unknown, 1},
      {"false but confirmed", 2s, false, std::nullopt, true, 2s, Outcome::complete, Outcome::complete, 2},
      {"hang: the default 15 s", std::nullopt, false, std::nullopt, false, 15s, Outcome::unknown, Outcome::unknown, 1},
      {"hang but confirmed at the end", std::nullopt, false, std::nullopt, true, 15s, Outcome::complete,
       Outcome::complete, 2},
      {"hang: its own deadline", std::nullopt, false, 4s, false, 4s, Outcome::unknown, Outcome::unknown, 1},
      {"a past deadline", std::nullopt, false, -1s, false, 0ns, Outcome::unknown, Outcome::unknown, 1},
      {"a late true upgrades", 20s, true, std::nullopt, false, 15s, Outcome::unknown, Outcome::complete, 2},
      {"true before its own later deadline", 20s, true, 30s, false, 20s, Outcome::complete, Outcome::complete, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh coordinator for each case, since the old one keeps a job for "a" and would not stop
    // it again.
    coordinator = QuitCoordinator::create();
    int changes = 0;
    const auto token = coordinator->observe([&] { ++changes; });
    auto stopped = activity("a", test.answersAfter, test.answer);
    const auto started = platform::bootNow();
    if (test.deadline) stopped.deadline = [instant = started + *test.deadline] { return instant; };
    stopped.confirmed = [&] { return test.confirmed; };
    std::optional<QuitCoordinator::Results> answer;
    start({stopped}, answer);
    // Steps to 1 ns before the expected time and then onto it, so an answer that comes early or
    // late fails; for 0 the tasks run by `start` are enough.
    if (test.answeredAt > 0ns) {
      advance(test.answeredAt - 1ns);
      EXPECT_FALSE(answer) << "not before its time";
      EXPECT_FALSE(coordinator->results().contains("a"));
      advance(1ns);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("a"), test.outcome);
    EXPECT_EQ(coordinator->results().at("a"), test.outcome);
    EXPECT_EQ(stops["a"], 1);
    // A deadline never records `unknown` over an answer; a late true upgrades.
    advance(60s);
    EXPECT_EQ(coordinator->results().at("a"), test.later);
    EXPECT_TRUE(coordinator->timers().empty());
    EXPECT_TRUE(coordinator->waiters().empty());
    EXPECT_EQ(changes, test.changes);
    stops.clear();
  }
}

TEST_F(QuitCoordinatorTest, TheAnswerWaitsForEveryActivityAndCountsAnEarlierOnesLateSuccess) {
  // "b" hangs past "a"'s own deadline; "a" answers true before "b" ends.
  auto a = activity("a", 6s);
  a.deadline = [instant = platform::bootNow() + 2s] { return instant; };
  const auto b = activity("b", 10s);
  std::optional<QuitCoordinator::Results> answer;
  start({a, b}, answer);
  advance(2s);
  EXPECT_EQ(coordinator->results().at("a"), Outcome::unknown);
  EXPECT_FALSE(answer);
  // Reaches 10 s: "a" answered true at 6 s, after the walk had passed it, and "b" at 10 s, within
  // the default 15 s. The walk reads the outcomes at its end, so "a" counts as complete.
  advance(8s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (QuitCoordinator::Results{{"a", Outcome::complete}, {"b", Outcome::complete}}));
}

TEST_F(QuitCoordinatorTest, AKnownIdIsNeverStoppedAgainAndASecondCallJoinsTheFirstsJobs) {
  std::optional<QuitCoordinator::Results> first;
  std::optional<QuitCoordinator::Results> joined;
  start({activity("slow", 5s)}, first);
  // This activity would answer false at once, but its id has a job already, so its stop never
  // runs; the call adds just a second waiter.
  start({activity("slow", 0ns, false)}, joined);
  EXPECT_EQ(coordinator->jobs().size(), 1u);
  EXPECT_EQ(coordinator->waiters().at("slow").size(), 2u);
  advance(5s);
  ASSERT_TRUE(first);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->at("slow"), Outcome::complete) << "the first record's stop stands";
  EXPECT_EQ(stops["slow"], 1);

  // With an outcome recorded: at once, nothing started.
  std::optional<QuitCoordinator::Results> again;
  coordinator->stop({activity("slow", std::nullopt)}, [&](QuitCoordinator::Results results) { again = results; });
  ASSERT_TRUE(again) << "answered before returning";
  EXPECT_EQ(again->at("slow"), Outcome::complete);
  mainQueue.runPending();
  EXPECT_EQ(stops["slow"], 1);
  EXPECT_TRUE(coordinator->timers().empty());
}

TEST_F(QuitCoordinatorTest, UnresolvedActivitiesFollowTheirConfirmationAfterTheCall) {
  bool gone = false;
  auto hung = activity("hung", std::nullopt);
  hung.confirmed = [&] { return gone; };
  auto pending = activity("pending", std::nullopt);
  pending.deadline = [instant = platform::bootNow() + 60s] { return instant; };
  std::optional<QuitCoordinator::Results> answer;
  start({hung, pending}, answer);
  // 15 s is the default wait of "hung"; "pending" may run to 60 s and has no result yet, so
  // `answer` stays empty.
  advance(15s);
  EXPECT_EQ(coordinator->results().at("hung"), Outcome::unknown);
  auto unresolved = coordinator->unresolvedActivities();
  ASSERT_EQ(unresolved.size(), 2u) << "unknown and still stopping";
  // Nothing calls back when this flips; the next `unresolvedActivities` asks `confirmed` and
  // records complete.
  gone = true;
  unresolved = coordinator->unresolvedActivities();
  ASSERT_EQ(unresolved.size(), 1u);
  EXPECT_EQ(unresolved.front().id, "pending");
  EXPECT_EQ(coordinator->results().at("hung"), Outcome::complete);
  EXPECT_EQ(coordinator->targets().size(), 2u) << "nothing is forgotten";
}

TEST_F(QuitCoordinatorTest, AStopThatAnswersTwiceCountsOnce) {
  QuitActivity twice;
  twice.id = "twice";
  twice.stop = [](QuitActivity::Done done) {
    // The first answer sets `answered`, so the true right after it is dropped, unlike a first
    // answer that comes after the deadline.
    done(false);
    done(true);
  };
  int changes = 0;
  const auto token = coordinator->observe([&] { ++changes; });
  std::optional<QuitCoordinator::Results> answer;
  start({twice}, answer);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->at("twice"), Outcome::unknown);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace zyl::player
