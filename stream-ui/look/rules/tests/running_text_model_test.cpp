/*
 * Drives the running-text model and the feature rotation through simulated time and compares
 * offsets, flags and write counts at chosen moments. A test shows or updates a model, moves the
 * Timeline to a mark, and reads the state at the clock's current time. With a strip of 200 and an
 * overflow of 150 the expected course is 4 s of standing and 150 / 30 = 5 s of sliding, so it ends
 * at 9 s.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/look/rules/feature_rotation.hpp"
#include "stream-ui/look/rules/running_text_model.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;
using platform::Nanoseconds;

// The test clock and main queue, moved in 10 ms steps so every timer fires
// at its own time and the work it posts runs before the next step.
class Timeline {
 public:
  Timeline() { queue_.runPending(); }
  Nanoseconds elapsed() const { return clock_.now() - start_; }
  Nanoseconds now() const { return clock_.now(); }
  void run() { queue_.runPending(); }
  // The mark counts from the start of the timeline and is not a step: until(6s) after until(4s)
  // moves 2 s. A mark already passed only drains the queue.
  void until(Nanoseconds at) {
    queue_.runPending();
    while (elapsed() < at) {
      // The last step is cut short to land exactly on the mark: 12 ms is walked as 10 and 2.
      clock_.advance(std::min<Nanoseconds>(10ms, at - elapsed()));
      queue_.runPending();
    }
  }

 private:
  platform::TestMainQueue queue_;
  platform::ScopedTestClock clock_;
  // Its initialiser reads clock_, so it must stay declared after it.
  Nanoseconds start_ = clock_.now();
};

class RunningText : public ::testing::Test {
 protected:
  // An overflow of 150 gives a text 350 wide in a strip of 200.
  ZYLRunningTextInput longText(double overflow, std::string text = "long") const {
    return {std::move(text), 200 + overflow, 200, true};
  }
  // Declared first, so the test queue and clock exist before model_ is built and outlast it.
  Timeline time_;
  bool completed_ = true;  // the caller's flag: the first run clears it
  int writes_ = 0;
  ZYLRunningTextModel model_{completed_, [this] { ++writes_; }};
};

TEST_F(RunningText, NothingToMoveCompletesAtOnceAndNeverSlides) {
  const struct {
    const char* name;
    ZYLRunningTextInput input;
  } cases[] = {
      {"fits", {"short", 120, 200, true}},
      {"exactly as wide", {"edge", 200, 200, true}},
      {"empty", {"", 0, 200, true}},
      {"inactive long", {"a very long line", 500, 200, false}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    bool completed = false;
    ZYLRunningTextModel model(completed);
    // Time runs on across the cases, so each one measures from its own beginning.
    const Nanoseconds from = time_.elapsed();
    model.shown(entry.input);
    time_.run();
    EXPECT_TRUE(completed);
    EXPECT_EQ(model.offset(), 0);
    // Long enough to catch a wrong slide: the 300 of overflow in the inactive case would need 4 s
    // + 10 s.
    time_.until(from + 20s);
    EXPECT_TRUE(completed);
    EXPECT_EQ(model.offsetAt(time_.now()), 0);
    EXPECT_FALSE(model.slidingAt(time_.now()));
  }
}

TEST_F(RunningText, AnOverflowStandsFourSecondsThenSlidesAtThirtyPointsASecond) {
  model_.shown(longText(150));
  time_.run();
  // The flag began as true, so false here shows that the run itself cleared it.
  EXPECT_FALSE(completed_);
  time_.until(3990ms);
  EXPECT_EQ(model_.offsetAt(time_.now()), 0);
  EXPECT_FALSE(model_.slidingAt(time_.now()));
  time_.until(6500ms);
  // 6.5 s less the 4 s pause is 2.5 s of slide, 75 points; leftward shifts are negative.
  EXPECT_NEAR(model_.offsetAt(time_.now()), -75, 1e-6);
  EXPECT_TRUE(model_.slidingAt(time_.now()));
  time_.until(8990ms);
  EXPECT_FALSE(completed_);
  time_.until(9000ms);
  EXPECT_TRUE(completed_);
  EXPECT_EQ(model_.offsetAt(time_.now()), -150);
  EXPECT_FALSE(model_.slidingAt(time_.now()));
  // No repetition: it stays at the end.
  time_.until(30s);
  EXPECT_EQ(model_.offsetAt(time_.now()), -150);
  EXPECT_TRUE(completed_);
}

TEST_F(RunningText, ANewKeyMidSlideRestartsFromZeroWithItsOwnPause) {
  const struct {
    const char* name;
    ZYLRunningTextInput next;
  } cases[] = {
      {"new text", {"other", 290, 200, true}},
      {"new strip width", {"long", 350, 260, true}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    bool completed = false;
    ZYLRunningTextModel model(completed);
    const Nanoseconds from = time_.elapsed();
    model.shown(longText(150));
    time_.until(from + 6s);
    ASSERT_LT(model.offsetAt(time_.now()), 0);
    // Either change leaves an overflow of 90: 290 - 200 with the new text, 350 - 260 with the new
    // strip width.
    model.update(entry.next);
    time_.run();
    EXPECT_EQ(model.offsetAt(time_.now()), 0);
    EXPECT_FALSE(completed);
    // The new overflow is 90: a fresh 4 s pause, then 3 s of slide.
    time_.until(from + 9990ms);
    EXPECT_EQ(model.offsetAt(time_.now()), 0);
    time_.until(from + 12990ms);
    EXPECT_FALSE(completed);
    time_.until(from + 13s);
    EXPECT_TRUE(completed);
    EXPECT_EQ(model.offset(), -90);
  }
}

TEST_F(RunningText, ReduceMotionMidSlideStandsStillAndCompletes) {
  model_.shown(longText(150));
  time_.until(6s);
  auto still = longText(150);
  still.active = false;
  model_.update(still);
  time_.run();
  EXPECT_TRUE(completed_);
  EXPECT_EQ(model_.offsetAt(time_.now()), 0);
  time_.until(20s);
  EXPECT_EQ(model_.offsetAt(time_.now()), 0);
}

TEST_F(RunningText, AHiddenOrReplacedRunWritesNothingMore) {
  model_.shown(longText(150));
  time_.until(6s);
  model_.hidden();
  // Read before the queue is drained again, so a write still queued after hiding would show up as
  // a difference.
  const int writes = writes_;
  const double offset = model_.offset();
  time_.until(30s);
  EXPECT_EQ(writes_, writes);
  // Being hidden in mid-run does not count as completion.
  EXPECT_FALSE(completed_);
  EXPECT_EQ(model_.offset(), offset);

  // Two keys before either run began: only the last one writes.
  model_.shown(longText(150, "first"));
  model_.update({"second", 100, 200, true});
  // Taken after both calls and before the queue runs, so only writes made by the runs themselves
  // are counted. The second text fits its strip and completes at once.
  const int before = writes_;
  time_.run();
  EXPECT_EQ(writes_, before + 2);  // cleared, then completed
  EXPECT_TRUE(completed_);
}

TEST(RunningTextKey, JoinsTheFourPartsWithDashes) {
  EXPECT_EQ(runningTextKey({"Play-on", 150.5, 200, true}), "Play-on-150.5-200-true");
  EXPECT_EQ(runningTextKey({"", 0, 0, false}), "-0-0-false");
  // A dash inside the text is not escaped, yet these two differ: "a-1-2-3-true" against
  // "a-1-2-true".
  EXPECT_NE(runningTextKey({"a-1", 2, 3, true}), runningTextKey({"a", 1, 2, true}));
}

// The canvas's use: two flags, and the count taken when the index moves.
TEST(FeatureRotation, WaitsForEveryFlagAndWrapsAtTheCountOfThatMoment) {
  Timeline time;
  bool title = false;
  bool body = true;
  std::size_t count = 5;
  std::vector<std::size_t> seen;
  // The callback needs the rotation it is handed to, so it goes through a pointer that is set once
  // the object exists and before shown() can lead to a move.
  ZYLFeatureRotation* self = nullptr;
  ZYLFeatureRotation rotation({[] { return std::size_t{5}; }, [] { return false; }, {&title, &body},
                               [&] { return count; }},
                              [&] { seen.push_back(self->index()); });
  self = &rotation;
  rotation.shown();
  time.until(12s);
  EXPECT_TRUE(seen.empty());
  title = true;
  // The rotation has to notice the flag within 100 ms, without another call to it.
  time.until(12100ms);
  EXPECT_EQ(seen, std::vector<std::size_t>{1});
  count = 2;  // the list shrank before the next move: 1 + 1 wraps to 0
  time.until(22100ms);
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 0}));
}

}  // namespace
}  // namespace zyl::ui
