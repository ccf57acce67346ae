// The media sender against a player on loopback that opens, unwraps and
// recovers with the player's own opener and parity collector.
#include <arpa/inet.h>
#include <netinet/ip.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "stream-core/protocol/feedback.hpp"
#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/receiver/fec_receiver.hpp"
#include "stream-core/security/packet_sealer.hpp"
#include "stream-host/profile/protocol_error.hpp"
#include "stream-host/sender/tests/test_player.hpp"
#include "stream-host/sender/udp_media_sender.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using test::kSessionToken;
using test::ReceivedShard;
using test::TestPlayer;
using Feedback = ZYLTransportFeedback;

in_addr loopback() {
  in_addr address{};
  address.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::uint64_t nowNanoseconds() { return static_cast<std::uint64_t>(platform::monotonicNow().count()); }

core::Bytes pattern(std::size_t size, std::uint8_t seed) {
  core::Bytes bytes(size);
  // A step of 7 alone would repeat every 256 bytes; the i >> 8 term shifts each run by one, so
  // byte 0 is seed and byte 256 is seed + 1. Blocks that were swapped or misplaced therefore show
  // up in a comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

// One media session: a player on loopback and the sender aimed at it.
struct Session {
  struct Options {
    bool encrypted = true;
    int fecPercentage = 20;
    std::int64_t wireMbps = 10'000;  // no pacing waits
    std::uint16_t maxDatagram = 1200;
  };

  TestPlayer player;
  std::shared_ptr<ZYLMediaSessionCrypto> crypto;
  std::unique_ptr<UDPMediaSender> sender;
  std::vector<Feedback> delivered;

  // The key is announced before the sender exists, so the player can open its first datagram. The
  // feedback callback holds this, so a Session must stay where it was built.
  explicit Session(Options options) : crypto(std::make_shared<ZYLMediaSessionCrypto>(options.encrypted)) {
    player.announce(*crypto);
    sender = std::make_unique<UDPMediaSender>(loopback(), player.capability(options.maxDatagram), crypto,
                                              options.fecPercentage, 60, options.wireMbps);
    sender->setOnFeedback([this](const Feedback& feedback) { delivered.push_back(feedback); });
  }
  Session() : Session(Options{}) {}

  // The payload of one media datagram: a frame of n bytes makes n / this datagrams.
  std::size_t payloadSize() const { return sender->packetCapability().maxDatagram - 40u; }

  // A keep-alive tells the player where the host's video socket is.
  void meet() {
    // An idle limit of 0 makes the keep-alive due at once. Reading it from the video socket is
    // what records the host's address; until then sendFeedback() throws.
    sender->sendVideoKeepAliveIfIdle(0);
    ASSERT_EQ(player.receive(player.videoSocket(), 1).size(), 1u);
  }

  // Lets the sender drain its feedback (an empty frame sends nothing) until
  // `count` reports were delivered.
  void pollUntil(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (delivered.size() < count && std::chrono::steady_clock::now() < deadline) {
      sender->sendVideo({}, 0, 0, false);
      if (delivered.size() < count) std::this_thread::sleep_for(1ms);
    }
  }

  // Sends `feedback`, then a network report carrying `mark` as its round
  // trip, and polls until the mark is delivered: whatever `feedback`
  // caused is then in `delivered` ahead of it.
  void sendThenMark(const std::vector<core::Bytes>& feedback, std::uint32_t mark) {
    // The mark is sent last on the same socket, so once it is delivered the earlier reports have
    // been handled, and a report that is missing was refused and not merely late.
    for (const auto& datagram : feedback) player.sendFeedback(datagram);
    player.sendFeedback(core::ZYLFeedback::network(kSessionToken, mark, 0, 0, 0, 0, 1));
    // The deadline runs on the real clock, so the loop still ends in a test where the platform
    // clock stands still.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!marked(mark) && std::chrono::steady_clock::now() < deadline) {
      sender->sendVideo({}, 0, 0, false);
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(marked(mark));
  }

  bool marked(std::uint32_t mark) const {
    // Only the newest report is compared, so a mark must differ from the one before it, or
    // sendThenMark() would return before its feedback was handled.
    return !delivered.empty() && delivered.back() == mark_(mark);
  }
  static Feedback mark_(std::uint32_t mark) { return Feedback{Feedback::Network{mark, 0, 0, 0, 0}}; }

  std::vector<ReceivedShard> shards(int socket, std::uint8_t channel, std::size_t count) {
    std::vector<ReceivedShard> result;
    // A datagram that does not arrive in time or does not parse leaves the result shorter than
    // count, so callers check the size before they index it.
    for (const auto& datagram : player.receive(socket, count)) {
      auto shard = player.shard(datagram, channel);
      EXPECT_TRUE(shard) << "a datagram the player cannot open or unwrap";
      if (shard) result.push_back(std::move(*shard));
    }
    return result;
  }
};

TEST(UDPMediaSender, VideoBlocksCarryTheParityShareOfTheirData) {
  struct Case {
    const char* what;
    bool encrypted;
    int percentage;
    std::size_t datagrams;
    std::vector<std::pair<int, int>> blocks;  // (data, parity)
  };
  // Parity is the percentage of a block's own data count, rounded up: 20 % of 32 is 6.4, so 7, and
  // of the last 6 is 1.2, so 2. At 255 %, 32 gives 81.6, so 82, and 1 gives 2.55, so 3.
  const Case cases[] = {
      {"20 %", true, 20, 70, {{32, 7}, {32, 7}, {6, 2}}},
      {"0 %, clear media", false, 0, 70, {{32, 0}, {32, 0}, {6, 0}}},
      {"255 % of a full block", true, 255, 32, {{32, 82}}},
      {"255 % of one datagram", true, 255, 1, {{1, 3}}},
      {"above 255 % is clamped", false, 1'000, 1, {{1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session({.encrypted = c.encrypted, .fecPercentage = c.percentage});
    // One frame first, so the blocks under test do not start at 0.
    session.sender->sendVideo(pattern(10, 1), 1, 1, true);
    // The warm-up frame's data and parity must be gone, or they would be counted among the shards
    // of the frame under test.
    session.player.drain(session.player.videoSocket());

    // With 1,200-byte datagrams the payload is 1,136 - 40 = 1,096 bytes, so 70 datagrams make a
    // frame of 76,720 bytes that fills each one exactly.
    const core::Bytes frame = pattern(c.datagrams * session.payloadSize(), 9);
    const auto result = session.sender->sendVideo(frame, 2, 5'000, false);
    std::size_t total = 0;
    for (const auto& [data, parity] : c.blocks) total += static_cast<std::size_t>(data + parity);
    // For the first case this is 39 + 39 + 8 = 86 shards. They are checked by position below, so
    // the test also fixes the order in which they leave.
    const auto shards = session.shards(session.player.videoSocket(), 1, total);
    ASSERT_EQ(shards.size(), total);
    EXPECT_TRUE(session.player.drain(session.player.videoSocket()).empty()) << "nothing more";
    EXPECT_EQ(result.datagrams, static_cast<std::int64_t>(total));

    std::int64_t wireBytes = 0;
    std::size_t at = 0;
    std::uint32_t expectedSequence = 1;  // the warm-up frame took sequence 0
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
      const auto [data, parity] = c.blocks[b];
      for (int index = 0; index < data + parity; ++index, ++at) {
        const ReceivedShard& shard = shards[at];
        wireBytes += static_cast<std::int64_t>(shard.wireSize);
        EXPECT_LE(shard.wireSize, 1200u);
        EXPECT_EQ(shard.stream, 1);
        // The warm-up frame used block 0, so the first block here is 1.
        EXPECT_EQ(shard.block, 1 + b) << "consecutive block numbers";
        EXPECT_EQ(shard.dataCount, data);
        EXPECT_EQ(shard.parityCount, parity);
        EXPECT_EQ(shard.index, index) << "data first, then parity";
        // The shard is the 1,200-byte datagram less the 64 bytes that wrapping and sealing may
        // take; clear media keeps the same size.
        EXPECT_EQ(shard.shardSize, 1136);
        if (index >= data) continue;
        const auto datagram = core::ZYLMediaDatagram::parse(shard.shard(), kSessionToken);
        // The sequence counts data datagrams only and runs on across blocks. In the first case
        // block 2 starts at 33, although 39 datagrams left before it.
        EXPECT_EQ(datagram.packetSequence, expectedSequence++);
        // The fragment count is that of the whole frame, not of the block: 70 in each of the three
        // blocks of the first case.
        EXPECT_EQ(datagram.fragmentCount, c.datagrams);
        EXPECT_EQ(datagram.frameID, 2u);
      }
    }
    // The sender's byte count covers whole datagrams as they arrive, parity and wrapping included.
    EXPECT_EQ(result.bytes, wireBytes);
  }
}

// Drops the impairment plans, then lets the player's collector rebuild them.
TEST(UDPMediaSender, ImpairedDatagramsAreRebuiltFromParity) {
  platform::ScopedTestClock clock;
  Session session({.fecPercentage = 20});
  // 10 * 1,096 - 17 is 10,943 bytes, so the last datagram is 17 bytes short of full and the
  // rebuilt frame must not gain padding.
  const core::Bytes frame = pattern(10 * session.payloadSize() - 17, 3);  // 10 datagrams, 2 parity
  session.sender->setVideoImpairment(UDPMediaSender::VideoImpairment{4, 0, 1.0});

  const auto result = session.sender->sendVideo(frame, 7, 70, false);
  EXPECT_EQ(result.injectedDrops, 2) << "sequences 3 and 7: their sequence + 1 is a multiple of 4";
  // 10 data and 2 parity datagrams less the 2 drops: an injected drop is not counted as sent.
  EXPECT_EQ(result.datagrams, 10);

  core::ZYLFECReceiver collector;
  std::vector<core::ZYLMediaDatagram> media;
  for (const auto& datagram : session.player.receive(session.player.videoSocket(), 10)) {
    const auto opened = session.player.open(datagram, 1);
    ASSERT_TRUE(opened);
    // The collector hands out data packets as they come and the lost ones once enough of the block
    // is there. Two losses against 2 parity shards is the most this block can bear.
    for (auto& packet : collector.mediaPackets(*opened, kSessionToken, core::ZYLMediaStream::video)) {
      media.push_back(std::move(packet));
    }
  }
  ASSERT_EQ(media.size(), 10u);
  // Rebuilt packets may come after later fragments, so the frame is put back in fragment order
  // before it is compared.
  std::sort(media.begin(), media.end(), [](const auto& a, const auto& b) { return a.fragmentIndex < b.fragmentIndex; });
  core::Bytes rebuilt;
  for (const auto& packet : media) rebuilt.insert(rebuilt.end(), packet.payload.begin(), packet.payload.end());
  EXPECT_EQ(rebuilt, frame);

  // This frame takes sequences 10 to 19, of which 11, 15 and 19 match the plan, so zero drops
  // means that the key flag spared them.
  EXPECT_EQ(session.sender->sendVideo(frame, 8, 80, true).injectedDrops, 0) << "key frames pass";
  // The plan was given a length of 1.0 seconds, so this step ends it. The next frame would
  // otherwise lose sequences 23 and 27.
  clock.advance(1s);
  EXPECT_EQ(session.sender->sendVideo(frame, 9, 90, false).injectedDrops, 0) << "the window has ended";
  EXPECT_EQ(session.sender->videoImpairment(), std::nullopt);
}

TEST(UDPMediaSender, AudioBlocksHoldFourPacketsAndTwoParity) {
  Session session;
  const int on = 1;
  // Without this option recvmsg() brings no IP_TOS entry and typeOfService would stay at -1.
  ASSERT_EQ(::setsockopt(session.player.audioSocket(), IPPROTO_IP, IP_RECVTOS, &on, sizeof on), 0);

  const std::size_t sizes[] = {100, 120, 90, 60, 100};
  std::vector<std::int64_t> sentDatagrams;
  for (std::uint32_t i = 0; i < 5; ++i) {
    sentDatagrams.push_back(session.sender->sendAudio(pattern(sizes[i], static_cast<std::uint8_t>(i)), i, i * 10'000, 480).datagrams);
  }
  // Each packet leaves at once and does not wait for its block to fill. The fourth completes the
  // block and so brings the 2 parity datagrams with it, 3 in all; the fifth opens the next block.
  EXPECT_EQ(sentDatagrams, (std::vector<std::int64_t>{1, 1, 1, 3, 1}));

  // The first datagram's marking, read from its ancillary data.
  core::Bytes first(2048);
  iovec part{first.data(), first.size()};
  // The CMSG macros read cmsghdr structures straight from this buffer, so it needs their
  // alignment.
  alignas(cmsghdr) char control[64];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t length = ::recvmsg(session.player.audioSocket(), &message, 0);
  ASSERT_GT(length, 0);
  first.resize(static_cast<std::size_t>(length));
  int typeOfService = -1;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_TOS) typeOfService = *CMSG_DATA(header);
  }
  EXPECT_EQ(typeOfService, 0xB8);

  std::vector<core::Bytes> datagrams{first};
  // Five data and two parity datagrams were sent, and the first was taken by recvmsg() above,
  // which leaves 6.
  for (auto& datagram : session.player.receive(session.player.audioSocket(), 6)) datagrams.push_back(std::move(datagram));
  ASSERT_EQ(datagrams.size(), 7u);
  const std::pair<std::uint32_t, int> expected[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 0}};
  core::ZYLFECReceiver collector;
  std::vector<core::ZYLMediaDatagram> media;
  for (std::size_t i = 0; i < 7; ++i) {
    const auto shard = session.player.shard(datagrams[i], 2);
    ASSERT_TRUE(shard);
    EXPECT_EQ(shard->stream, 2);
    EXPECT_EQ(std::pair(shard->block, shard->index), expected[i]) << i;
    EXPECT_EQ(shard->dataCount, 4);
    EXPECT_EQ(shard->parityCount, 2);
    if (shard->index < 4) {
      // Blocks hold four packets, so block 1, index 0 is packet 4 and must have the fifth size.
      const std::size_t packet = shard->block * 4 + static_cast<std::size_t>(shard->index);
      EXPECT_EQ(shard->shard().size(), 40 + sizes[packet]) << "data goes out unpadded";
    } else {
      // The largest packet of the block has 120 bytes of payload behind its 40-byte header, and
      // parity need not reach further than that.
      EXPECT_LE(shard->shard().size(), 40u + 120u) << "parity without its trailing zeros";
    }
    if (i == 2) continue;  // lost on the way: parity brings it back
    const auto opened = session.player.open(datagrams[i], 2);
    // Media is sealed here and shard() above has opened the same datagram with the same key, so
    // opened holds a value.
    for (auto& packet : collector.mediaPackets(*opened, kSessionToken, core::ZYLMediaStream::audio)) {
      media.push_back(std::move(packet));
    }
  }
  ASSERT_EQ(media.size(), 5u);
  const auto rebuilt = std::find_if(media.begin(), media.end(), [](const auto& m) { return m.frameID == 2; });
  ASSERT_NE(rebuilt, media.end());
  // Packet 2 had 90 bytes while its block's parity spans up to 120, so this also shows that the
  // original length comes back and not a padded one.
  EXPECT_EQ(rebuilt->payload, pattern(90, 2));
  EXPECT_EQ(rebuilt->audioSamplesPerChannel, 480);
}

TEST(UDPMediaSender, PingsAreAnsweredOnChannelFourEvenWithClearMedia) {
  platform::ScopedTestClock clock(std::chrono::seconds(3'000));
  Session session({.encrypted = false});
  session.meet();
  const std::uint64_t hostMicros = nowNanoseconds() / 1'000;

  session.player.sendFeedback(core::ZYLFeedback::ping(kSessionToken, 5'000'000));
  std::vector<core::Bytes> answers;
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (answers.empty() && std::chrono::steady_clock::now() < deadline) {
    // An empty frame sends no media but makes the sender read its feedback. It is repeated because
    // the ping may not have arrived on the first pass.
    session.sender->sendVideo({}, 0, 0, false);
    answers = session.player.receive(session.player.videoSocket(), 1, 5ms);
  }
  ASSERT_EQ(answers.size(), 1u);
  const auto pong = session.player.open(answers[0], 4);
  ASSERT_TRUE(pong) << "sealed on channel 4 with the announced key";
  ASSERT_EQ(pong->size(), 32u);
  EXPECT_EQ((*pong)[5], 2);
  EXPECT_EQ(core::u64(*pong, 16), hostMicros);
  EXPECT_EQ(core::ZYLFeedback::pongTimestamp(*pong, kSessionToken), 5'000'000u);
  // The offset is host time less player time: with the clock at 3,000 s that is 3,000,000,000 -
  // 5,000,000 = 2,995,000,000 us.
  EXPECT_EQ(session.sender->clientClockOffsetMicros(), static_cast<std::int64_t>(hostMicros) - 5'000'000);

  core::Bytes zeroTime = core::ZYLFeedback::ping(kSessionToken, 1);
  std::fill(zeroTime.begin() + 24, zeroTime.end(), 0);
  // The clock moves so that a fresh calculation would show. A time of zero taken at face value
  // would give 3,001,000,000 us instead of the offset above.
  clock.advance(1s);
  session.player.sendFeedback(zeroTime);
  answers.clear();
  while (answers.empty() && std::chrono::steady_clock::now() < deadline + 2s) {
    session.sender->sendVideo({}, 0, 0, false);
    answers = session.player.receive(session.player.videoSocket(), 1, 5ms);
  }
  ASSERT_EQ(answers.size(), 1u) << "answered";
  EXPECT_EQ(session.sender->clientClockOffsetMicros(), static_cast<std::int64_t>(hostMicros) - 5'000'000)
      << "the offset is kept";
}

TEST(UDPMediaSender, FeedbackReachesTheSessionThroughTheRecoveryGate) {
  platform::ScopedTestClock clock;
  Session session;
  session.meet();
  std::vector<Feedback> expected;
  // Each step compares the whole history and not just the newest reports, so a report that comes
  // twice, late or out of order fails at the step that caused it.
  const auto step = [&](const std::vector<core::Bytes>& feedback, std::vector<Feedback> outcome,
                        std::uint32_t mark) {
    session.sendThenMark(feedback, mark);
    for (auto& one : outcome) expected.push_back(std::move(one));
    expected.push_back(Session::mark_(mark));
    EXPECT_EQ(session.delivered, expected) << "after mark " << mark;
  };
  const core::Bytes keyFrameRequest = core::ZYLFeedback::requestIDR(kSessionToken, 10, 1);
  const Feedback recovery{Feedback::Recovery{}};

  step({keyFrameRequest}, {recovery}, 1);
  step({keyFrameRequest}, {}, 2);  // one is pending
  // Taking the request clears it, so the second call returns false. It also starts the wait of two
  // seconds that the next steps measure.
  EXPECT_TRUE(session.sender->takeRecoveryRequest());
  EXPECT_FALSE(session.sender->takeRecoveryRequest());
  clock.advance(1'900ms);
  step({keyFrameRequest}, {}, 3);  // the encoder took the last one 1.9 s ago
  clock.advance(100ms);
  // The clock now stands exactly 2 s after the request was taken, which is enough. A reference
  // invalidation passes through the same gate as a key frame request and gives the same report.
  step({core::ZYLFeedback::referenceInvalidation(kSessionToken, 4, 6)}, {recovery}, 4);
  EXPECT_TRUE(session.sender->takeRecoveryRequest());
  // The flag in the timing feedback chooses the report: true gives Recovered, which also lifts the
  // wait, and false gives Startup, as in the last step.
  step({core::ZYLFeedback::timing(kSessionToken, true, 40'000, 9)}, {Feedback{Feedback::Recovered{40'000}}}, 5);
  step({keyFrameRequest}, {recovery}, 6);  // recovered: no wait

  // The recovery of step 6 has not been taken yet, so this adds nothing.
  session.sender->captureResumed();
  EXPECT_EQ(session.delivered.size(), expected.size()) << "already pending: no new report";
  EXPECT_TRUE(session.sender->takeRecoveryRequest());
  // The request was taken just now and the clock has not moved, yet the report comes: a resumed
  // capture does not sit out the two seconds. It is delivered inside this call, with no frame sent
  // to poll for it.
  session.sender->captureResumed();
  expected.push_back(recovery);
  EXPECT_EQ(session.delivered, expected);

  ZYLPerformanceFeedback performance{.sessionToken = kSessionToken,
                                     .measuredFPS = 59.5,
                                     .targetFPS = 60,
                                     .decoderQueue = 2,
                                     .maximumDecoderQueue = 5,
                                     .lossPercent = 1.25,
                                     .thermalStatus = 1,
                                     .availableMemoryMB = 512};
  // Five kinds of feedback go out together and must come back in the order sent. Frame rate and
  // loss travel in thousandths: 59'500 becomes 59.5 and 1'250 becomes 1.25.
  step({core::ZYLFeedback::network(kSessionToken, 12'000, 900, 7, 3, 65'535, 1),
        core::ZYLFeedback::audioSync(kSessionToken, -1'500, 4, 100, 8, 1),
        core::ZYLFeedback::performance(kSessionToken, 59'500, 60, 2, 5, 1'250, 1, 1, 512),
        core::ZYLFeedback::timing(kSessionToken, false, 350'000, 1),
        core::ZYLFeedback::input(kSessionToken, 4, 1, 7, 0, 0, 1, 0, 2)},
       {Feedback{Feedback::Network{12'000, 900, 7, 3, 65'535}}, Feedback{Feedback::AVSync{-1'500, 4}},
        Feedback{performance}, Feedback{Feedback::Startup{350'000}},
        Feedback{RemoteInputEvent{.playerID = 2, .kind = 4, .action = 1, .code = 7, .sequence = 1}}},
       7);
}

TEST(UDPMediaSender, FeedbackThatIsNotThePlayersIsIgnored) {
  Session session;
  session.meet();
  test::TestPlayer& player = session.player;
  const core::Bytes request = core::ZYLFeedback::requestIDR(kSessionToken, 1, 1);

  // Sealed correctly and sent from the player's own address, but from its audio port, so only the
  // source port is wrong.
  player.sendRaw(player.seal(request), player.audioSocket());
  // Same port as the player's video socket on another loopback address, so here only the address
  // differs.
  const auto stranger = core::test::boundUdpSocket("127.0.0.2", player.videoPort());
  player.sendRaw(player.seal(request), stranger.get());
  player.sendRaw(request);                // not sealed
  player.sendRaw(player.seal(request, 4));  // the host's own channel
  core::Bytes tampered = player.seal(request);
  // One flipped bit is enough for the opener to reject the datagram.
  tampered[20] ^= 1;
  player.sendRaw(tampered);
  core::Bytes oversized = request;  // cut to 128 bytes on receipt, so it cannot open
  oversized.resize(150, 0);
  player.sendFeedback(oversized);
  const core::Bytes report = player.seal(core::ZYLFeedback::network(kSessionToken, 77, 0, 0, 0, 0, 1));
  // This is the sixth sequence the player has used and the first report to be accepted, so gaps in
  // the sequence are no reason to refuse. The second copy has the same sequence and is dropped.
  player.sendRaw(report);
  player.sendRaw(report);  // replayed
  core::Bytes otherPlayer = request;
  otherPlayer[6] = 1;
  // These two are sealed and sent as they should be, so it is their content that rules them out:
  // one has another session's token, the other a changed byte 6.
  session.sendThenMark({core::ZYLFeedback::requestIDR(kSessionToken + 1, 1, 1), otherPlayer}, 1);
  EXPECT_EQ(session.delivered, (std::vector<Feedback>{Feedback{Feedback::Network{77, 0, 0, 0, 0}}, Session::mark_(1)}));
}

TEST(UDPMediaSender, RefusesCapabilitiesWithoutParityOrRoom) {
  struct Case {
    const char* what;
    std::uint16_t maxDatagram, flags;
    bool accepted;
  };
  // Wrapping and sealing take 64 bytes and the media header 40, so 105 leaves one byte of payload
  // and 104 leaves none. The flags of the second case differ from the others in bit 0x1000 alone.
  const Case cases[] = {
      {"104 bytes", 104, 0x1007, false},
      {"no parity flag", 1200, 0x0007, false},
      {"105 bytes", 105, 0x1007, true},
  };
  for (const Case& c : cases) {
    TestPlayer player;
    auto crypto = std::make_shared<ZYLMediaSessionCrypto>(true);
    try {
      UDPMediaSender sender(loopback(), player.capability(c.maxDatagram, c.flags), crypto, 20, 60, 100);
      // Reached only if the constructor did not throw, so a refused case that gets through fails
      // here.
      EXPECT_TRUE(c.accepted) << c.what;
      EXPECT_EQ(sender.packetCapability().maxDatagram, c.maxDatagram - 64) << c.what;
    } catch (const ZYLProtocolError& error) {
      EXPECT_FALSE(c.accepted) << c.what;
      EXPECT_EQ(error.kind(), ZYLProtocolError::Case::invalidCapability) << c.what;
    }
  }
}

TEST(UDPMediaSender, KeepAlivesFillOnlyIdleTime) {
  for (const bool encrypted : {true, false}) {
    SCOPED_TRACE(encrypted ? "sealed media" : "clear media");
    platform::ScopedTestClock clock;
    Session session({.encrypted = encrypted});
    constexpr std::uint64_t kInterval = 1'000'000'000;
    const auto keepAlives = [&] {
      session.sender->sendVideoKeepAliveIfIdle(kInterval);
      // Each call returns only what has arrived since the last one, so the counts below are for a
      // single moment of the test clock.
      return session.player.drain(session.player.videoSocket(), 20ms);
    };

    const auto first = keepAlives();
    ASSERT_EQ(first.size(), 1u) << "nothing was ever sent";
    // With clear media the datagram is itself the keep-alive, so it is parsed as it came.
    const auto plain = encrypted ? session.player.open(first[0], 1) : std::optional(first[0]);
    ASSERT_TRUE(plain);
    const auto keepAlive = core::ZYLKeepAlive::parse(*plain);
    ASSERT_TRUE(keepAlive) << "not wrapped in an envelope";
    EXPECT_EQ(keepAlive->sessionToken(), kSessionToken);

    clock.advance(999ms);
    EXPECT_TRUE(keepAlives().empty());
    // One second in all since the last keep-alive: the limit is met at exactly the interval, not
    // first beyond it.
    clock.advance(1ms);
    EXPECT_EQ(keepAlives().size(), 1u);

    clock.advance(900ms);
    session.sender->sendVideo(pattern(100, 1), 1, 1, false);
    // The video must be read here, or keepAlives() below would return it as well.
    session.player.drain(session.player.videoSocket(), 20ms);
    // The last keep-alive is now 1.8 s old, well past the interval, so only the video sent in
    // between can hold back the next one.
    clock.advance(900ms);
    EXPECT_TRUE(keepAlives().empty()) << "video left 0.9 s ago";
  }
}

TEST(UDPMediaSender, PacesVideoAtTheWireRate) {
  platform::ScopedTestClock clock;
  Session session({.wireMbps = 8});  // 1,000-byte bursts, 1 us per byte
  const std::uint64_t started = nowNanoseconds();
  const auto result = session.sender->sendVideo(pattern(20 * session.payloadSize(), 5), 1, 1, false);
  // 20 data datagrams in one block with 20 % parity, which is 4 more.
  ASSERT_EQ(result.datagrams, 24);
  // Only pacing sleeps move the test clock: the frame's bytes, less the
  // first burst and the last datagram, at 1 us per byte.
  const std::uint64_t waited = nowNanoseconds() - started;
  // With 24 datagrams of 1,200 bytes, 28,800 in all, the wait would have to lie between 26,400 and
  // 29,800 us.
  EXPECT_GE(waited, static_cast<std::uint64_t>(result.bytes - 2 * 1200) * 1'000);
  EXPECT_LE(waited, static_cast<std::uint64_t>(result.bytes) * 1'000 + 1'000'000);
  EXPECT_GE(result.pacingNanoseconds, waited - 1'000'000);

  // Time moves on before the resume, so that a send time left over from the frame is not taken for
  // a fresh one.
  clock.advance(1ms);
  session.sender->captureResumed();
  const ZYLPacketPacer pacer = session.sender->videoPacer();
  // Resuming starts the pacer again from the present with an empty group, so neither old credit
  // nor old debt carries over the pause.
  EXPECT_EQ(pacer.next, nowNanoseconds());
  EXPECT_EQ(pacer.groupBytes, 0u);
}

}  // namespace
}  // namespace zyl::host
