#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/signpost.hpp"
#include "stream-ui/video_display.hpp"

namespace zyl::ui {
namespace {

using core::UUID;
using core::ZYLVideoFrame;
using namespace std::chrono_literals;

constexpr std::uint64_t kToken = 0xabcdef01;
const UUID kGeneration{{1, 2, 3, 4, 5, 6, 0x47, 8, 0x89}};
const UUID kOtherGeneration{{9, 9, 9, 9}};

ZYLVideoFrame::Ptr frame(std::uint64_t timestamp, std::uint64_t token = kToken,
                         std::optional<UUID> generation = kGeneration, platform::FourCC format = platform::kPixelFormat420v,
                         int width = 64, int height = 48, bool hdr = false) {
  return std::make_shared<const ZYLVideoFrame>(platform::PixelBuffer::create(format, width, height), timestamp, hdr,
                                               token, generation);
}

// A view stand-in: what each target call brought (null = cleared).
struct RecordingView {
  std::vector<ZYLVideoFrame::Ptr> calls;
  ZYLVideoFrame::Ptr shown() const { return calls.empty() ? nullptr : calls.back(); }
  ZYLVideoDisplay::Target target() {
    return [this](const ZYLVideoFrame::Ptr& delivered) { calls.push_back(delivered); };
  }
};

class VideoDisplay : public ::testing::Test {
 protected:
  VideoDisplay() {
    display->begin(kToken, kGeneration);
    display->attach(&view, view.target());
  }

  platform::TestMainQueue mainQueue;
  std::shared_ptr<ZYLVideoDisplay> display = ZYLVideoDisplay::create();
  RecordingView view;
};

TEST_F(VideoDisplay, FramesSubmittedBeforeTheMainThreadRunsAreDeliveredOnceAsTheNewest) {
  const auto third = frame(3);
  std::thread decoder([&] {
    display->submit(frame(1));
    display->submit(frame(2));
    display->submit(third);
  });
  decoder.join();
  EXPECT_EQ(mainQueue.pendingCount(), 1u) << "one pending main-thread task at most";
  mainQueue.runPending();
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0], third);
  const auto statistics = display->statistics();
  EXPECT_EQ(statistics.submitted, 3u);
  EXPECT_EQ(statistics.replaced, 2u);
  EXPECT_EQ(statistics.delivered, 1u);
}

TEST_F(VideoDisplay, FramesOfAnotherStreamOrWithoutGenerationAreDropped) {
  const struct {
    const char* name;
    std::uint64_t token;
    std::optional<UUID> generation;
  } cases[] = {
      {"no generation", kToken, std::nullopt},
      {"stale generation", kToken, kOtherGeneration},
      {"stale session", kToken + 1, kGeneration},
  };
  for (const auto& c : cases) {
    display->submit(frame(1, c.token, c.generation));
    EXPECT_EQ(mainQueue.pendingCount(), 0u) << c.name;
  }
  EXPECT_EQ(display->statistics().submitted, 0u);

  ASSERT_TRUE(display->close());
  display->submit(frame(1));  // no stream shown
  mainQueue.runPending();
  EXPECT_EQ(display->statistics().submitted, 0u);
}

TEST_F(VideoDisplay, CloseWithAMismatchKeepsTheImageAndCloseWithoutExpectationsAlwaysCloses) {
  const auto shown = frame(1);
  display->submit(shown);
  mainQueue.runPending();
  ASSERT_EQ(view.shown(), shown);

  EXPECT_FALSE(display->close(kToken + 1, std::nullopt));
  EXPECT_FALSE(display->close(kToken, kOtherGeneration));
  mainQueue.runPending();
  EXPECT_EQ(view.shown(), shown) << "views keep their image";
  EXPECT_TRUE(display->format().has_value());

  EXPECT_TRUE(display->close());
  EXPECT_EQ(view.calls.size(), 2u);
  EXPECT_EQ(view.shown(), nullptr) << "views are cleared at once";
  EXPECT_FALSE(display->format().has_value());
  EXPECT_TRUE(display->close()) << "with nothing to match it closes again";

  display->begin(kToken + 5, kOtherGeneration);
  EXPECT_TRUE(display->close(kToken + 5, kOtherGeneration));
}

TEST_F(VideoDisplay, DeliveryPendingAtCloseShowsNothing) {
  display->submit(frame(1));
  ASSERT_TRUE(display->close(kToken, kGeneration));
  display->begin(kToken, kGeneration);  // even the same stream begun again does not revive it
  mainQueue.runPending();
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0], nullptr);
  EXPECT_EQ(display->statistics().delivered, 0u);
}

TEST_F(VideoDisplay, FenceClearsLaterUnlessANewStreamBeginsFirst) {
  const auto shown = frame(1);
  display->submit(shown);
  mainQueue.runPending();

  display->fence(kOtherGeneration);  // not the stream shown: nothing happens
  EXPECT_EQ(mainQueue.pendingCount(), 0u);

  display->fence(kGeneration);
  EXPECT_EQ(view.shown(), shown) << "the clear waits for the main thread";
  display->begin(kToken + 1, kGeneration);
  mainQueue.runPending();
  EXPECT_EQ(view.shown(), shown) << "overtaken by begin: no clear";

  display->fence(kGeneration);
  display->submit(frame(2, kToken + 1));  // dropped: the fence ended the stream
  mainQueue.runPending();
  EXPECT_EQ(view.shown(), nullptr);
  EXPECT_EQ(display->statistics().submitted, 0u);
}

TEST_F(VideoDisplay, AttachingShowsTheNewestFrameAndOwnersAttachOnce) {
  const auto shown = frame(1);
  display->submit(shown);
  mainQueue.runPending();

  RecordingView late;
  EXPECT_EQ(display->attach(&late, late.target()), shown);
  EXPECT_TRUE(display->isAttached(&late));
  EXPECT_EQ(display->attach(&late, late.target()), shown);  // already there: not stored twice
  display->submit(frame(2));
  mainQueue.runPending();
  EXPECT_EQ(late.calls.size(), 1u);

  display->detach(&late);
  EXPECT_FALSE(display->isAttached(&late));
  display->submit(frame(3));
  mainQueue.runPending();
  EXPECT_EQ(late.calls.size(), 1u);
  EXPECT_EQ(view.calls.size(), 3u);
}

TEST_F(VideoDisplay, FormatHandlerIsToldOnlyOfChanges) {
  std::vector<ZYLVideoFormat> formats;
  display->setFormatHandler([&](const ZYLVideoFormat& format) { formats.push_back(format); });
  const auto deliver = [&](ZYLVideoFrame::Ptr next) {
    display->submit(std::move(next));
    mainQueue.runPending();
  };
  deliver(frame(1));
  deliver(frame(2));  // unchanged
  deliver(frame(3, kToken, kGeneration, platform::kPixelFormatX420));
  deliver(frame(4, kToken, kGeneration, platform::kPixelFormatX420, 64, 48, true));
  const std::vector<ZYLVideoFormat> expected = {
      {64, 48, platform::kPixelFormat420v, false},
      {64, 48, platform::kPixelFormatX420, false},
      {64, 48, platform::kPixelFormatX420, true},
  };
  EXPECT_EQ(formats, expected);
  EXPECT_EQ(display->format(), expected.back());
}

TEST_F(VideoDisplay, ATargetThatClosesTheStreamStopsDeliveryToTheRest) {
  RecordingView second;
  display->detach(&view);
  display->attach(&view, [&](const ZYLVideoFrame::Ptr& delivered) {
    view.calls.push_back(delivered);
    if (delivered) display->close();
  });
  display->attach(&second, second.target());
  display->submit(frame(1));
  mainQueue.runPending();
  ASSERT_EQ(second.calls.size(), 1u);
  EXPECT_EQ(second.calls[0], nullptr) << "only the clear of close reached it";
}

TEST_F(VideoDisplay, DeliveryEmitsTheHandoffSignpostWithTheWait) {
  platform::ScopedTestClock clock;
  std::vector<std::string> events;
  platform::signpost::ScopedHandler tracing(
      [&](std::string_view subsystem, std::string_view category, std::string_view name, std::string_view message) {
        events.push_back(std::string(subsystem) + " " + std::string(category) + " " + std::string(name) + " " +
                         std::string(message));
      });
  display->submit(frame(1));
  clock.advance(2500us);
  mainQueue.runPending();
  EXPECT_EQ(events, (std::vector<std::string>{"com.zyl.stream.apple VideoDisplay VideoDisplayHandoff wait_us=2500"}));
  EXPECT_EQ(display->statistics().maximumHandoffNanoseconds, 2'500'000u);

  display->begin(kToken, kGeneration);
  EXPECT_EQ(display->statistics(), ZYLVideoDisplay::HandoffStatistics{}) << "begin resets the counters";
}

TEST_F(VideoDisplay, TasksOfADisplayThatIsGoneAreSkipped) {
  display->submit(frame(1));
  display->fence(kGeneration);
  display.reset();
  EXPECT_EQ(mainQueue.runPending(), 2u);
  EXPECT_TRUE(view.calls.empty());
}

TEST(VideoDisplayStart, DropsFramesUntilAStreamBegins) {
  platform::TestMainQueue mainQueue;
  const auto display = ZYLVideoDisplay::create();
  display->submit(frame(1, 0));
  display->submit(frame(1));
  EXPECT_EQ(mainQueue.pendingCount(), 0u);
  EXPECT_EQ(display->statistics().submitted, 0u);
}

}  // namespace
}  // namespace zyl::ui
