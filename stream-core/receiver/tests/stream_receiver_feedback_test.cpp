// Feedback and input from the receiver to a "host" socket on 127.0.0.1.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "stream-core/protocol/feedback.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/receiver/tests/stream_receiver_test_support.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::test {
namespace {

using core::ZYLStreamReceiver;

// Reads four bytes, highest first; the caller must make sure that at + 3 is inside the message.
// The bytes are widened before shifting so that the top one does not land in the sign bit of an
// int.
std::uint32_t u32At(const core::Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint16_t u16At(const core::Bytes& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

// Connects a receiver to a local host socket. With no connection and an empty key the messages
// arrive in plain form; with both they arrive sealed and must be opened first.
class StreamReceiverFeedbackTest : public ::testing::Test {
 protected:
  void start(std::shared_ptr<core::ZYLSecureConnection> connection, core::Bytes key,
             std::optional<core::ZYLLocalDesktopMedia> desktop = std::nullopt) {
    // Startup and install must name the same generation, uuid(1). The token is passed at startup
    // only for a desktop session and is 0 otherwise; install gets it in either case.
    receiver->beginStartup(uuid(1), desktop ? kToken : 0, desktop);
    // A fatal failure here only leaves this helper, and the calling test continues.
    ASSERT_TRUE(receiver->install(std::move(connection), nullptr,
                                  core::makeSharedSocket(ZYLStreamReceiver::makeUDPSocket(65'536)), nullptr, nullptr,
                                  nullptr, nullptr, kToken, std::move(key), true, std::nullopt, uuid(1)));
  }
  // No video is really sent. Recording the host's address is the effect that matters, because
  // feedback has no destination before that.
  void hostSendsVideo() { receiver->recordFeedbackAddress(host.address(), host.addressLength()); }
  // The next plain message, or nothing.
  std::optional<core::Bytes> nextMessage() { return host.receive(); }

  // The eight bytes all differ, so swapped halves or a wrong byte order would show.
  static constexpr std::uint64_t kToken = 0x0102030405060708;
  TempKeychain keychain;
  std::shared_ptr<ReceiverEvents> events = std::make_shared<ReceiverEvents>();
  std::shared_ptr<ZYLStreamReceiver> receiver = makeReceiver(events, core::ZYLTrustStore::create("test.feedback"));
  HostSocket host;
};

TEST_F(StreamReceiverFeedbackTest, NothingLeavesBeforeTheFirstVideoDatagram) {
  start(nullptr, {});
  // Both calls return normally without a destination; the messages are dropped, not reported as
  // errors.
  receiver->sendPing();
  receiver->sendInput(1, 1, 4, 0, 0, 0);
  EXPECT_FALSE(nextMessage());
}

TEST_F(StreamReceiverFeedbackTest, SealedMessagesCarryConsecutiveSequencesWhateverTheirType) {
  TlsPeers peers;
  auto pair = connectPair(peers);
  const core::Bytes key{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  start(pair.client, key);
  hostSendsVideo();

  receiver->sendInput(1, 1, 30, 0, 0, 0);
  receiver->sendPing();
  receiver->sendInput(2, 0, 0, -5, 7, 2);
  std::vector<core::ZYLOpenedPacket> opened;
  for (int i = 0; i < 3; ++i) {
    const auto datagram = nextMessage();
    ASSERT_TRUE(datagram);
    opened.push_back(core::ZYLPacketOpener::open(*datagram, key, 3));
  }
  // Two counters run side by side. Packet sequences start at 1 and input sequences at 0, and each
  // message takes one from both, whatever its type. So input, ping, input gives packets 1, 2, 3
  // and input numbers 0, 1, 2.
  EXPECT_EQ(opened[0].sequence, 1U);
  EXPECT_EQ(opened[1].sequence, 2U);
  EXPECT_EQ(opened[2].sequence, 3U);
  // The ping used input sequence 1 without carrying it.
  EXPECT_EQ(u32At(opened[0].plaintext, 28), 0U);
  EXPECT_EQ(u32At(opened[2].plaintext, 28), 2U);
  EXPECT_EQ(opened[2].plaintext[6], 2) << "player id in the header";
  receiver->sendPing();
  const auto another = nextMessage();
  ASSERT_TRUE(another);
  // Opening with another key must throw and not return garbled plaintext.
  EXPECT_THROW(core::ZYLPacketOpener::open(*another, core::Bytes(16, 0), 3), std::exception) << "wrong key";
}

TEST_F(StreamReceiverFeedbackTest, EachSenderWritesItsLayout) {
  start(nullptr, {});
  hostSendsVideo();
  // A case pairs one send with the type, size and body it must produce. Bytes 0 to 15 are the
  // common header, checked in the loop, except for the player id at byte 6; the body starts at 16.
  struct Case {
    const char* name;
    std::function<void()> send;
    std::uint8_t type;
    std::size_t size;
    std::function<void(const core::Bytes&)> check;
  };
  const Case cases[] = {
      {"ping", [&] { receiver->sendPing(); }, 1, 32, [](const core::Bytes& m) { EXPECT_EQ(u32At(m, 16), 0U); }},
      {"key frame", [&] { receiver->sendIDR(77); }, 3, 32, [](const core::Bytes& m) { EXPECT_EQ(u32At(m, 16), 77U); }},
      {"invalidation", [&] { receiver->sendReferenceInvalidation(5, 9); }, 10, 32,
       [](const core::Bytes& m) {
         EXPECT_EQ(u32At(m, 16), 5U);
         EXPECT_EQ(u32At(m, 20), 9U);
       }},
      {"start-up timing", [&] { receiver->sendTiming(false, 1234); }, 7, 32,
       [](const core::Bytes& m) { EXPECT_EQ(u32At(m, 16), 1234U); }},
      {"recovery timing", [&] { receiver->sendTiming(true, 99); }, 8, 32,
       [](const core::Bytes& m) { EXPECT_EQ(u32At(m, 16), 99U); }},
      {"network", [&] { receiver->sendNetwork(1500, 900, 3, 2, 1); }, 5, 40,
       [](const core::Bytes& m) {
         EXPECT_EQ(u32At(m, 16), 1500U);
         EXPECT_EQ(u32At(m, 20), 900U);
         EXPECT_EQ(u32At(m, 24), 3U);
         EXPECT_EQ(u16At(m, 28), 2U);
         EXPECT_EQ(u16At(m, 30), 1U);
       }},
      {"performance", [&] { receiver->sendPerformance(59'940, 60, 3, 8, 100'000); }, 9, 48,
       [](const core::Bytes& m) {
         EXPECT_EQ(u32At(m, 16), 59'940U);
         EXPECT_EQ(u32At(m, 20), 60U);
         EXPECT_EQ(u16At(m, 24), 3U);
         EXPECT_EQ(u16At(m, 26), 8U);
         EXPECT_EQ(u32At(m, 28), 100'000U);
         EXPECT_EQ(u32At(m, 40), 0U) << "thermal state";
         EXPECT_EQ(u32At(m, 44), 0U) << "available memory";
       }},
      {"input", [&] { receiver->sendInput(3, 1, 513, -2, 40, 4); }, 4, 40,
       [](const core::Bytes& m) {
         EXPECT_EQ(m[6], 4) << "player id";
         EXPECT_EQ(m[16], 3);
         EXPECT_EQ(m[17], 1);
         EXPECT_EQ(u16At(m, 18), 513U);
         EXPECT_EQ(static_cast<std::int32_t>(u32At(m, 20)), -2);
         EXPECT_EQ(u32At(m, 24), 40U);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    // Receiving after each send ties the message to its case; sending all of them first would let
    // one lost message shift the rest.
    const auto message = nextMessage();
    ASSERT_TRUE(message);
    // Fatal on purpose: the field checks index without bounds tests, up to byte 47 in the
    // performance message.
    ASSERT_EQ(message->size(), c.size);
    EXPECT_EQ(std::string(message->begin(), message->begin() + 4), "ZFB2");
    EXPECT_EQ((*message)[5], c.type);
    // The token fills bytes 8 to 15 with its high half first.
    EXPECT_EQ((std::uint64_t{u32At(*message, 8)} << 32) | u32At(*message, 12), kToken);
    c.check(*message);
  }
}

TEST_F(StreamReceiverFeedbackTest, RefusedMessagesSendNothing) {
  start(nullptr, {});
  hostSendsVideo();
  // Several rows lie just outside a limit whose last valid value is accepted elsewhere: 100,001
  // against 100,000, player 5 against 4, and touch pointer 10 against 9. NaN and infinity are
  // refused outright, whereas finite coordinates outside the range are clamped.
  const std::function<void()> refused[] = {
      [&] { receiver->sendPerformance(60'000, 0, 0, 0, 0); },
      [&] { receiver->sendPerformance(60'000, 241, 0, 0, 0); },
      [&] { receiver->sendPerformance(60'000, 60, 0, 0, 100'001); },
      [&] { receiver->sendTiming(false, 0); },
      [&] { receiver->sendInput(0, 1, 1, 0, 0, 0); },
      [&] { receiver->sendInput(1, 1, 1, 0, 0, 5); },
      [&] { receiver->sendTouch(core::ZYLRemoteTouchPhase::moved, 0.5, 0.5, 10); },
      [&] { receiver->sendTouch(core::ZYLRemoteTouchPhase::moved, std::nan(""), 0.5, 0); },
      [&] { receiver->sendTouch(core::ZYLRemoteTouchPhase::moved, 0.5, std::numeric_limits<double>::infinity(), 0); },
  };
  for (const auto& send : refused) send();
  // One read after all the sends is enough, since a single message that slipped through would be
  // waiting here.
  EXPECT_FALSE(nextMessage());
}

TEST_F(StreamReceiverFeedbackTest, TouchCoordinatesAreScaledAndClamped) {
  start(nullptr, {});
  hostSendsVideo();
  struct Case {
    double x, y;
    std::uint16_t pointer;
    std::int32_t expectedX, expectedY;
  };
  // Coordinates are limited to 0..1 and then multiplied by 65535: 1.5 becomes 65535, -0.2 becomes
  // 0, and 0.5 gives 32767.5, so 32768.
  const Case cases[] = {
      {1.5, -0.2, 3, 65535, 0},
      {0.5, 1.0, 9, 32768, 65535},  // 32767.5 rounds away from zero
      {0.0, -0.0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    receiver->sendTouch(core::ZYLRemoteTouchPhase::began, c.x, c.y, c.pointer);
    const auto message = nextMessage();
    ASSERT_TRUE(message);
    // A touch travels as an input message of kind 7, with the pointer where the code goes and the
    // coordinates in the same places as x and y.
    EXPECT_EQ((*message)[16], 7) << "touch kind";
    EXPECT_EQ((*message)[17], 1) << "began";
    EXPECT_EQ(u16At(*message, 18), c.pointer);
    EXPECT_EQ(static_cast<std::int32_t>(u32At(*message, 20)), c.expectedX);
    EXPECT_EQ(static_cast<std::int32_t>(u32At(*message, 24)), c.expectedY);
  }
}

TEST_F(StreamReceiverFeedbackTest, ALocalDesktopSessionSendsOnlyTheInputsItGranted) {
  auto permission = std::make_shared<FakeDesktopPermission>();
  core::ZYLLocalDesktopMedia desktop;
  desktop.permission = permission;
  // Only the keyboard is granted; the other inputs keep their defaults.
  desktop.inputs.keyboard = true;
  start(nullptr, {}, desktop);
  hostSendsVideo();

  receiver->sendInput(2, 1, 1, 0, 0, 0);
  receiver->sendInput(7, 1, 1, 0, 0, 0);
  receiver->sendTouch(core::ZYLRemoteTouchPhase::began, 0.5, 0.5, 0);
  receiver->sendInput(1, 1, 65, 0, 0, 0);
  const auto message = nextMessage();
  ASSERT_TRUE(message);
  // The three refused inputs came first, so finding kind 1 in the first message shows that nothing
  // was sent for them.
  EXPECT_EQ((*message)[16], 1);
  EXPECT_FALSE(nextMessage());

  // Permission is asked again for each message, not just at the start. Once it is withdrawn even a
  // ping stays back, although it is not an input.
  permission->allow = false;
  receiver->sendInput(1, 1, 65, 0, 0, 0);
  receiver->sendPing();
  EXPECT_FALSE(nextMessage());
}

TEST_F(StreamReceiverFeedbackTest, ATargetOfAStoppedStreamSendsNothingInADesktopSession) {
  auto permission = std::make_shared<FakeDesktopPermission>();
  core::ZYLLocalDesktopMedia desktop;
  desktop.permission = permission;
  start(nullptr, {}, desktop);
  hostSendsVideo();
  // The target is taken while the stream runs and used after the stop, as a sender caught in
  // between would do.
  const auto target = receiver->nextInputTarget();
  ASSERT_TRUE(target);
  receiver->stop();
  // Reopening the permission removes it as a reason for refusal, so the stopped stream itself must
  // make the old target useless.
  permission->closed = false;  // even a permission that still holds
  receiver->sendFeedback(core::ZYLFeedback::ping(kToken, 1), *target);
  EXPECT_FALSE(nextMessage());
}

TEST_F(StreamReceiverFeedbackTest, AudioSnapshotIsZeroWithoutAPlayer) {
  start(nullptr, {});
  // Asking for audio figures before a player exists gives zeros and not an error, so callers need
  // no special case.
  EXPECT_EQ(receiver->currentAudioSnapshot(), (core::ZYLOpusPlayer::PlaybackSnapshot{0, 0, 0}));
}

}  // namespace
}  // namespace zyl::test
