// The media fence on synthetic frames and RTP packets, with a clock the test moves.
#include "webrtc-peer/media_fence.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace zyl::internet::webrtc {
namespace {

using Boundary = MediaFence::Boundary;
using Frame = MediaFence::Frame;

// The fixture ties 103 to 102 through the rtx entry's apt, so a packet of either payload type can
// belong to the same video frame.
constexpr std::int32_t kVideo = 102;
constexpr std::int32_t kRtx = 103;
constexpr std::int32_t kOpus = 111;
// A whole number of milliseconds, so the rounding in resume() leaves it unchanged and a frame
// captured at the starting time is already inside the gate.
constexpr std::int64_t kStart = 1'000'000'000'000;  // ns

// A fence with its codecs set and its gate open, in epoch 1, whose clock, pause switch and
// announcements the test holds. The callbacks capture `this`, so a Fixture must not be copied or
// moved.
struct Fixture {
  explicit Fixture(bool audio_expected = true)
      : fence(audio_expected, [clock = clock] { return *clock; }) {
    fence.effects = [this] { return effects; };
    fence.boundary = [this](const Boundary& b) { announced.push_back(b); };
    fence.codecs({{"H264", kVideo, {}}, {"rtx", kRtx, "102"}, {"VP8", 96, {}}}, true);
    fence.codecs({{"opus", kOpus, {}}}, false);
    // Capture times are measured against the latest resume, so this comes last, when the codecs
    // and callbacks are in place.
    fence.resume();
  }
  std::int64_t now_us() const { return *clock / 1000; }
  Frame video(std::uint32_t timestamp, bool key) const { return {kVideo, timestamp, true, now_us(), key}; }
  Frame audio(std::uint32_t timestamp) const { return {kOpus, timestamp, true, now_us(), false}; }
  // Announces and acknowledges {key video 9000, audio 500}.
  void acknowledge() {
    // Both frames are withheld. The key frame completes the pair, which announces the boundary;
    // later frames can pass only once that same boundary is acknowledged.
    fence.frame(audio(500), false);
    fence.frame(video(9000, true), true);
    // A fatal assertion returns from this helper only, and the calling test runs on with a fence
    // that is still closed.
    ASSERT_EQ(announced.size(), 1u);
    ASSERT_TRUE(fence.acknowledge(announced.back()));
  }

  // Declared before the fence because members are initialised in this order and the fence's clock
  // function copies this pointer. Both then share one integer, and writing through `clock` moves
  // the fence's time. The fence, declared last, is destroyed before the members its callbacks
  // read.
  std::shared_ptr<std::int64_t> clock = std::make_shared<std::int64_t>(kStart);
  bool effects = true;
  std::vector<Boundary> announced;
  MediaFence fence;
};

// Builds a 12-byte RTP header and 8 further zero bytes. The default first byte means version 2
// without CSRCs. The timestamp goes in big-endian: 9000 is 0x2328, so packet[6] is 0x23 and
// packet[7] is 0x28.
std::vector<std::uint8_t> rtp(std::int32_t payload, std::uint32_t timestamp, std::uint8_t first = 0x80) {
  std::vector<std::uint8_t> packet(20, 0);
  packet[0] = first;
  packet[1] = static_cast<std::uint8_t>(payload);
  packet[4] = static_cast<std::uint8_t>(timestamp >> 24);
  packet[5] = static_cast<std::uint8_t>(timestamp >> 16);
  packet[6] = static_cast<std::uint8_t>(timestamp >> 8);
  packet[7] = static_cast<std::uint8_t>(timestamp);
  return packet;
}

// With `outgoing` true the fence judges by the frames it has let through, with false by the
// boundary it has received. The two directions need different preparation in a test.
bool pass(MediaFence& fence, const std::vector<std::uint8_t>& packet, bool outgoing) {
  return fence.packet(packet.data(), packet.size(), outgoing);
}

// `key` counts for video steps only; the fixture's audio frames are built with it false.
struct Step {
  bool is_video;
  bool key;
  std::uint32_t timestamp;
};

// A boundary lists epoch, video payload and timestamp, then audio payload and timestamp. In the
// first row the delta at 1 is passed over, audio 500 is kept and key 9000 completes the pair; the
// key frame at 12000 announces nothing more. In the second, audio 500 completes it and 980 comes
// too late to count. Without expected audio both audio fields are zero.
TEST(MediaFence, AnnouncesTheBoundaryOnceWhenTheFirstPairIsComplete) {
  const struct {
    const char* name;
    bool audio_expected;
    std::vector<Step> steps;
    Boundary boundary;
  } cases[] = {
      {"delta, audio, key", true, {{true, false, 1}, {false, false, 500}, {true, true, 9000}, {true, true, 12000}},
       {1, kVideo, 9000, kOpus, 500}},
      {"key, audio, audio", true, {{true, true, 9000}, {false, false, 500}, {false, false, 980}},
       {1, kVideo, 9000, kOpus, 500}},
      {"sign-in: the key frame alone", false, {{true, false, 1}, {true, true, 9000}, {true, true, 12000}},
       {1, kVideo, 9000, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.audio_expected);
    for (const auto& step : c.steps) {
      const auto frame = step.is_video ? f.video(step.timestamp, step.key) : f.audio(step.timestamp);
      EXPECT_FALSE(f.fence.frame(frame, step.is_video));  // withheld until acknowledged
    }
    ASSERT_EQ(f.announced.size(), 1u);
    EXPECT_EQ(f.announced[0], c.boundary);
  }
}

TEST(MediaFence, WithholdsFramesOutsideTheGates) {
  Fixture f;
  f.acknowledge();
  // A passing frame first, so the refusals below come from the one field each copy spoils and not
  // from a fence that is still closed.
  EXPECT_TRUE(f.fence.frame(f.video(12000, true), true));
  auto unassigned = f.video(15000, true);
  unassigned.timestamp_assigned = false;
  auto uncaptured = f.video(15000, true);
  uncaptured.capture_us.reset();
  auto unfenced = f.video(15000, true);
  unfenced.payload_type = 96;
  EXPECT_FALSE(f.fence.frame(unassigned, true));
  EXPECT_FALSE(f.fence.frame(uncaptured, true));
  EXPECT_FALSE(f.fence.frame(unfenced, true));
  EXPECT_FALSE(f.fence.frame(f.audio(15000), true));  // opus is not a video codec
  // The fence asks for this flag through its callback, so the change already holds for the next
  // frame.
  f.effects = false;
  EXPECT_FALSE(f.fence.frame(f.video(15000, true), true));
}

TEST(MediaFence, AKeyFrameRefusedAtTheGatesAsksForAnother) {
  // Without another key frame the epoch's boundary (or its first picture)
  // would never come: the encoder is asked again for every refused key frame,
  // but not for the one that opens the boundary or those awaiting its answer.
  const struct {
    const char* name;
    bool key;
    bool paused;
    std::int64_t capture_offset_us;
    std::int32_t payload;
    int asked;
  } cases[] = {
      {"paused", true, true, 0, kVideo, 1},
      {"captured before the resume", true, false, -2'000, kVideo, 1},
      {"unfenced codec (it never passes)", true, false, 0, 96, 0},
      {"a delta before the resume", false, false, -2'000, kVideo, 0},
      {"the boundary's own key frame", true, false, 0, kVideo, 0},
  };
  for (const auto& row : cases) {
    Fixture f;
    int asked = 0;
    f.fence.key_frame_refused = [&] { ++asked; };
    // The audio half goes in first, so that the video frame is all the boundary still lacks. In
    // the last row it completes the pair and is withheld without a new request.
    f.fence.frame(f.audio(500), false);
    f.effects = !row.paused;
    auto frame = f.video(9000, row.key);
    frame.payload_type = row.payload;
    *frame.capture_us += row.capture_offset_us;
    EXPECT_FALSE(f.fence.frame(frame, true)) << row.name;
    EXPECT_EQ(asked, row.asked) << row.name;
  }
  Fixture f;
  int asked = 0;
  f.fence.key_frame_refused = [&] { ++asked; };
  f.fence.frame(f.audio(500), false);
  f.fence.frame(f.video(9000, true), true);
  EXPECT_FALSE(f.fence.frame(f.video(12000, true), true)) << "awaiting the acknowledgement";
  EXPECT_EQ(asked, 0);
  auto uncaptured = f.video(15000, true);
  // Unlike the key frame at 12000, which merely waits for the answer, one without a capture time
  // is refused at the gate and does ask for another.
  uncaptured.capture_us.reset();
  EXPECT_FALSE(f.fence.frame(uncaptured, true));
  EXPECT_EQ(asked, 1) << "no capture time";
}

TEST(MediaFence, AfterTheAcknowledgementDeltaFramesWaitForAKeyFrame) {
  Fixture f;
  // The values are those announced a few lines later, but an acknowledgement counts only after the
  // announcement. One that is a single tick off is refused too, and must leave the announced
  // boundary open to the right answer.
  EXPECT_FALSE(f.fence.acknowledge({1, kVideo, 9000, kOpus, 500}));  // nothing sent yet
  f.fence.frame(f.audio(500), false);
  f.fence.frame(f.video(9000, true), true);
  EXPECT_FALSE(f.fence.acknowledge({1, kVideo, 9001, kOpus, 500}));
  ASSERT_TRUE(f.fence.acknowledge(f.announced.at(0)));
  // The boundary's own key frame was withheld, so the receiver has no picture that this delta
  // could build on. Audio has no such dependency and passes at once; deltas pass after the key
  // frame at 15000.
  EXPECT_FALSE(f.fence.frame(f.video(12000, false), true));
  EXPECT_TRUE(f.fence.frame(f.audio(980), false));
  EXPECT_TRUE(f.fence.frame(f.video(15000, true), true));
  EXPECT_TRUE(f.fence.frame(f.video(18000, false), true));
  EXPECT_EQ(f.announced.size(), 1u);
}

TEST(MediaFence, SendsOnlyPacketsOfFramesThatPassedInThisEpoch) {
  Fixture f;
  f.fence.frame(f.audio(500), false);
  f.fence.frame(f.video(9000, true), true);
  EXPECT_FALSE(pass(f.fence, rtp(kVideo, 9000), true));  // announced, not acknowledged
  ASSERT_TRUE(f.fence.acknowledge(f.announced.at(0)));
  ASSERT_TRUE(f.fence.frame(f.video(15000, true), true));
  ASSERT_TRUE(f.fence.frame(f.audio(980), false));
  // A packet passes when its payload type and timestamp both belong to a frame let through. Video
  // 9000 fails because that key frame only opened the boundary, and rtx passes with the timestamp
  // of its video. The audio timestamp 980 does not help rtx, nor 15000 opus.
  const struct {
    std::int32_t payload;
    std::uint32_t timestamp;
    bool passes;
  } cases[] = {
      {kVideo, 15000, true}, {kRtx, 15000, true}, {kOpus, 980, true},  {kVideo, 9000, false},
      {kVideo, 15001, false}, {kOpus, 15000, false}, {96, 15000, false}, {kRtx, 980, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.payload << "/" << c.timestamp);
    EXPECT_EQ(pass(f.fence, rtp(c.payload, c.timestamp), true), c.passes);
  }
  // A new epoch drops the record of passed frames: the packet refused next is one that passed in
  // the table above.
  f.fence.begin(2);
  EXPECT_FALSE(pass(f.fence, rtp(kVideo, 15000), true));
  EXPECT_EQ(f.fence.epoch(), 2u);
}

TEST(MediaFence, ForgetsTheOldestOfMoreThan4096SentFrames) {
  Fixture f;
  f.acknowledge();
  // The bound is inclusive, so one frame more than the record holds goes in. That pushes out
  // timestamp 1000, while 1960, the second, must still be there.
  for (std::uint32_t n = 0; n <= MediaFence::kRecordedFrames; ++n) {
    ASSERT_TRUE(f.fence.frame(f.audio(1000 + n * 960), false));
  }
  EXPECT_FALSE(pass(f.fence, rtp(kOpus, 1000), true));
  EXPECT_TRUE(pass(f.fence, rtp(kOpus, 1000 + 960), true));
  EXPECT_TRUE(pass(f.fence, rtp(kOpus, 1000 + MediaFence::kRecordedFrames * 960), true));
}

TEST(MediaFence, RefusesMalformedPackets) {
  Fixture f;
  f.acknowledge();
  ASSERT_TRUE(f.fence.frame(f.video(15000, true), true));
  auto truncated = rtp(kVideo, 15000);
  // One byte short of the fixed 12-byte RTP header.
  truncated.resize(11);
  auto extended = rtp(kVideo, 15000, 0x82);  // two CSRCs: 20 bytes needed, 20 present
  EXPECT_TRUE(pass(f.fence, extended, true));
  // The low four bits of the first byte count CSRCs of 4 bytes each: 0x83 asks for 12 + 3 * 4 = 24
  // bytes of a 20-byte packet.
  const struct {
    const char* name;
    std::vector<std::uint8_t> packet;
  } cases[] = {
      {"empty", {}},
      {"11 bytes", truncated},
      {"version 1", rtp(kVideo, 15000, 0x40)},
      {"CSRCs beyond the end", rtp(kVideo, 15000, 0x83)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // data() of an empty vector may or may not be null, so the null pointer is passed explicitly.
    EXPECT_FALSE(f.fence.packet(c.packet.empty() ? nullptr : c.packet.data(), c.packet.size(), true));
  }
}

TEST(MediaFence, PlayerAcceptsABoundaryOfThisEpochAndItsCodecs) {
  // Each refused row departs from its ordinary or sign-in form in one respect. Payload 96 is
  // refused although the fixture lists it as VP8, and zeros in the audio fields are valid only
  // where no audio is expected.
  const struct {
    const char* name;
    bool audio_expected;
    Boundary boundary;
    bool accepted;
  } cases[] = {
      {"ordinary", true, {1, kVideo, 9000, kOpus, 500}, true},
      {"sign-in", false, {1, kVideo, 9000, 0, 0}, true},
      {"other epoch", true, {2, kVideo, 9000, kOpus, 500}, false},
      {"video not fenced", true, {1, 96, 9000, kOpus, 500}, false},
      {"rtx as video", true, {1, kRtx, 9000, kOpus, 500}, false},
      {"audio not opus", true, {1, kVideo, 9000, 96, 500}, false},
      {"no audio on an ordinary session", true, {1, kVideo, 9000, 0, 0}, false},
      {"audio payload on sign-in", false, {1, kVideo, 9000, kOpus, 0}, false},
      {"audio timestamp on sign-in", false, {1, kVideo, 9000, 0, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.audio_expected);
    EXPECT_EQ(f.fence.receive_boundary(c.boundary), c.accepted);
  }
  Fixture f;
  const Boundary first{1, kVideo, 9000, kOpus, 500};
  ASSERT_TRUE(f.fence.receive_boundary(first));
  // Receiving the same boundary again is accepted, but within an epoch it cannot be replaced by a
  // different one.
  EXPECT_TRUE(f.fence.receive_boundary(first));
  EXPECT_FALSE(f.fence.receive_boundary({1, kVideo, 9001, kOpus, 500}));
}

TEST(MediaFence, PlayerLetsInPacketsAtOrAfterTheBoundaryAcrossTheWrap) {
  Fixture f;
  EXPECT_FALSE(pass(f.fence, rtp(kVideo, 100), false));  // no boundary yet
  ASSERT_TRUE(f.fence.receive_boundary({1, kVideo, 4'294'967'000u, kOpus, 1000}));
  // The video boundary lies 296 ticks below 2^32, so timestamp 100 is 396 ticks after it, not far
  // before. Ten seconds are 900,000 ticks at 90 kHz and 480,000 at 48 kHz; the video sum wraps in
  // unsigned arithmetic to 899,704 and must still count as later.
  const struct {
    std::int64_t later_ms;
    std::int32_t payload;
    std::uint32_t timestamp;
    bool passes;
  } cases[] = {
      {0, kVideo, 100, true},
      {0, kVideo, 4'294'966'000u, false},
      {0, kVideo, 4'294'967'000u, true},
      {0, kRtx, 100, true},
      {0, kOpus, 1000, true},
      {0, kOpus, 999, false},
      {0, 96, 100, false},
      // 10 s later: unwrapped around where the clocks should be by then.
      {10'000, kVideo, 4'294'967'000u + 900'000u, true},
      {10'000, kVideo, 4'294'966'999u, false},
      {10'000, kOpus, 1000 + 480'000, true},
      {10'000, kOpus, 999, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.later_ms << " ms, " << c.payload << "/" << c.timestamp);
    *f.clock = kStart + c.later_ms * 1'000'000;
    EXPECT_EQ(pass(f.fence, rtp(c.payload, c.timestamp), false), c.passes);
  }
  *f.clock = kStart - 1'000'000;  // a clock behind the window's start by a full millisecond
  // The first row let this same packet in at the starting time.
  EXPECT_FALSE(pass(f.fence, rtp(kVideo, 100), false));
}

TEST(MediaFence, ResumeRoundsUpToAWholeMillisecond) {
  Fixture f;
  *f.clock = 10'000'300'000;  // 10,000.3 ms: the gate opens at 10,001 ms
  f.fence.resume();
  f.fence.begin(1);  // begin closes the gate again
  EXPECT_FALSE(f.fence.frame({kVideo, 9000, true, 10'000'600, true}, true));
  f.fence.resume();
  // Capture times count to the nearest millisecond: 10'000'499 us is taken as 10,000 ms, before
  // the gate, and 10'000'500 us as 10,001 ms, just inside it.
  const struct {
    std::int64_t capture_us;
    bool announces;
  } cases[] = {{10'000'000, false}, {10'000'499, false}, {10'000'500, true}, {10'000'600, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture_us);
    // Without expected audio a single key frame is enough to announce, so the number of
    // announcements shows whether the gate let it in.
    Fixture g(false);
    *g.clock = 10'000'300'000;
    // The constructor has already resumed at kStart, which is 1,000,000 ms. This call has to move
    // the gate back to 10,001 ms, not merely forward.
    g.fence.resume();
    g.fence.frame({kVideo, 9000, true, c.capture_us, true}, true);
    EXPECT_EQ(g.announced.size(), c.announces ? 1u : 0u);
  }
}

TEST(MediaFence, CorrelatesTheLast32Inputs) {
  Fixture f;
  f.acknowledge();
  const auto first_us = f.now_us();
  // Inputs 0 to 32 are noted one millisecond apart, 33 in all, so input 0 falls out. A frame is
  // matched by its capture time to the latest input before it: 500 us finds none, 1,500 us finds
  // input 1, and the final clock time finds input 32. Were input 99 kept, it would push out input
  // 1.
  for (std::uint64_t sequence = 0; sequence < 33; ++sequence) {
    f.fence.note_input(sequence, 1);
    *f.clock += 1'000'000;
  }
  f.fence.note_input(99, 2);  // another epoch: not kept
  ASSERT_TRUE(f.fence.frame({kVideo, 15000, true, first_us + 500, true}, true));
  EXPECT_FALSE(f.fence.input_frame());  // the only earlier input was the first, now dropped
  ASSERT_TRUE(f.fence.frame({kVideo, 18000, true, first_us + 1'500, false}, true));
  ASSERT_TRUE(f.fence.input_frame());
  EXPECT_EQ(f.fence.input_frame()->sequence, 1u);
  EXPECT_EQ(f.fence.input_frame()->rtp_timestamp, 18000u);
  EXPECT_EQ(f.fence.input_frame()->capture_us, first_us + 1'500);
  ASSERT_TRUE(f.fence.frame({kVideo, 21000, true, f.now_us(), false}, true));
  EXPECT_EQ(f.fence.input_frame()->sequence, 32u);
}

TEST(MediaFence, RecordsSubmittedFramesOfThisEpochOnly) {
  Fixture f;
  // The second argument is the epoch. The fixture is in epoch 1, so this leaves no record.
  f.fence.submitted(9000, 2);
  EXPECT_FALSE(f.fence.video_sink());
  f.fence.submitted(9000, 1);
  ASSERT_TRUE(f.fence.video_sink());
  EXPECT_EQ(f.fence.video_sink()->submitted_us, f.now_us());
  f.effects = false;
  // While effects are off a submission is ignored and the earlier record stays.
  f.fence.submitted(12000, 1);
  EXPECT_EQ(f.fence.video_sink()->rtp_timestamp, 9000u);
}

TEST(MediaFence, MapsRtxThroughItsApt) {
  Fixture f;
  // The fixture has already mapped 103 to 102. Clearing first makes sure that the result comes
  // from the list below.
  f.fence.clear_codecs();
  // The apt is read leniently: a leading space, a plus sign and text after the digits still give
  // 102. Payload 104 points at opus, which is not a video codec, and 105 at nothing, so their
  // packets are refused. A value that starts with a letter throws.
  f.fence.codecs({{"H264", kVideo, {}}, {"rtx", kRtx, " +102;x"}, {"rtx", 104, "111"}, {"rtx", 105, {}}}, true);
  f.fence.codecs({{"opus", kOpus, {}}}, false);
  f.acknowledge();
  ASSERT_TRUE(f.fence.frame(f.video(15000, true), true));
  EXPECT_TRUE(pass(f.fence, rtp(kRtx, 15000), true));
  EXPECT_FALSE(pass(f.fence, rtp(104, 15000), true));
  EXPECT_FALSE(pass(f.fence, rtp(105, 15000), true));
  EXPECT_THROW(f.fence.codecs({{"rtx", 106, "x102"}}, true), std::invalid_argument);
  MediaFence sign_in(false);
  sign_in.codecs({{"opus", kOpus, {}}}, false);  // no audio on sign-in sessions
  EXPECT_FALSE(sign_in.receive_boundary({1, kVideo, 0, kOpus, 0}));
}

}  // namespace
}  // namespace zyl::internet::webrtc
