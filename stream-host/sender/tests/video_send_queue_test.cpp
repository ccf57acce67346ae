// The send queue between encoder and sender: order, key frames and drops
// while the sink is slow, and a push that never waits for the sink.
#include "stream-host/sender/video_send_queue.hpp"

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace zyl::host {
namespace {

// A sink that holds the sending thread in its first frame until opened.
class GatedSink {
 public:
  VideoSendQueue::Send send() {
    return [this](const QueuedVideoFrame& frame) {
      std::unique_lock lock(lock_);
      if (sent_.empty()) {
        entered_.set_value();
        changed_.wait(lock, [&] { return open_; });
      }
      sent_.push_back(frame.frameID);
      changed_.notify_all();
    };
  }
  void waitUntilHeld() { entered_.get_future().wait(); }
  void open() {
    std::lock_guard lock(lock_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<std::uint32_t> waitFor(std::size_t count) {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return sent_.size() >= count; });
    return sent_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::promise<void> entered_;
  bool open_ = false;
  std::vector<std::uint32_t> sent_;
};

QueuedVideoFrame frame(std::uint32_t id, bool key) { return {{0, 0, 0, 1, 0x65}, id, id * 16'667ULL, key}; }

TEST(VideoSendQueue, SendsEveryFrameInOrderWhenTheSinkKeepsUp) {
  GatedSink sink;
  VideoSendQueue queue(sink.send());
  sink.open();
  std::vector<std::uint32_t> expected;
  for (std::uint32_t id = 0; id < 50; ++id) {
    // One at a time: the queue never fills.
    EXPECT_EQ(queue.push(frame(id, id % 10 == 0)), 0u);
    sink.waitFor(id + 1);
    expected.push_back(id);
  }
  EXPECT_EQ(sink.waitFor(50), expected);
}

TEST(VideoSendQueue, ASlowSinkLosesOnlyTheOldestNonKeyFrames) {
  GatedSink sink;
  VideoSendQueue queue(sink.send());
  ASSERT_EQ(queue.push(frame(0, true)), 0u);
  sink.waitUntilHeld();  // frame 0 is being sent; the rest wait behind it

  struct Step {
    std::uint32_t id;
    bool key;
    std::size_t dropped;
  };
  // Waiting after each step: [1] [1 2] [2 3] [3 K4] [K4 5] [K4 K6] [K4 K6] [K4 K6 K8]
  const Step steps[] = {{1, false, 0}, {2, false, 0}, {3, false, 1}, {4, true, 1},
                        {5, false, 1}, {6, true, 1},  {7, false, 1}, {8, true, 0}};
  for (const auto& step : steps) EXPECT_EQ(queue.push(frame(step.id, step.key)), step.dropped) << "frame " << step.id;

  sink.open();
  EXPECT_EQ(sink.waitFor(4), (std::vector<std::uint32_t>{0, 4, 6, 8}));
}

TEST(VideoSendQueue, DestructionDoesNotWaitForFramesStillQueued) {
  GatedSink sink;
  std::vector<std::uint32_t> sent;
  {
    VideoSendQueue queue(sink.send());
    queue.push(frame(0, true));
    sink.waitUntilHeld();
    queue.push(frame(1, false));
    queue.push(frame(2, false));
    sink.open();
    sent = sink.waitFor(1);
  }
  // Frame 0 finished; whatever else was sent went out in order.
  EXPECT_EQ(sent.front(), 0u);
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_LT(sent[i - 1], sent[i]);
}

}  // namespace
}  // namespace zyl::host
