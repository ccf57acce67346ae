/*
 * Submits frames with known timestamps to the presenter and checks which are delivered, in what
 * order and how far apart, for each pacing mode. Deliveries supplies the handler, records each
 * frame under a mutex and lets the test thread wait for a count. Tests about spacing or pending
 * frames install a test clock, so frames come due when the test advances it, while waitFor and
 * settle use real time. Deliveries has to outlive the presenter, so it is declared first and the
 * presenter helper closes on release.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/signpost.hpp"
#include "stream-core/receiver/frame_presenter.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kToken = 0x1122334455667788;
const UUID kGeneration{{9, 8, 7, 6}};

// Collects delivered frames with the (test) clock time and thread of each.
struct Deliveries {
  struct Delivery {
    std::uint64_t timestampMicros;
    platform::Nanoseconds at;
    std::thread::id thread;
  };
  // Guards list, which the handler may fill on another thread while the test reads it.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Delivery> list;
  // Read without the mutex, so set it before the first submit.
  std::function<void()> whileDelivering;

  ZYLFramePresenter::Handler handler() {
    return [this](const ZYLVideoFrame::Ptr& frame) {
      {
        // The lock ends with this inner block, before the hook runs. A hook that submits with
        // inline delivery would re-enter the handler on the same thread and block on its own
        // mutex.
        std::lock_guard guard(mutex);
        list.push_back({frame->timestampMicros, platform::monotonicNow(), std::this_thread::get_id()});
      }
      changed.notify_all();
      // Runs after the notification, so waitFor can return while the hook is still working.
      if (whileDelivering) whileDelivering();
    };
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    // Real time, whatever the test clock says. A timeout returns false, and extra deliveries also
    // satisfy the condition, so tests compare the exact list afterwards.
    return changed.wait_for(lock, 10s, [&] { return list.size() >= count; });
  }
  std::vector<std::uint64_t> timestamps() {
    std::lock_guard guard(mutex);
    std::vector<std::uint64_t> out;
    for (const auto& d : list) out.push_back(d.timestampMicros);
    return out;
  }
  std::size_t count() {
    std::lock_guard guard(mutex);
    return list.size();
  }
};

platform::PixelBuffer picture() { return platform::PixelBuffer::create(platform::kPixelFormat420v, 16, 16); }

// The presenter is closed when the test lets go of it: close() waits for a
// delivery in progress, so no handler call can outlive the test's Deliveries.
std::shared_ptr<ZYLFramePresenter> presenter(FramePacing pacing, bool localNative, Deliveries& deliveries,
                                             std::int64_t fps = 60, double refresh = 60.0) {
  auto made = ZYLFramePresenter::create(kToken, kGeneration, fps, refresh, false, pacing, true, localNative,
                                        deliveries.handler());
  // Taken first, because made is empty once it has moved into the deleter.
  ZYLFramePresenter* presenter = made.get();
  // The deleter owns the real pointer, and the returned one has a count of its own. When its last
  // copy goes, close() runs while the presenter still exists, then ownership is given up; mutable
  // is what allows that reset.
  return std::shared_ptr<ZYLFramePresenter>(presenter, [made = std::move(made)](ZYLFramePresenter* closing) mutable {
    closing->close();
    made.reset();
  });
}

// Lets the presenter's queue run whatever is due; used only where nothing may happen.
void settle() { std::this_thread::sleep_for(50ms); }

TEST(FramePresenter, IntervalFollowsPacingTargetAndRefresh) {
  struct Case {
    std::int64_t fps;
    double refresh;
    FramePacing pacing;
    bool localNative;
    double rate;
  };
  // In the capped rows a target at or below the refresh is held to floor(refresh) - 1: 60 at 60 Hz
  // gives 59, and 60 at 120 Hz stays 60 because the ceiling is 119. A target above the refresh
  // gets the refresh itself, as 60 at 59.94 Hz shows. A rate of zero counts as 1, which gives an
  // interval of one second.
  const Case cases[] = {
      {60, 60.0, FramePacing::capped, false, 59.0},
      {60, 120.0, FramePacing::capped, false, 60.0},
      {60, 59.94, FramePacing::capped, false, 59.94},
      {1, 1.5, FramePacing::capped, false, 1.0},  // floor(refresh) - 1 never below 1
      {2, 1.5, FramePacing::capped, false, 1.5},
      {0, 60.0, FramePacing::balanced, false, 1.0},
      {60, 0.0, FramePacing::smoothest, false, 1.0},
      {60, 30.0, FramePacing::balanced, false, 30.0},
      {60, 30.0, FramePacing::balanced, true, 60.0},  // native cadence ignores the display
      {60, 30.0, FramePacing::smoothest, true, 30.0},
      {144, 120.0, FramePacing::lowestLatency, false, 120.0},
  };
  for (const Case& c : cases) {
    Deliveries deliveries;
    const auto p = presenter(c.pacing, c.localNative, deliveries, c.fps, c.refresh);
    EXPECT_NEAR(p->interval(), 1.0 / c.rate, 1e-12) << c.fps << " fps at " << c.refresh << " Hz";
    // The native flag has an effect with balanced pacing alone; smoothest with the same flag
    // follows the 30 Hz display.
    EXPECT_EQ(p->nativeCadence(), c.localNative && c.pacing == FramePacing::balanced);
  }
}

TEST(FramePresenter, LowestLatencyDeliversInlineWithTheStreamIdentity) {
  Deliveries deliveries;
  // Needs no lock, since delivery happens on this thread inside submit.
  ZYLVideoFrame::Ptr seen;
  const auto p = ZYLFramePresenter::create(kToken, kGeneration, 60, 60.0, false, FramePacing::lowestLatency, true,
                                           false, [&](const ZYLVideoFrame::Ptr& frame) { seen = frame; });
  std::vector<std::string> signposts;
  {
    platform::signpost::ScopedHandler tracing(
        [&](std::string_view subsystem, std::string_view category, std::string_view name, std::string_view message) {
          signposts.push_back(std::string(subsystem) + "|" + std::string(category) + "|" + std::string(name) + "|" +
                              std::string(message));
        });
    p->submit(picture(), 1234);
  }
  ASSERT_NE(seen, nullptr);  // before submit returned, on this thread
  EXPECT_EQ(seen->timestampMicros, 1234u);
  EXPECT_EQ(seen->sessionToken, kToken);
  EXPECT_EQ(seen->generation, kGeneration);
  EXPECT_TRUE(seen->isHDR);
  ASSERT_EQ(signposts.size(), 1u);
  // The wait depends on real time, so any number will do; pending has to be 0 because the frame
  // did not queue.
  EXPECT_TRUE(std::regex_match(signposts[0],
                               std::regex(R"(com\.zyl\.stream\.apple\|VideoDisplay\|PresentationQueue\|wait_us=\d+ pending=0)")))
      << signposts[0];
  const auto metrics = p->metrics();
  EXPECT_EQ(metrics.submitted, 1u);
  EXPECT_EQ(metrics.presented, 1u);
  EXPECT_EQ(metrics.maximumPending, 0);
}

TEST(FramePresenter, BalancedKeepsOnlyTheNewestOfQuickSubmissions) {
  Deliveries deliveries;
  std::shared_ptr<ZYLFramePresenter> p = presenter(FramePacing::balanced, false, deliveries);
  // Submitting from the handler holds the presenter: the three arrive before any delivery can run.
  bool first = true;
  deliveries.whileDelivering = [&] {
    // exchange returns the old value, so the hook submits during the first delivery and not again
    // when frame 4 arrives.
    if (!std::exchange(first, false)) return;
    for (std::uint64_t t : {2, 3, 4}) p->submit(picture(), t);
  };
  p->submit(picture(), 1);
  ASSERT_TRUE(deliveries.waitFor(2));
  // waitFor returns at the second delivery; this leaves time for a wrong third one to show up.
  settle();
  EXPECT_EQ(deliveries.timestamps(), (std::vector<std::uint64_t>{1, 4}));
  const auto metrics = p->metrics();
  // Four submitted: 1 and 4 presented, 2 and 3 each replaced by a newer frame.
  EXPECT_EQ(metrics.dropped, 2u);
  EXPECT_EQ(metrics.presented, 2u);
  EXPECT_EQ(metrics.maximumPending, 1);
}

TEST(FramePresenter, SmoothestKeepsThreeAndDropsTheOldest) {
  platform::ScopedTestClock clock;
  Deliveries deliveries;
  const auto p = presenter(FramePacing::smoothest, false, deliveries);
  // The clock stands still, so nothing comes due; the fourth frame exceeds the three places and
  // pushes out frame 1.
  for (std::uint64_t t : {1, 2, 3, 4}) p->submit(picture(), t);
  EXPECT_EQ(p->metrics().dropped, 1u);
  EXPECT_EQ(p->metrics().maximumPending, 3);
  settle();
  EXPECT_EQ(deliveries.count(), 0u);  // paced one interval after the first submission
  // Each delivery schedules the next one interval after its own time, which
  // the test does not know exactly: move the clock on in small steps.
  for (int step = 0; step < 1000 && deliveries.count() < 3; ++step) {
    // Three deliveries need about 50 ms of test time, or some 25 steps; the limit of 1000 steps
    // just ends a failing run.
    clock.advance(2ms);
    // A real pause, so the presenter's thread can deliver and schedule its next slot before the
    // clock moves again.
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(deliveries.waitFor(3));
  EXPECT_EQ(deliveries.timestamps(), (std::vector<std::uint64_t>{2, 3, 4}));
}

TEST(FramePresenter, NativeCadenceSpacesDeliveriesAndDropsStaleFrames) {
  platform::ScopedTestClock clock;
  Deliveries deliveries;
  const auto p = presenter(FramePacing::balanced, true, deliveries, 60, 120.0);
  // About 16.67 ms: the 60 fps target sets the pace although the display runs at 120 Hz.
  const auto interval = std::chrono::duration_cast<platform::Nanoseconds>(std::chrono::duration<double>(1.0 / 60));

  // Both are in before the first slot (one interval ahead) is due.
  p->submit(picture(), 1);
  clock.advance(10ms);
  p->submit(picture(), 2);
  clock.advance(45ms);  // frame 1 waited 55 ms (> 3 intervals), frame 2 45 ms
  ASSERT_TRUE(deliveries.waitFor(1));
  EXPECT_EQ(deliveries.timestamps(), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(p->metrics().dropped, 1u);

  // The next two frames come at once; each waits for its own slot.
  p->submit(picture(), 3);
  p->submit(picture(), 4);
  clock.advance(interval / 2);
  settle();
  EXPECT_EQ(deliveries.count(), 1u);
  // The extra millisecond carries the clock clearly past the slot, whatever the rounding of the
  // interval.
  clock.advance(interval / 2 + 1ms);
  // Wait for frame 3 before advancing again: frame 4's slot is counted from that delivery, and
  // moving the clock early would push it back.
  ASSERT_TRUE(deliveries.waitFor(2));
  clock.advance(interval + 1ms);
  ASSERT_TRUE(deliveries.waitFor(3));
  EXPECT_EQ(deliveries.timestamps(), (std::vector<std::uint64_t>{2, 3, 4}));
  std::lock_guard guard(deliveries.mutex);
  for (std::size_t i = 1; i < deliveries.list.size(); ++i)
    EXPECT_GE(deliveries.list[i].at - deliveries.list[i - 1].at, interval) << i;
}

TEST(FramePresenter, CloseDropsPendingFramesAndIgnoresLaterSubmissions) {
  platform::ScopedTestClock clock;
  Deliveries deliveries;
  const auto p = presenter(FramePacing::smoothest, false, deliveries);
  p->submit(picture(), 1);
  p->submit(picture(), 2);
  p->close();
  p->submit(picture(), 3);
  // Far beyond both slots, so a delivery left scheduled after close would run now.
  clock.advance(1s);
  settle();
  EXPECT_EQ(deliveries.count(), 0u);
  const auto metrics = p->metrics();
  EXPECT_EQ(metrics.dropped, 2u);
  // The frame submitted after close is not even counted.
  EXPECT_EQ(metrics.submitted, 2u);
}

// close() normally waits for a delivery in progress, so when called from the handler it must not
// wait for itself. The helper closes a second time on release, so repeated calls have to work as
// well.
TEST(FramePresenter, HandlerMayCloseThePresenter) {
  for (FramePacing pacing : {FramePacing::lowestLatency, FramePacing::balanced}) {
    Deliveries deliveries;
    std::shared_ptr<ZYLFramePresenter> p = presenter(pacing, false, deliveries);
    deliveries.whileDelivering = [&] { p->close(); };
    p->submit(picture(), 1);
    ASSERT_TRUE(deliveries.waitFor(1));
    p->submit(picture(), 2);
    settle();
    EXPECT_EQ(deliveries.timestamps(), (std::vector<std::uint64_t>{1}));
  }
}

TEST(FramePresenter, ReleasingThePresenterClosesItAndFreesTheHandler) {
  platform::ScopedTestClock clock;
  auto delivered = std::make_shared<int>(0);
  std::weak_ptr<int> handlerState = delivered;
  // Created directly, because the helper would call close() itself and hide whether release alone
  // is enough.
  auto p = ZYLFramePresenter::create(kToken, kGeneration, 60, 60.0, false, FramePacing::capped, false, false,
                                     [delivered](const ZYLVideoFrame::Ptr&) { ++*delivered; });
  // Leaves the handler's captured copy as the sole owner, so the weak pointer expires exactly when
  // the handler is destroyed.
  delivered.reset();
  p->submit(picture(), 1);
  p.reset();
  clock.advance(1s);
  settle();
  EXPECT_TRUE(handlerState.expired());
}

}  // namespace
}  // namespace zyl::core
