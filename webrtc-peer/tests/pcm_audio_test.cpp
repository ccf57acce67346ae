// The PCM audio device against a recorded stand-in for the stack's audio
// transport: what a push hands over, the playout thread's cadence and
// output, and stopping playout from inside its own output.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/make_ref_counted.h"
#include "webrtc-peer/pcm_audio.hpp"

namespace zyl::internet::webrtc {
namespace {

using namespace std::chrono_literals;

// Exercises PcmAudio without a real audio stack: this transport stands on the far side of the
// device and records or supplies blocks. On the recording side, a test calls push and the block
// arrives here with its capture time. On the playout side, the device's own thread pulls a block
// from here and passes it to the output closure in Playout, which counts it under a mutex and
// wakes the waiting test. A callback is registered and the device initialised before either
// direction is started.
class Transport : public ::webrtc::AudioTransport {
 public:
  int32_t RecordedDataIsAvailable(const void*, size_t, size_t, size_t, uint32_t, uint32_t, int32_t, uint32_t, bool,
                                  uint32_t&) override {
    return -1;  // the device always passes a capture time
  }
  int32_t RecordedDataIsAvailable(const void* samples, size_t frames, size_t bytes_per_frame, size_t channels,
                                  uint32_t rate, uint32_t, int32_t, uint32_t, bool, uint32_t&,
                                  int64_t capture_ns) override {
    std::lock_guard lock(mutex);
    // Only the first sample is copied; the pointer is not kept, since the buffer belongs to the
    // caller.
    recorded.push_back({static_cast<const std::int16_t*>(samples)[0], frames, bytes_per_frame, channels, rate,
                        capture_ns});
    // The block is stored before the answer is given, so one answered with -1 still counts in
    // recorded.
    return record_answer;
  }
  int32_t NeedMorePlayData(size_t frames, size_t, size_t channels, uint32_t, void* samples, size_t& written,
                           int64_t* elapsed_ms, int64_t*) override {
    auto* out = static_cast<std::int16_t*>(samples);
    for (size_t i = 0; i < frames * channels; ++i) out[i] = 7;
    // The count covers all channels, not frames: 480 stereo frames give 960.
    written = frames * channels;
    *elapsed_ms = 42;
    // Atomic, because the playout thread increments it while a test polls it.
    ++pulls;
    return 0;
  }
  void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}

  struct Block {
    std::int16_t first;
    size_t frames, bytes_per_frame, channels;
    uint32_t rate;
    int64_t capture_ns;
  };
  std::mutex mutex;
  std::vector<Block> recorded;
  int32_t record_answer = 0;
  std::atomic<int> pulls{0};
};

// The flag is captured by reference, so it must outlive the device; flipping it in mid-test
// changes what the device sees at its next check.
rtc::scoped_refptr<PcmAudio> recorder(std::atomic<bool>& native) {
  return rtc::make_ref_counted<PcmAudio>(true, [&native] { return native.load(); }, [] { return std::uint16_t{0}; });
}

TEST(PcmAudioRecording, PushesOnlyWholeBlocksWithACaptureTime) {
  std::atomic<bool> native{true};
  Transport transport;
  auto device = recorder(native);
  device->RegisterAudioCallback(&transport);
  // The two extra samples are one more stereo frame, so the 481-frame row stays within the buffer
  // even if the device were to read it.
  std::vector<std::int16_t> block(PcmAudio::kSamples + 2, 3);
  EXPECT_EQ(device->push(block.data(), 480, 1'000), 0);  // not recording yet
  device->Init();
  ASSERT_EQ(device->InitRecording(), 0);
  ASSERT_EQ(device->StartRecording(), 0);
  struct Case {
    std::uint32_t frames;
    std::int64_t capture_us;
    std::int32_t answer;
  };
  // An answer of 1 means handed over and 0 means dropped. Only exactly 480 frames pass, with a
  // capture time from above zero up to and including kLatestCaptureUs.
  const std::vector<Case> cases = {
      {481, 1'000, 0}, {479, 1'000, 0}, {480, 0, 0}, {480, -1, 0}, {480, PcmAudio::kLatestCaptureUs + 1, 0},
      {480, PcmAudio::kLatestCaptureUs, 1}, {480, 1'000, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(device->push(block.data(), c.frames, c.capture_us), c.answer) << c.frames;
  EXPECT_EQ(device->push(nullptr, 480, 1'000), 0);
  device->SetMicrophoneMute(true);
  EXPECT_EQ(device->push(block.data(), 480, 2'000), 0);
  device->SetMicrophoneMute(false);
  native = false;
  EXPECT_EQ(device->push(block.data(), 480, 2'000), 0);
  native = true;
  // A refusal by the transport comes back as -1, distinct from the 0 of a block the device dropped
  // itself.
  transport.record_answer = -1;
  EXPECT_EQ(device->push(block.data(), 480, 3'000), -1);
  // The three are the two accepted rows and the push the transport refused; none of the pushes
  // answered with 0 may have reached it.
  ASSERT_EQ(transport.recorded.size(), 3u);
  const auto& first = transport.recorded[0];
  EXPECT_EQ(first.frames, 480u);
  EXPECT_EQ(first.bytes_per_frame, 4u);
  EXPECT_EQ(first.channels, 2u);
  EXPECT_EQ(first.rate, 48'000u);
  // Microseconds become nanoseconds, so even the latest accepted time must survive the
  // multiplication by 1000 in 64 bits. The ordinary row turns 1'000 into 1'000'000.
  EXPECT_EQ(first.capture_ns, PcmAudio::kLatestCaptureUs * 1000);
  EXPECT_EQ(transport.recorded[1].capture_ns, 1'000'000);
}

TEST(PcmAudioSides, EachSideRefusesTheOthersOperations) {
  std::atomic<bool> native{true};
  auto host = recorder(native);
  auto player = rtc::make_ref_counted<PcmAudio>(
      false, [] { return true; }, [] { return std::uint16_t{750}; },
      [](const std::int16_t*, std::uint32_t, std::int64_t) {});
  auto silent = rtc::make_ref_counted<PcmAudio>(false, [] { return true; }, PcmAudio::DelayHook{},
                                                [](const std::int16_t*, std::uint32_t, std::int64_t) {});
  for (auto* device : {host.get(), player.get()}) device->Init();
  EXPECT_EQ(player->InitRecording(), -1);
  EXPECT_EQ(player->StartRecording(), -1);
  std::vector<std::int16_t> block(PcmAudio::kSamples);
  EXPECT_EQ(player->push(block.data(), 480, 1'000), 0);
  EXPECT_EQ(host->InitPlayout(), -1);
  EXPECT_EQ(host->StartPlayout(), -1);
  std::uint16_t delay = 1;
  EXPECT_EQ(player->PlayoutDelay(&delay), 0);
  // The hook says 750 but the device reports 500, so a larger delay is capped.
  EXPECT_EQ(delay, 500);
  // An empty delay hook must not be called; the device reports 0, overwriting the 500 left from
  // the call before.
  EXPECT_EQ(silent->PlayoutDelay(&delay), 0);
  EXPECT_EQ(delay, 0);
  EXPECT_EQ(host->PlayoutDelay(&delay), 0);
  EXPECT_EQ(delay, 0);
  EXPECT_EQ(player->PlayoutDelay(nullptr), -1);
  char name[::webrtc::kAdmMaxDeviceNameSize];
  char id[::webrtc::kAdmMaxGuidSize];
  ASSERT_EQ(player->PlayoutDeviceName(0, name, id), 0);
  EXPECT_STREQ(name, "ZYL output PCM");
  EXPECT_EQ(host->PlayoutDeviceName(0, name, id), -1);
  ASSERT_EQ(host->RecordingDeviceName(0, name, id), 0);
  EXPECT_STREQ(id, "zyl-loopback-pcm");
}

// A player device whose output the test watches.
struct Playout {
  std::mutex mutex;
  std::condition_variable changed;
  int blocks = 0;
  std::int64_t elapsed_ms = 0;
  std::int16_t first_sample = 0;
  int inside_now = 0;  // outputs running at this moment
  // Goes to 2 if two playout threads ever overlap inside the output, and keeps that value for the
  // check at the end.
  int most_at_once = 0;
  std::function<void()> inside;  // run inside the output once
  rtc::scoped_refptr<PcmAudio> device;
  // Declared after device and so destroyed before it. Playout must have ended by then, because its
  // thread pulls from this transport.
  Transport transport;

  Playout() {
    device = rtc::make_ref_counted<PcmAudio>(
        false, [] { return true; }, PcmAudio::DelayHook{},
        [this](const std::int16_t* pcm, std::uint32_t frames, std::int64_t elapsed) {
          // The closure may be gone once `inside` ran: only locals after it.
          auto* self = this;
          std::function<void()> once;
          {
            std::lock_guard lock(mutex);
            ++blocks;
            elapsed_ms = elapsed;
            // A wrong block size is recorded as -1, so a later check for 7 also confirms 480
            // frames.
            first_sample = frames == 480 ? pcm[0] : -1;
            most_at_once = std::max(most_at_once, ++inside_now);
            // A moved-from function has an unspecified state, hence the explicit reset that makes
            // the action run only once.
            once = std::move(inside);
            inside = nullptr;
          }
          // Runs with the mutex released, so an action that stops or destroys the device does not
          // hold up a test waiting on the same mutex.
          if (once) once();
          {
            std::lock_guard lock(self->mutex);
            --self->inside_now;
          }
          self->changed.notify_all();
        });
    device->RegisterAudioCallback(&transport);
    device->Init();
    device->InitPlayout();
  }

  bool wait_blocks(int count) {
    std::unique_lock lock(mutex);
    // The predicate covers blocks counted before the wait began. As the count rises before
    // `inside` runs, this can return while that action is still under way.
    return changed.wait_for(lock, 10s, [&] { return blocks >= count; });
  }
};

TEST(PcmAudioPlayout, HandsEachPulledBlockToTheOutput) {
  Playout playout;
  ASSERT_EQ(playout.device->StartPlayout(), 0);
  EXPECT_EQ(playout.device->StartPlayout(), 0);  // already playing
  ASSERT_TRUE(playout.wait_blocks(3));
  EXPECT_EQ(playout.device->StopPlayout(), 0);
  EXPECT_FALSE(playout.device->Playing());
  std::lock_guard lock(playout.mutex);
  // 42 and 7 are the transport's own values, so the elapsed time and the samples reached the
  // output unchanged.
  EXPECT_EQ(playout.elapsed_ms, 42);
  EXPECT_EQ(playout.first_sample, 7);
  EXPECT_EQ(playout.most_at_once, 1);
}

TEST(PcmAudioPlayout, MutedPlayoutKeepsPullingWithoutOutput) {
  Playout playout;
  // Muted before the start, so that not even the first block can slip out.
  playout.device->SetSpeakerMute(true);
  ASSERT_EQ(playout.device->StartPlayout(), 0);
  // The test polls the pull counter, since a muted device never calls the output that would wake
  // wait_blocks.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (playout.transport.pulls < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_GE(playout.transport.pulls.load(), 5);
  EXPECT_EQ(playout.device->StopPlayout(), 0);
  std::lock_guard lock(playout.mutex);
  EXPECT_EQ(playout.blocks, 0);
}

TEST(PcmAudioPlayout, StoppedFromItsOwnOutputItIsJoinedByTheNextStart) {
  Playout playout;
  // Both start at 1, which neither call is expected to return, so -1 later proves that the action
  // ran.
  std::atomic<std::int32_t> stopped{1};
  std::atomic<std::int32_t> restarted{1};
  playout.inside = [&] {
    // The playout thread cannot join itself, so the stop answers -1 and leaves the thread to be
    // joined later.
    stopped = playout.device->StopPlayout();
    restarted = playout.device->StartPlayout();  // this thread is held: no second one
  };
  ASSERT_EQ(playout.device->StartPlayout(), 0);
  ASSERT_TRUE(playout.wait_blocks(1));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (playout.device->Playing() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(stopped.load(), -1);
  EXPECT_EQ(restarted.load(), -1);
  EXPECT_FALSE(playout.device->Playing());
  ASSERT_EQ(playout.device->StartPlayout(), 0);  // joins the held thread, then plays again
  int before = 0;
  {
    // Counting from here means the two further blocks must come from the restarted playout.
    std::lock_guard lock(playout.mutex);
    before = playout.blocks;
  }
  ASSERT_TRUE(playout.wait_blocks(before + 2));
  EXPECT_EQ(playout.device->StopPlayout(), 0);
  std::lock_guard lock(playout.mutex);
  EXPECT_EQ(playout.most_at_once, 1);  // never two playout threads at once
}

TEST(PcmAudioPlayout, ReleasedInsideItsOwnOutputEndsQuietly) {
  Playout playout;
  std::atomic<bool> done{false};
  playout.inside = [&] {
    playout.device->Terminate();
    playout.device = nullptr;  // the last reference: destroyed on the playout thread
    done = true;
  };
  // Taken before the start, because the action clears playout.device from the playout thread as
  // soon as the first block arrives.
  auto* device = playout.device.get();
  ASSERT_EQ(device->StartPlayout(), 0);
  ASSERT_TRUE(playout.wait_blocks(1));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(done);
  // The output closure still locks the mutex and notifies through Playout after the action
  // returns, so Playout has to stay alive a little longer.
  std::this_thread::sleep_for(50ms);  // the detached thread finishes on its own
}

}  // namespace
}  // namespace zyl::internet::webrtc
