/*
 * Drives the video pipeline on the test thread with datagrams built by a simulated host and a
 * clock that moves only when a test advances it. `start()` builds the pipeline, `deliver()` feeds
 * it packets, and whatever the pipeline asks of its stream lands in `RecordingStream`, where the
 * assertions read it. Timing rules such as the 0.5 s request spacing and the 5 s silence limit can
 * therefore be checked exactly at their edges. The last tests feed the packet loss window
 * directly, without a pipeline.
 */
#include "stream-core/receiver/video_pipeline.hpp"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "stream-core/receiver/codec_samples.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/receiver/packet_loss_window.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/receiver/tests/helpers/host_media.hpp"
#include "stream-core/receiver/video_decoder.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using test::HostMediaSender;

// The fixture's settings and the simulated host share this token and key; a sender with another
// token counts as another session.
constexpr std::uint64_t kToken = 0x0102030405060708;
const Bytes kKey(16, 0x5A);

// Keeps plain vectors and counters without a lock, because the pipeline calls it synchronously
// from `deliver()`. The audio and queue getters return fixed values that the statistics test
// expects to find again in the report.
struct RecordingStream final : ZYLVideoPipeline::Stream {
  struct Network {
    std::uint32_t roundTrip, received, lost;
    std::uint16_t queue, assembling;
  };

  void recordFeedbackAddress(const sockaddr_storage& address, socklen_t) override {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    feedbackAddresses.emplace_back(text);
  }
  void sendPing() override { ++pings; }
  void sendIDR(std::uint32_t after) override { idrs.push_back(after); }
  void sendReferenceInvalidation(std::uint32_t first, std::uint32_t last) override {
    invalidations.emplace_back(first, last);
  }
  void sendPerformance(std::uint32_t measured, std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t loss) override {
    // Keeps just the first and last arguments, the measured rate and the loss; the three between
    // are not recorded.
    performance.emplace_back(measured, loss);
  }
  void sendNetwork(std::uint32_t roundTrip, std::uint32_t received, std::uint32_t lost, std::uint16_t queue,
                   std::uint16_t assembling) override {
    network.push_back({roundTrip, received, lost, queue, assembling});
  }
  ZYLOpusPlayer::PlaybackSnapshot currentAudioSnapshot() override { return {100, 960, 2}; }
  std::int64_t audioVideoDriftMicros() override { return 12'500; }
  bool decode(std::span<const ByteView> frame, std::uint64_t timestampMicros) override {
    // The three outcomes come in this order: a planned failure throws before a real decoder sees
    // the frame, a decoder that refuses the frame returns false with nothing recorded, and only an
    // accepted frame reaches `decoded`.
    if (failures > 0) {
      --failures;
      throw ZYLStreamReceiverError::unsupportedFormat();
    }
    if (decoder && !decoder->decode(frame, timestampMicros)) return false;
    decoded.push_back(timestampMicros);
    lastFrame.clear();
    // The pieces are copied because the spans point into memory the stream does not own; the copy
    // can be compared after the call.
    for (const ByteView part : frame) lastFrame.insert(lastFrame.end(), part.begin(), part.end());
    lastFrameParts = frame.size();
    return true;
  }
  void invalidateDecoder() override { ++invalidated; }
  // One frame queued, a maximum of three, and 120 rendered; over a two-second report that gives 60
  // frames per second.
  codec::ZYLHardwareDecoderQueueSnapshot queueSnapshot() override { return {1, 3, 120}; }
  void statistics(const ZYLStreamStatistics& s) override { reported.push_back(s); }

  std::vector<std::string> feedbackAddresses;  // as recorded, in order
  int pings = 0;
  int invalidated = 0;
  int failures = 0;  // decodes still to fail
  std::vector<std::uint32_t> idrs;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> invalidations;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> performance;
  std::vector<Network> network;
  std::vector<std::uint64_t> decoded;  // timestamps: frame id × 1000
  Bytes lastFrame;                     // the last decoded frame's pieces, joined
  std::size_t lastFrameParts = 0;
  std::vector<ZYLStreamStatistics> reported;
  std::shared_ptr<ZYLVideoDecoder> decoder;
};

sockaddr_storage ipv4Source(const char* address) {
  sockaddr_storage storage{};
  auto& in = reinterpret_cast<sockaddr_in&>(storage);
  in.sin_family = AF_INET;
  in.sin_port = htons(47998);
  ::inet_pton(AF_INET, address, &in.sin_addr);
  return storage;
}

class VideoPipelineTest : public ::testing::Test {
 protected:
  // Replaces any earlier pipeline, so one test can run several cases. The token is always
  // overwritten, while a keyring or frame rate is filled in only when the caller left it unset.
  void start(ZYLVideoPipeline::Settings settings = {}) {
    settings.token = kToken;
    if (!settings.keyring) settings.keyring = ZYLMediaKeyring::create(kKey);
    if (settings.targetFPS == 0) settings.targetFPS = 60;
    pipeline.emplace(settings, stream, timing, now());
  }

  double now() const { return std::chrono::duration<double>(clock.now()).count(); }
  void advance(std::chrono::milliseconds by) { clock.advance(by); }

  std::optional<ZYLVideoPipeline::StopReason> deliver(const std::vector<Bytes>& datagrams,
                                                      const char* from = "127.0.0.1") {
    const auto source = ipv4Source(from);
    std::optional<ZYLVideoPipeline::StopReason> stop;
    for (const auto& datagram : datagrams) {
      // Delivery goes on after a stop, and the last reason reported is the one returned.
      if (auto reason = pipeline->receive(datagram, source, sizeof(sockaddr_in), now())) stop = reason;
    }
    return stop;
  }

  // A frame of three fragments whose decode is recorded as id × 1000.
  std::vector<Bytes> frame(std::uint32_t id, bool key) {
    // At up to 1,296 bytes per fragment, 3,000 bytes need three. The host adds two parity shards,
    // so the result is five datagrams with the data shards first.
    const Bytes data(3000, static_cast<std::uint8_t>(id));
    return host.video(data, id, id * 1000ULL, key ? 1 : 0);
  }
  std::optional<ZYLVideoPipeline::StopReason> send(std::uint32_t id, bool key) { return deliver(frame(id, key)); }

  platform::ScopedTestClock clock;
  RecordingStream stream;
  std::shared_ptr<ZYLRenderTiming> timing = std::make_shared<ZYLRenderTiming>();
  HostMediaSender host{{.token = kToken, .key = kKey, .sealed = true}};
  // Declared last so that it is destroyed before the stream, timing and clock it works with.
  std::optional<ZYLVideoPipeline> pipeline;
};

TEST_F(VideoPipelineTest, FramesBeforeTheFirstKeyFrameAreDroppedWithSpacedRequests) {
  start({.encrypted = true, .supportsReferenceInvalidation = true});
  send(1, false);
  EXPECT_EQ(stream.idrs, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(pipeline->droppedFrames(), 1u);
  advance(200ms);
  send(2, false);
  EXPECT_EQ(stream.idrs.size(), 1u) << "a second request within 0.5 s";
  EXPECT_EQ(pipeline->droppedFrames(), 2u);
  // Frame 3 arrives 0.6 s after the request made for frame 1, so the 0.5 s spacing allows a new
  // one. Frame 2, at 0.2 s, was dropped without a request.
  advance(400ms);
  send(3, false);
  EXPECT_EQ(stream.idrs, (std::vector<std::uint32_t>{1, 3}));
  send(4, true);
  EXPECT_EQ(stream.decoded, (std::vector<std::uint64_t>{4000}));
  EXPECT_FALSE(pipeline->waitingForKeyFrame());
  EXPECT_EQ(stream.pings, 1) << "one ping per second of media";
  EXPECT_EQ(stream.feedbackAddresses, (std::vector<std::string>{"127.0.0.1"})) << "recorded once per source";
}

TEST_F(VideoPipelineTest, TheFeedbackAddressFollowsTheMediaSource) {
  start({.encrypted = true});
  send(1, true);
  // No desktop address is configured here, so media from another source is accepted. The address
  // is recorded when it differs from the previous packet's, which gives three entries for four
  // frames.
  deliver(frame(2, false), "127.0.0.3");
  deliver(frame(3, false), "127.0.0.3");
  send(4, false);
  EXPECT_EQ(stream.decoded.size(), 4u);
  EXPECT_EQ(stream.feedbackAddresses, (std::vector<std::string>{"127.0.0.1", "127.0.0.3", "127.0.0.1"}));
}

TEST_F(VideoPipelineTest, LostFramesAreInvalidatedOrRequestedAsTheHostSupports) {
  struct Case {
    bool supportsInvalidation;
    bool keyAfterGap;
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << "invalidation " << c.supportsInvalidation << " key " << c.keyAfterGap);
    // Assigning resets the recorder in place, so its address stays the same, and `start()` then
    // builds a new pipeline on it.
    stream = RecordingStream();
    start({.encrypted = true, .supportsReferenceInvalidation = c.supportsInvalidation});
    send(10, true);
    send(11, false);
    // Jumping from 11 to 14 leaves 12 and 13 missing. A host that supports invalidation is told
    // that range; otherwise a key frame is requested, with 14 as the number sent.
    send(14, c.keyAfterGap);

    if (c.supportsInvalidation) {
      EXPECT_EQ(stream.invalidations, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{12, 13}}));
      EXPECT_TRUE(stream.idrs.empty());
    } else {
      EXPECT_TRUE(stream.invalidations.empty());
      EXPECT_EQ(stream.idrs, (std::vector<std::uint32_t>{14}));
    }
    if (c.keyAfterGap) {
      // The key frame is decodable by itself, so only 12 and 13 count as dropped and recovery
      // completes at once.
      EXPECT_EQ(pipeline->droppedFrames(), 2u);
      EXPECT_EQ(pipeline->recoveredFrames(), 1u);
      EXPECT_EQ(stream.decoded, (std::vector<std::uint64_t>{10000, 11000, 14000}));
      std::lock_guard guard(timing->lock);
      EXPECT_EQ(timing->recoveryBegan, now());
    } else {
      // Frames 12 and 13 are lost, and 14 is dropped too because it is no key frame. Frame 15 then
      // makes four, and nothing is decoded until key frame 16.
      EXPECT_EQ(pipeline->droppedFrames(), 3u);
      EXPECT_TRUE(pipeline->waitingForKeyFrame());
      send(15, false);
      EXPECT_EQ(pipeline->droppedFrames(), 4u);
      advance(100ms);
      send(16, true);
      EXPECT_EQ(stream.decoded, (std::vector<std::uint64_t>{10000, 11000, 16000}));
      EXPECT_EQ(pipeline->recoveredFrames(), 1u);
      // `recoveryBegan` is read under the timing object's lock, as its other users may run on
      // other threads.
      std::lock_guard guard(timing->lock);
      EXPECT_EQ(timing->recoveryBegan, now() - 0.1) << "measured from the loss";
    }
  }
}

TEST_F(VideoPipelineTest, StaleFrameIsNotDecodedAndAsksForAKeyFrameAtMostTwiceASecond) {
  start({.encrypted = true, .supportsReferenceInvalidation = true});
  // Built before frames 10 and 11 so that its packets carry the earlier sequence numbers, as a
  // frame delayed on the network would.
  const auto stale = frame(9, true);
  send(10, true);
  send(11, false);
  deliver(stale);
  EXPECT_EQ(stream.decoded, (std::vector<std::uint64_t>{10000, 11000}));
  EXPECT_EQ(stream.idrs, (std::vector<std::uint32_t>{9}));
  deliver(frame(11, true));
  EXPECT_EQ(stream.idrs.size(), 1u);
  advance(500ms);
  // Exactly 0.5 s after the first request is enough for another. This is a newly sent copy of
  // frame 10 rather than the old packets, so it is stale but not a replay.
  deliver(frame(10, true));
  EXPECT_EQ(stream.idrs, (std::vector<std::uint32_t>{9, 10}));
  EXPECT_EQ(pipeline->droppedFrames(), 0u) << "stale frames are not counted";
  // Frame 12 still decodes without a new key frame: stale arrivals do not break the sequence that
  // ended at 11.
  send(12, false);
  EXPECT_EQ(stream.decoded.back(), 12000u);
}

TEST_F(VideoPipelineTest, OnlyTheEightHighestPartialFramesAreKept) {
  start({.encrypted = true});
  // Nine partial frames arrive from the highest id down. Frame 12 comes last, when eight higher
  // ones are already held, so it is the one not kept; evicting the oldest arrival instead would
  // have lost 20.
  for (std::uint32_t id = 20; id >= 12; --id) {
    auto datagrams = frame(id, false);
    datagrams.erase(datagrams.begin());  // first data shard
    datagrams.pop_back();                // and both parity shards: unrecoverable
    datagrams.pop_back();
    deliver(datagrams);
  }
  EXPECT_EQ(pipeline->assemblingFrames(), (std::vector<std::uint32_t>{13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST_F(VideoPipelineTest, ParityRebuildsALostFragment) {
  start({.encrypted = true});
  auto datagrams = frame(1, true);
  // Removes the middle data shard. Two data and two parity shards remain, enough to restore the
  // three data shards.
  datagrams.erase(datagrams.begin() + 1);
  deliver(datagrams);
  EXPECT_EQ(stream.decoded, (std::vector<std::uint64_t>{1000}));
}

TEST_F(VideoPipelineTest, AFrameLeavesItsSlotsAsTheSentAccessUnitWithAndWithoutALostShard) {
  // A fixed seed gives the same bytes on each run, and varied content exposes pieces joined in the
  // wrong order, which a constant fill would hide.
  std::mt19937 rng(31);
  Bytes accessUnit(30'000);
  for (auto& b : accessUnit) b = static_cast<std::uint8_t>(rng());
  for (const bool sealed : {true, false}) {
    for (const bool lossy : {false, true}) {
      SCOPED_TRACE(testing::Message() << (sealed ? "sealed" : "clear") << (lossy ? ", a data shard lost" : ""));
      stream = RecordingStream();
      HostMediaSender media({.token = kToken, .key = kKey, .sealed = sealed});
      start({.encrypted = sealed});
      std::size_t slotsAfterWarmUp = 0;
      for (std::uint32_t id = 1; id <= 30; ++id) {
        auto datagrams = media.video(accessUnit, id, id * 1000ULL, 1);
        if (lossy) datagrams.erase(datagrams.begin() + 4);  // the fifth data shard of the first block
        deliver(datagrams);
        ASSERT_EQ(stream.decoded.size(), id);
        ASSERT_EQ(stream.lastFrame, accessUnit);
        // Rounds up: 30,000 bytes at 1,296 per fragment make 24 pieces, the last one partly
        // filled. The frame reaches the decoder in pieces, not as one joined buffer.
        EXPECT_EQ(stream.lastFrameParts, (accessUnit.size() + 1'295) / 1'296) << "one piece per fragment";
        // The first ten frames may allocate slots; the twenty after them must not add any.
        if (id == 10) slotsAfterWarmUp = pipeline->slots().made();
      }
      EXPECT_EQ(pipeline->slots().made(), slotsAfterWarmUp) << "a steady stream reuses its slots";
      EXPECT_EQ(pipeline->slots().held(), 0u) << "nothing is held once every block has finished";
    }
  }
}

TEST_F(VideoPipelineTest, FragmentCountMismatchIsDropped) {
  start({.encrypted = false});
  // Without parity, the frame completes only when all three of its own fragments arrive, so
  // nothing can cover for a wrongly handled packet.
  HostMediaSender clear({.token = kToken, .key = kKey, .sealed = false, .parityShards = 0});
  auto datagrams = clear.video(Bytes(3000, 1), 5, 5000, 1);
  const auto other = clear.video(Bytes(200, 2), 5, 5000, 1);  // one fragment, same frame id
  deliver({datagrams[0]});
  // Claims that frame 5 has one fragment when three were already announced. The first count
  // stands, and the remaining two fragments still complete the frame.
  deliver(other);
  deliver({datagrams[1], datagrams[2]});
  EXPECT_EQ(stream.decoded, (std::vector<std::uint64_t>{5000}));
}

TEST_F(VideoPipelineTest, ForeignSourceAndUnsealedPongsAreIgnored) {
  start({.encrypted = true, .desktopAddress = ::inet_addr("127.0.0.1")});
  deliver(frame(1, true), "127.0.0.2");
  EXPECT_TRUE(stream.decoded.empty());
  EXPECT_TRUE(stream.feedbackAddresses.empty());
  deliver(frame(2, true));
  EXPECT_EQ(stream.decoded.size(), 1u);

  // The pong carries the time its ping was sent, so a stamp 1,500 µs before the test clock must
  // read as a 1,500 µs round trip.
  const auto sent = static_cast<std::uint64_t>(now() * 1e6) - 1500;
  Bytes clearPong = host.pong(sent);
  Bytes opened;
  // Opening a sealed pong yields its clear form, which has valid contents and can only be refused
  // for not being sealed.
  ZYLPacketOpener::open(clearPong, kKey, 4, opened);
  deliver({opened});
  EXPECT_EQ(pipeline->roundTripMicros(), 0u) << "a clear pong while media is sealed";
  deliver({host.pong(sent)}, "127.0.0.2");
  EXPECT_EQ(pipeline->roundTripMicros(), 0u);
  deliver({host.pong(sent)});
  EXPECT_EQ(pipeline->roundTripMicros(), 1500u);
}

TEST_F(VideoPipelineTest, ClearMediaTakesSealedAndClearPongsAndDropsReplays) {
  start({.encrypted = false});
  const auto sent = static_cast<std::uint64_t>(now() * 1e6);
  const auto sealedPong = host.pong(sent - 700);
  deliver({sealedPong});
  EXPECT_EQ(pipeline->roundTripMicros(), 700u);
  advance(1ms);
  // One millisecond later, an accepted replay would have raised the round trip to 1,700 µs.
  deliver({sealedPong});
  EXPECT_EQ(pipeline->roundTripMicros(), 700u) << "a replayed pong";
  Bytes clearPong;
  ZYLPacketOpener::open(host.pong(sent - 300), kKey, 4, clearPong);
  deliver({clearPong});
  // The stamp lies 300 µs before `sent` and the clock has moved on by 1,000 µs, hence 1,300.
  EXPECT_EQ(pipeline->roundTripMicros(), 1300u);
}

TEST_F(VideoPipelineTest, ReplayedMediaIsDropped) {
  start({.encrypted = true});
  const auto datagrams = frame(1, true);
  deliver(datagrams);
  deliver(datagrams);
  // Past the time the parity collector remembers a finished block, only the window stops them.
  advance(600ms);
  deliver(datagrams);
  send(2, false);
  EXPECT_EQ(stream.decoded, (std::vector<std::uint64_t>{1000, 2000}));
  EXPECT_TRUE(stream.idrs.empty()) << "a replayed frame is a stale one, which asks for a key frame";
}

TEST_F(VideoPipelineTest, ThreeDecodeFailuresInARowStopTheStream) {
  start({.encrypted = true});
  send(1, true);
  stream.failures = 2;
  // All frames here are key frames, so each one reaches the decoder even right after a failure.
  EXPECT_FALSE(send(2, true));
  EXPECT_FALSE(send(3, true));
  // A failed decode asks with the number after the failed frame. The clock has not moved between
  // the two failures, so these requests are not held to the 0.5 s spacing.
  EXPECT_EQ(stream.idrs, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(stream.invalidated, 2);
  EXPECT_FALSE(send(4, true));
  EXPECT_EQ(stream.decoded.back(), 4000u) << "a good frame resets the count";

  stream.failures = 3;
  EXPECT_FALSE(send(5, true));
  EXPECT_FALSE(send(6, true));
  EXPECT_EQ(send(7, true), ZYLVideoPipeline::StopReason::decoderRejected);
  // Frames 2, 3, 5 and 6 are counted; frame 7 ends the stream instead.
  EXPECT_EQ(pipeline->droppedFrames(), 4u) << "the stopping failure is not counted";
}

TEST_F(VideoPipelineTest, SilenceStopsUnlessKeepAlivesArrive) {
  // A still screen of a desktop host sends keep-alives, sealed or clear as its media.
  for (const bool sealed : {true, false}) {
    SCOPED_TRACE(sealed ? "sealed media" : "clear media");
    stream = RecordingStream();
    HostMediaSender media({.token = kToken, .key = kKey, .sealed = sealed});
    start({.encrypted = sealed});
    deliver(media.video(Bytes(3000, 1), 1, 1000, 1));
    advance(4900ms);
    EXPECT_FALSE(pipeline->idle(now()));
    deliver({media.keepAlive()});
    // At 9.8 s the last video is far beyond the limit, but the keep-alive at 4.9 s is only 4.9 s
    // old.
    advance(4900ms);
    EXPECT_FALSE(pipeline->idle(now())) << "the keep-alive counted as video";
    HostMediaSender stranger({.token = kToken + 1, .key = kKey, .sealed = sealed});
    deliver({stranger.keepAlive()});
    if (sealed) deliver({HostMediaSender({.token = kToken, .key = kKey, .sealed = false}).keepAlive()});
    // Brings the silence to exactly 5 s after the accepted keep-alive. Had either of the packets
    // just sent been accepted, it would be only 0.1 s.
    advance(100ms);
    EXPECT_EQ(pipeline->idle(now()), ZYLVideoPipeline::StopReason::hostSilent)
        << "another session's keep-alive, or a clear one while media is sealed";
    EXPECT_EQ(stream.decoded.size(), 1u);
  }
}

TEST_F(VideoPipelineTest, StatisticsEveryTwoSecondsAfterADecode) {
  start({.encrypted = true, .targetFPS = 60});
  send(1, true);
  advance(1000ms);
  send(2, false);
  EXPECT_TRUE(stream.reported.empty());
  // Skips sequence numbers without skipping a frame id, so the loss shows in the packet counts
  // while every frame still decodes.
  host.nextVideoSequence += 2;  // two packets never sent
  advance(1000ms);
  send(3, false);
  ASSERT_EQ(stream.reported.size(), 1u);
  const auto& s = stream.reported[0];
  EXPECT_DOUBLE_EQ(s.measuredFramesPerSecond, 60.0);  // 120 rendered in 2 s
  EXPECT_EQ(s.targetFramesPerSecond, 60);
  EXPECT_EQ(s.decoderQueue, 1);
  EXPECT_EQ(s.maximumDecoderQueue, 3);
  EXPECT_EQ(s.audioBufferedFrames, 960u);
  EXPECT_EQ(s.audioUnderruns, 2u);
  EXPECT_DOUBLE_EQ(s.audioVideoDriftMilliseconds, 12.5);
  ASSERT_EQ(stream.network.size(), 1u);
  // Three data shards from each of three frames; the parity shards are not in this count.
  EXPECT_EQ(stream.network[0].received, 9u);
  EXPECT_EQ(stream.network[0].lost, 2u);
  // The rate is sent in thousandths, so 60 becomes 60,000. Loss is in parts per 100,000, rounded
  // down: 2 of 11 packets give 18,181, reported below as 18.181 percent.
  EXPECT_EQ(stream.performance, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{60'000, 18'181}}));
  EXPECT_DOUBLE_EQ(s.packetLossPercent, 18.181);
  EXPECT_EQ(stream.pings, 3);
  advance(1000ms);
  send(4, false);
  EXPECT_EQ(stream.reported.size(), 1u);
}

TEST_F(VideoPipelineTest, RealH264FramesDecodeThroughParityAndSealing) {
  const CodecSample* sample = findCodecSample(2, 640, 360, 8);
  if (!sample) sample = &codecSamples()[0];
  ASSERT_EQ(sample->codec, 2);
  // Atomic because the decoder's output callback runs on its own thread.
  std::atomic<int> pictures{0};
  stream.decoder = std::make_shared<ZYLVideoDecoder>(sample->codec, sample->width, sample->height, false, false,
                                                     std::nullopt,
                                                     [&](platform::PixelBuffer, std::uint64_t) { ++pictures; });
  start({.encrypted = true});
  for (std::uint32_t id = 1; id <= 5; ++id) {
    auto datagrams = host.video(sample->accessUnit, id, id * 1000ULL, 1);
    datagrams.erase(datagrams.begin());  // parity rebuilds it
    deliver(datagrams);
  }
  // Must also come before the test ends: the callback refers to the local `pictures`, while the
  // fixture keeps the decoder alive longer than that.
  stream.decoder->decoder.invalidate();  // waits for the pictures
  EXPECT_EQ(stream.decoded.size(), 5u);
  EXPECT_EQ(pictures.load(), 5);
}

// A decoder that takes every frame and never finishes one.
class StalledSession final : public codec::VideoDecodeSession {
 public:
  // Zero reports success, yet the output callback is never called, so each accepted frame stays in
  // flight.
  std::int32_t decodeFrame(codec::CompressedBlock, platform::MediaTime, std::uint64_t) override { return 0; }
  void waitForAsynchronousFrames() override {}
  void invalidate() override {}
};

TEST_F(VideoPipelineTest, ADecoderThatFallsBehindHoldsABoundedQueueAndTheStreamAsksForAKeyFrame) {
  const CodecSample* sample = &codecSamples()[0];
  ASSERT_EQ(sample->codec, 2);
  stream.decoder = std::make_shared<ZYLVideoDecoder>(
      sample->codec, sample->width, sample->height, false, false, std::nullopt, [](platform::PixelBuffer, std::uint64_t) {},
      [](const codec::DecodeFormatDescription&, const codec::DecodeSessionSettings&, codec::VideoDecodeSession::Output) {
        return std::make_unique<StalledSession>();
      });
  start({.encrypted = true});
  for (std::uint32_t id = 1; id <= 40; ++id) {
    deliver(host.video(sample->accessUnit, id, id * 1000ULL, 1));
    const auto queue = stream.decoder->decoder.queueSnapshot(false);
    ASSERT_LE(queue.inFlight, codec::ZYLHardwareVideoDecoder::maximumInFlightFrames);
    ASSERT_LE(queue.inFlightBytes, codec::ZYLHardwareVideoDecoder::maximumInFlightBytes);
    // Forty frames take 0.4 s in all, which keeps every refusal within 0.5 s of the first request.
    advance(10ms);
  }
  const auto held = static_cast<std::uint32_t>(codec::ZYLHardwareVideoDecoder::maximumInFlightFrames);
  EXPECT_EQ(stream.decoded.size(), held);
  EXPECT_EQ(pipeline->droppedFrames(), 40 - held);
  EXPECT_TRUE(pipeline->waitingForKeyFrame());
  // The first refused frame asks at once; the rest, within 0.5 s of that request, do not.
  EXPECT_EQ(stream.idrs, (std::vector<std::uint32_t>{held + 1}));
}

TEST(PacketLossWindow, CountsLateArrivalsAsReceived) {
  ZYLPacketLossWindow window;
  for (std::uint32_t sequence : {1u, 2u, 5u, 3u}) window.record(sequence);
  // Moving from 2 to 5 presumes 3 and 4 lost, and the late 3 is then taken back. That leaves four
  // received and one lost, 1 in 5 or 20,000 per 100,000.
  EXPECT_EQ(window.snapshotAndReset(), (ZYLPacketLossWindow::Snapshot{4, 1, 20'000}));
  EXPECT_EQ(window.snapshotAndReset(), (ZYLPacketLossWindow::Snapshot{0, 0, 0}));
  window.record(4);  // forgotten by the snapshot
  window.record(6);
  // The late 4 counts neither as received nor as lost. The highest sequence, 5, survives the
  // snapshot, so 6 follows on without a gap.
  EXPECT_EQ(window.snapshotAndReset(), (ZYLPacketLossWindow::Snapshot{1, 0, 0}));
}

TEST(PacketLossWindow, WrapsAndBoundsWhatItRemembers) {
  ZYLPacketLossWindow window;
  window.record(0xFFFF'FFFE);
  // The step from 0xFFFFFFFE to 1 is a forward move of three across the wrap, not a packet from
  // long ago.
  window.record(1);  // 0xFFFFFFFF and 0 lost
  window.record(0);
  EXPECT_EQ(window.snapshotAndReset(), (ZYLPacketLossWindow::Snapshot{3, 1, 25'000}));

  // No decode, no snapshot: gaps keep coming and the remembered set must stay bounded.
  std::uint32_t sequence = 1;
  for (int gap = 0; gap < 40; ++gap) {
    sequence += 100'000;
    window.record(sequence);
  }
  EXPECT_LE(window.presumedLostCount(), ZYLPacketLossWindow::maximumRemembered);
  const auto snapshot = window.snapshotAndReset();
  // Each jump of 100,000 loses 99,999 packets. All of them are counted, although only a bounded
  // number is remembered for late arrivals.
  EXPECT_EQ(snapshot.lost, 40 * 99'999);
  EXPECT_EQ(snapshot.loss, 99'999u);
}

}  // namespace
}  // namespace zyl::core
