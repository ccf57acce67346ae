/*
 * Tests the mailbox, the audio sink and the presentation without a window or a sound device. A
 * TestMainQueue takes the place of the main queue: posted work waits until `runPending`, so a test
 * can count deliveries and change the mailbox between an offer and its drain. Frames carry no
 * picture and are told apart by timestamp and session token. One test runs real producer threads
 * against the queue; the others stay on one thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio_output.hpp"
#include "platform/main_queue.hpp"
#include "stream-player/presentation/desktop_audio_sink.hpp"
#include "stream-player/presentation/desktop_frame_mailbox.hpp"
#include "stream-player/presentation/desktop_presentation.hpp"

namespace zyl::player {
namespace {

using core::ZYLVideoFrame;

// A frame marked with its producer (session token) and sequence (timestamp).
ZYLVideoFrame::Ptr frame(std::uint64_t sequence, std::uint64_t producer = 0) {
  return std::make_shared<const ZYLVideoFrame>(platform::PixelBuffer(), sequence, false, producer, std::nullopt);
}

// Collects what a mailbox delivers and keeps the frames alive. `deliver` captures `this`, so the
// object has to stay in place and outlive the last delivery; the tests declare it before the
// mailbox.
struct Delivered {
  std::vector<ZYLVideoFrame::Ptr> frames;
  DesktopFrameMailbox::Deliver deliver() {
    return [this](const ZYLVideoFrame::Ptr& f) { frames.push_back(f); };
  }
};

TEST(DesktopFrameMailbox, ABurstCostsOneHopAndDeliversOnlyTheNewest) {
  platform::TestMainQueue queue;
  Delivered delivered;
  auto mailbox = DesktopFrameMailbox::create(delivered.deliver());
  // Only offer 1 finds `scheduled_` clear and posts; offers 2 to 10 each replace the frame in the
  // slot, so the single drain hands over 10.
  for (std::uint64_t sequence = 1; sequence <= 10; ++sequence) mailbox->offer(frame(sequence));
  EXPECT_EQ(queue.pendingCount(), 1u) << "one delivery outstanding";
  queue.runPending();
  ASSERT_EQ(delivered.frames.size(), 1u);
  EXPECT_EQ(delivered.frames[0]->timestampMicros, 10u);

  mailbox->offer(frame(11));
  EXPECT_EQ(queue.pendingCount(), 1u) << "a frame after the drain starts the next delivery";
  queue.runPending();
  EXPECT_EQ(delivered.frames.back()->timestampMicros, 11u);
}

TEST(DesktopFrameMailbox, SuspendedAndClosedMailboxesDeliverNothing) {
  struct Case {
    const char* name;
    void (*before)(DesktopFrameMailbox&);  // before the offer
    void (*between)(DesktopFrameMailbox&);  // between the offer and its delivery
    std::size_t posts;                      // deliveries posted by the offer
  };
  // `posts` is 0 where the flag is set before the offer, which then returns ahead of scheduling.
  // It is 1 where the change comes later: the drain stays queued and runs, but has no frame to
  // hand over.
  const Case cases[] = {
      {"offer while suspended", [](DesktopFrameMailbox& m) { m.setSuspended(true); }, [](DesktopFrameMailbox&) {}, 0},
      {"offer when closed", [](DesktopFrameMailbox& m) { m.close(); }, [](DesktopFrameMailbox&) {}, 0},
      {"pause with a delivery outstanding", [](DesktopFrameMailbox&) {},
       [](DesktopFrameMailbox& m) { m.setSuspended(true); }, 1},
      {"pause and resume with a delivery outstanding", [](DesktopFrameMailbox&) {},
       [](DesktopFrameMailbox& m) {
         // Both flags are clear again when the drain runs, so just the emptied slot keeps frame 1
         // from arriving: a picture from before the pause must not show after it.
         m.setSuspended(true);
         m.setSuspended(false);
       },
       1},
      {"pending frame dropped", [](DesktopFrameMailbox&) {}, [](DesktopFrameMailbox& m) { m.dropPending(); }, 1},
      {"close with a delivery outstanding", [](DesktopFrameMailbox&) {}, [](DesktopFrameMailbox& m) { m.close(); }, 1},
      {"close, then resume", [](DesktopFrameMailbox& m) { m.close(); },
       [](DesktopFrameMailbox& m) { m.setSuspended(false); }, 0},
  };
  for (const auto& c : cases) {
    platform::TestMainQueue queue;
    Delivered delivered;
    auto mailbox = DesktopFrameMailbox::create(delivered.deliver());
    c.before(*mailbox);
    mailbox->offer(frame(1));
    EXPECT_EQ(queue.pendingCount(), c.posts) << c.name;
    c.between(*mailbox);
    queue.runPending();
    EXPECT_TRUE(delivered.frames.empty()) << c.name;
  }

  // The table resumes a closed mailbox after the offer; here the resume comes before it, so a
  // resume that cleared `closed_` would let frame 2 through.
  platform::TestMainQueue queue;
  Delivered delivered;
  auto mailbox = DesktopFrameMailbox::create(delivered.deliver());
  mailbox->close();
  mailbox->setSuspended(false);
  mailbox->offer(frame(2));
  queue.runPending();
  EXPECT_TRUE(delivered.frames.empty()) << "closing is final";
}

TEST(DesktopFrameMailbox, AMailboxReleasedBeforeItsDeliveryDeliversNothing) {
  platform::TestMainQueue queue;
  Delivered delivered;
  auto mailbox = DesktopFrameMailbox::create(delivered.deliver());
  std::weak_ptr<const ZYLVideoFrame> watch;
  {
    auto offered = frame(1);
    watch = offered;
    // Moves the test's own reference away, which leaves the mailbox as the frame's one owner and
    // makes `watch` tell when the mailbox lets go.
    mailbox->offer(std::move(offered));
  }
  mailbox.reset();
  EXPECT_TRUE(watch.expired()) << "the delivery does not keep the mailbox or its frame";
  queue.runPending();
  EXPECT_TRUE(delivered.frames.empty());
}

// Four producers offer against a main queue that drains, pauses, resumes
// and finally closes: nothing arrives after the close, and no producer's
// frame arrives after a newer one of the same producer.
TEST(DesktopFrameMailbox, ProducersRacingAPausingAndClosingMainQueue) {
  platform::TestMainQueue queue;
  std::map<std::uint64_t, std::uint64_t> newest;  // producer -> newest sequence delivered
  // Plain variables, not atomics: the producers never touch them, and the callback runs inside
  // `runPending` on this thread.
  bool closed = false;
  std::size_t afterClose = 0, older = 0, deliveries = 0;
  auto mailbox = DesktopFrameMailbox::create([&](const ZYLVideoFrame::Ptr& f) {
    ++deliveries;
    if (closed) ++afterClose;
    auto& last = newest[f->sessionToken];
    // A producer's first lookup yields 0 and its sequence starts at 1, so a first frame is never
    // counted as older; `<=` catches a repeated frame too.
    if (f->timestampMicros <= last) ++older;
    last = f->timestampMicros;
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> producers;
  for (std::uint64_t producer = 1; producer <= 4; ++producer) {
    producers.emplace_back([&, producer] {
      for (std::uint64_t sequence = 1; !stop.load(); ++sequence) mailbox->offer(frame(sequence, producer));
    });
  }
  // Until enough frames went through, whatever the scheduling.
  for (int round = 0; round < 400 || (deliveries < 200 && round < 2'000'000); ++round) {
    queue.runPending();
    // In each 50 rounds, the drains of rounds 11 to 20 run suspended, since both changes come
    // after the round's own drain.
    if (round % 50 == 10) mailbox->setSuspended(true);
    if (round % 50 == 20) mailbox->setSuspended(false);
    std::this_thread::yield();
  }
  mailbox->close();
  closed = true;
  for (int round = 0; round < 50; ++round) queue.runPending();
  stop = true;
  for (auto& producer : producers) producer.join();
  queue.runPending();
  EXPECT_GT(deliveries, 0u);
  EXPECT_EQ(afterClose, 0u);
  EXPECT_EQ(older, 0u);
}

// Counts how often the audio output was stopped.
class CountingOutput final : public platform::AudioOutput {
 public:
  int channels() const override { return 2; }
  void schedule(std::shared_ptr<const platform::AudioPCMBuffer>, Completion) override {}
  void play() override {}
  void pause() override {}
  bool isPlaying() const override { return false; }
  void setVolume(float) override {}
  float volume() const override { return 1; }
  std::optional<std::int64_t> playedSampleTime() const override { return std::nullopt; }
  void stop() override { ++stops; }
  std::atomic<int> stops{0};
};

TEST(DesktopAudioSink, TakingOutStopsThePlayerOnceAndEmptiesTheSink) {
  DesktopAudioSink sink;
  sink.takeAndStop();  // empty: harmless
  auto output = std::make_shared<CountingOutput>();
  auto player = std::make_shared<core::ZYLOpusPlayer>(core::ZYLOpusPlayer::PCMChannels{2}, output);
  sink.install(player);
  EXPECT_EQ(sink.player(), player);
  sink.takeAndStop();
  // Finds the sink empty, as the call before exchanged the pointer for null, so the count of stops
  // stays at 1.
  sink.takeAndStop();
  EXPECT_EQ(sink.player(), nullptr);
  EXPECT_EQ(output->stops.load(), 1);
  EXPECT_EQ(player.use_count(), 1) << "the sink let go of the player";
}

TEST(DesktopPresentation, EveryAssignmentReachesTheObservers) {
  platform::TestMainQueue queue;
  DesktopPresentation presentation;
  EXPECT_EQ(presentation.frame.current(), nullptr);
  std::vector<std::uint64_t> seen;
  auto subscription = presentation.frame.observe(platform::MainQueue::async, [&](const ZYLVideoFrame::Ptr& f) {
    // Dereferences the frame, so a call with the null start value would crash; the expected {1, 2}
    // also rules out a replay on subscribing.
    seen.push_back(f->timestampMicros);
  });
  presentation.frame.publish(frame(1));
  queue.runPending();
  presentation.frame.publish(frame(2));
  queue.runPending();
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(*presentation.mediaSummary.current(), "");
}

}  // namespace
}  // namespace zyl::player
