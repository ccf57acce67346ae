// The stream receiver's guards: stops, installs, running checks, the
// feedback snapshot and the watch on device trust.
#include <gtest/gtest.h>

#include "stream-core/receiver/tests/stream_receiver_test_support.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::test {
namespace {

using core::UUID;
using core::ZYLReceiverRuntimeState;
using core::ZYLStreamReceiver;

// Every call makes a separate socket object. The running checks compare objects, so a test has to
// keep the one it installed in order to ask about it later.
core::ZYLSharedSocket udpSocket() { return core::makeSharedSocket(ZYLStreamReceiver::makeUDPSocket(65'536)); }

// Sets just the picture size and the rate. For the trust watch tests what counts is that a native
// profile is present at all, since the table there has a host with one stopped and the same
// connection without one left running.
core::ZYLIOSNativeProfile phoneProfile() {
  core::ZYLIOSNativeProfile profile;
  profile.profile.width = 1920;
  profile.profile.height = 1080;
  profile.profile.fps = 60;
  return profile;
}

// Holds what runStream installed. The sockets are shared, so a test can still pass the very same
// objects to the running checks, or read from them, after the receiver has stopped.
struct RunningStream {
  UUID generation;
  std::uint64_t token = 0;
  core::ZYLSharedSocket video;
  core::ZYLSharedSocket audio;
};

// A default shape means no TLS connection, no native profile, no desktop media and an empty key,
// which is the plain start used by most of the guard tests.
struct StreamShape {
  std::shared_ptr<core::ZYLSecureConnection> connection;
  std::optional<core::ZYLIOSNativeProfile> nativeIOS;
  std::optional<core::ZYLLocalDesktopMedia> desktop;
  core::Bytes key;
};

// The key comes second here but last in the struct, so that tests with a key and no profile can
// leave out the two optional arguments.
StreamShape shapeOf(std::shared_ptr<core::ZYLSecureConnection> connection, core::Bytes key,
                    std::optional<core::ZYLIOSNativeProfile> nativeIOS = std::nullopt,
                    std::optional<core::ZYLLocalDesktopMedia> desktop = std::nullopt) {
  return StreamShape{std::move(connection), std::move(nativeIOS), std::move(desktop), std::move(key)};
}

// Brings a receiver to the running state without any loops: beginStartup announces the generation,
// then install must name the same one. The failure check is an EXPECT because an ASSERT cannot be
// used in a function that returns a value.
RunningStream runStream(ZYLStreamReceiver& receiver, UUID generation, std::uint64_t token, StreamShape shape = {}) {
  const bool watchedStart = shape.nativeIOS || shape.desktop;
  // A start with a native profile or desktop media announces its token already here; others pass 0
  // and give the token first at install.
  receiver.beginStartup(generation, watchedStart ? token : 0, shape.desktop);
  RunningStream stream{generation, token, udpSocket(), udpSocket()};
  EXPECT_TRUE(receiver.install(shape.connection, nullptr, stream.video, stream.audio, nullptr, nullptr, nullptr, token,
                               shape.key, true, shape.nativeIOS, generation));
  return stream;
}

class StreamReceiverTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the keychain is in place before
  // the trust store is created and outlives both the store and the receiver.
  TempKeychain keychain;
  std::shared_ptr<core::ZYLTrustStore> store = core::ZYLTrustStore::create("test.receiver");
  std::shared_ptr<ReceiverEvents> events = std::make_shared<ReceiverEvents>();
  std::shared_ptr<ZYLStreamReceiver> receiver = makeReceiver(events, store);
};

TEST_F(StreamReceiverTest, IdleStopSucceedsWithoutClosingAnyGeneration) {
  EXPECT_TRUE(receiver->stop());
  EXPECT_TRUE(events->closed().empty());
  EXPECT_TRUE(events->reported().empty());
}

TEST_F(StreamReceiverTest, StopGuardsNameTheRunningOrJustStoppedStreamOnly) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> token;
    std::optional<UUID> generation;
    bool stopsOld;  // after the old stream stopped and nothing newer started
    bool stopsNewer;  // after a newer stream started
  };
  // The first three rows name stream 7 of generation 1 in different ways. Each still succeeds
  // right after that stream stopped, yet must be refused once stream 8 of generation 2 runs. The
  // last two rows name something that never ran and fail both times.
  const Case cases[] = {
      {"old token", 7, std::nullopt, true, false},
      {"old generation", std::nullopt, uuid(1), true, false},
      {"old token and generation", 7, uuid(1), true, false},
      {"unknown token", 99, std::nullopt, false, false},
      {"unknown generation", std::nullopt, uuid(9), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs its own receiver, because the receiver remembers the stream that stopped last
    // and the previous row would otherwise influence this one.
    auto fresh = makeReceiver(events, store);
    runStream(*fresh, uuid(1), 7);
    EXPECT_TRUE(fresh->stop(7, uuid(1)));
    // Nothing is running at this point, so a true result here means the name matched the stream
    // just stopped, not that something was ended now.
    EXPECT_EQ(fresh->stop(c.token, c.generation), c.stopsOld);

    const auto newer = runStream(*fresh, uuid(2), 8);
    EXPECT_EQ(fresh->stop(c.token, c.generation), c.stopsNewer);
    // A refused stop must also leave the newer stream untouched, so the return value alone is not
    // enough to check.
    EXPECT_EQ(fresh->isRunning(newer.video, newer.generation), !c.stopsNewer);
  }
}

TEST_F(StreamReceiverTest, StopReleasesTheStreamAndClosesItsGenerationOnce) {
  const auto stream = runStream(*receiver, uuid(3), 11);
  // An address has to be known before there is an input target. Without this step the later check
  // that the target is gone would pass for the wrong reason. A zeroed address is enough, as
  // nothing is sent.
  receiver->recordFeedbackAddress(sockaddr_storage{}, sizeof(sockaddr_in));
  ASSERT_TRUE(receiver->nextInputTarget());

  EXPECT_TRUE(receiver->stop(11));
  // Comparing the whole list also proves that the generation was closed once and not twice.
  EXPECT_EQ(events->closed(), std::vector<UUID>{uuid(3)});
  EXPECT_FALSE(receiver->isRunning(stream.video, stream.generation));
  EXPECT_FALSE(receiver->isAudioRunning(stream.audio, stream.generation));
  EXPECT_FALSE(receiver->isGamepadOutputRunning(stream.generation));
  EXPECT_FALSE(receiver->nextInputTarget());
  // The loop still holds its socket, shut down but open: a blocked read ends at once.
  char byte = 0;
  EXPECT_EQ(::recv(stream.video->fd(), &byte, 1, 0), 0);
  EXPECT_TRUE(events->reported().empty());
}

TEST_F(StreamReceiverTest, StopDuringStartupMakesTheInstallFail) {
  receiver->beginStartup(uuid(4), 0, std::nullopt);
  EXPECT_TRUE(receiver->stop(std::nullopt, uuid(4)));
  // The stop came between beginStartup and install, so the start arrives with sockets for a
  // generation that has already been closed. It must be refused, and the refusal must not close
  // the generation a second time.
  EXPECT_FALSE(receiver->install(nullptr, nullptr, udpSocket(), udpSocket(), nullptr, nullptr, nullptr, 5, {}, false,
                                 std::nullopt, uuid(4)));
  EXPECT_EQ(events->closed(), std::vector<UUID>{uuid(4)});
  // The stopped start stays the one a late stop may name.
  EXPECT_TRUE(receiver->stop(std::nullopt, uuid(4)));
}

TEST_F(StreamReceiverTest, InstallRefusesAnotherStartOrACancelledTask) {
  receiver->beginStartup(uuid(5), 0, std::nullopt);
  // Generation 5 is starting, so an install for generation 6 is turned away. The refusal leaves
  // start 5 pending, which the last install of this test depends on.
  EXPECT_FALSE(receiver->install(nullptr, nullptr, udpSocket(), udpSocket(), nullptr, nullptr, nullptr, 5, {}, false,
                                 std::nullopt, uuid(6)));
  // Stop is requested before install is called, so the generation matches and the cancelled token
  // is the one difference from the install that succeeds below.
  std::stop_source cancelled;
  cancelled.request_stop();
  EXPECT_FALSE(receiver->install(nullptr, nullptr, udpSocket(), udpSocket(), nullptr, nullptr, nullptr, 5, {}, false,
                                 std::nullopt, uuid(5), cancelled.get_token()));
  EXPECT_TRUE(receiver->install(nullptr, nullptr, udpSocket(), udpSocket(), nullptr, nullptr, nullptr, 5, {}, false,
                                std::nullopt, uuid(5)));
}

TEST_F(StreamReceiverTest, RunningChecksCompareTheSocketObjectAndThePermissions) {
  // The flag is shared with the receiver so that the test can withdraw and restore the owner's
  // permission while the stream runs.
  auto ownerPermits = std::make_shared<std::atomic<bool>>(true);
  auto gated = makeReceiver(events, store, std::nullopt, ownerPermits);
  auto permission = std::make_shared<FakeDesktopPermission>();
  core::ZYLLocalDesktopMedia desktop;
  desktop.permission = permission;
  const auto stream = runStream(*gated, uuid(7), 12, shapeOf(nullptr, {}, std::nullopt, desktop));

  EXPECT_TRUE(gated->isRunning(stream.video, stream.generation));
  // The audio socket belongs to the same stream but is not its video socket, so a matching
  // generation alone does not pass.
  EXPECT_FALSE(gated->isRunning(stream.audio, stream.generation));
  EXPECT_FALSE(gated->isRunning(stream.video, uuid(8)));
  EXPECT_TRUE(gated->isAudioRunning(stream.audio, stream.generation));
  // A descriptor with the same number but another socket object is not this stream's.
  const auto sameNumber = std::make_shared<const core::ZYLReceiverSocket>(platform::UniqueFd(-1));
  EXPECT_FALSE(gated->isAudioRunning(sameNumber, stream.generation));

  ownerPermits->store(false);
  EXPECT_FALSE(gated->isRunning(stream.video, stream.generation));
  // The first permission is given back before the second is withdrawn, so each failed check can be
  // put down to a single cause.
  ownerPermits->store(true);
  permission->allow = false;
  EXPECT_FALSE(gated->isRunning(stream.video, stream.generation));
  // The audio check leaves the permissions to its loop.
  EXPECT_TRUE(gated->isAudioRunning(stream.audio, stream.generation));

  EXPECT_TRUE(gated->stop());
  // The permission came in with the desktop media, and stopping the stream must close it too.
  EXPECT_TRUE(permission->closed);
}

TEST_F(StreamReceiverTest, InputTargetsTakeFreshSequencesAndNeedAComplete16ByteKeyWhenSealed) {
  TlsPeers peers;
  // A real TLS pair is needed because it is the connection in the shape that makes the feedback
  // sealed; a start without one gives an unsealed target.
  auto pair = connectPair(peers);
  const core::Bytes key(16, 0x42);
  runStream(*receiver, uuid(10), 21, shapeOf(pair.client, key));
  EXPECT_FALSE(receiver->nextInputTarget()) << "no feedback address yet";

  receiver->recordFeedbackAddress(sockaddr_storage{}, sizeof(sockaddr_in));
  // Each call hands out the next pair of numbers. Input sequences begin at 0 and crypto sequences
  // at 1, so the first target carries 0 and 1, the second 1 and 2.
  const auto first = receiver->nextInputTarget();
  const auto second = receiver->nextInputTarget();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->encrypted);
  ASSERT_TRUE(first->keyring);
  EXPECT_TRUE(first->keyring->keyed());
  EXPECT_EQ(first->token, 21U);
  EXPECT_EQ(first->inputSequence, 0U);
  EXPECT_EQ(second->inputSequence, 1U);
  EXPECT_EQ(first->cryptoSequence, 1U);
  EXPECT_EQ(second->cryptoSequence, 2U);

  receiver->stop();
  // The target shares the keyring with the receiver instead of holding its own key, so the stop
  // takes the key away from targets already handed out.
  EXPECT_FALSE(first->keyring->keyed()) << "a target taken before the stop keeps no key";
  EXPECT_EQ(core::ZYLMediaKeyring::keyedCount(), 0u);
  // A key of 15 bytes does not stop the install, which runStream expects to succeed. The address
  // is recorded again, so the short key is what leaves the sealed stream without a target.
  runStream(*receiver, uuid(11), 22, shapeOf(pair.client, core::Bytes(15, 0x42)));
  receiver->recordFeedbackAddress(sockaddr_storage{}, sizeof(sockaddr_in));
  EXPECT_FALSE(receiver->nextInputTarget());
}

TEST_F(StreamReceiverTest, FeedbackOfAStartWithoutTLSIsNotSealed) {
  runStream(*receiver, uuid(12), 23);
  receiver->recordFeedbackAddress(sockaddr_storage{}, sizeof(sockaddr_in));
  const auto target = receiver->nextInputTarget();
  ASSERT_TRUE(target);
  EXPECT_FALSE(target->encrypted);
}

TEST(StreamReceiverTrustWatch, StopsOnlyTheStreamsTheRevocationConcerns) {
  TlsPeers peers;
  auto pair = connectPair(peers);
  const std::string hostFingerprint = pair.client->peerFingerprint();
  ASSERT_FALSE(hostFingerprint.empty());

  enum class Host { phone, phoneStarting, desktop, localDesktop };
  struct Case {
    const char* name;
    bool explicitPolicy;
    bool sameService;
    Host host;
    // Left empty, the notification carries no fingerprint entry, which stands for a change that
    // may concern any key of the service.
    std::optional<std::string> fingerprint;
    bool stops;
  };
  // The rows differ in service, policy, kind of host and key. A phone host is stopped when the key
  // is absent or its own, but not for another key. One that is still starting has no connection
  // installed whose key could be compared, so even a foreign key of 64 letters stops it.
  const Case cases[] = {
      {"another service", false, false, Host::phone, std::nullopt, false},
      {"explicit policy", true, true, Host::phone, std::nullopt, false},
      {"phone host, any key", false, true, Host::phone, std::nullopt, true},
      {"phone host, its key", false, true, Host::phone, hostFingerprint, true},
      {"phone host, another key", false, true, Host::phone, std::string(64, 'a'), false},
      {"phone host still starting", false, true, Host::phoneStarting, std::string(64, 'a'), true},
      {"desktop host without native profile", false, true, Host::desktop, std::nullopt, false},
      {"local desktop stream", false, true, Host::localDesktop, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto events = std::make_shared<ReceiverEvents>();
    auto receiver = makeReceiver(events, peers.clientStore,
                                 c.explicitPolicy ? std::optional(core::ZYLPeerTrustPolicy::authorized("host"))
                                                  : std::nullopt);
    StreamShape shape = shapeOf(pair.client, core::Bytes(16, 1));
    if (c.host == Host::phone || c.host == Host::phoneStarting) shape.nativeIOS = phoneProfile();
    if (c.host == Host::localDesktop) {
      shape.desktop = core::ZYLLocalDesktopMedia{};
      shape.desktop->permission = std::make_shared<FakeDesktopPermission>();
    }
    std::optional<RunningStream> stream;
    if (c.host == Host::phoneStarting) {
      // Only the start is announced, with token 30 as runStream would do for a phone host, and
      // install is left out.
      receiver->beginStartup(uuid(20), 30, std::nullopt);
    } else {
      stream = runStream(*receiver, uuid(20), 30, shape);
    }

    platform::UserInfo info{{"service", c.sameService ? receiver->trustService() : "other.device-access"}};
    if (c.fingerprint) info.emplace("fingerprint", *c.fingerprint);
    // The checks follow without a wait, so they rely on post() running the receiver's observer
    // before it returns.
    platform::NotificationCenter::defaultCenter().post(std::string(core::ZYLTrustStore::willChange), info);

    if (c.stops) {
      EXPECT_EQ(events->closed(), std::vector<UUID>{uuid(20)});
      ASSERT_EQ(events->reported().size(), 1U);
      EXPECT_EQ(events->reported()[0].first, ZYLReceiverRuntimeState::error);
      EXPECT_EQ(events->reported()[0].second, "Device trust was revoked");
    } else {
      EXPECT_TRUE(events->closed().empty());
      EXPECT_TRUE(events->reported().empty());
      if (stream) {
        EXPECT_TRUE(receiver->isAudioRunning(stream->audio, stream->generation));
      }
    }
  }
}

TEST(StreamReceiverTrustWatch, ARealRevocationStopsAPhoneStream) {
  TlsPeers peers;
  auto pair = connectPair(peers);
  auto events = std::make_shared<ReceiverEvents>();
  auto receiver = makeReceiver(events, peers.clientStore);
  runStream(*receiver, uuid(21), 31, shapeOf(pair.client, core::Bytes(16, 1), phoneProfile()));
  // Gives the store an entry for the host's key, so that the revoke below has something to remove.
  // The notice then comes from the store itself and not from a hand-made post as in the table
  // above.
  trustDevice(*peers.clientStore, pair.client->peerFingerprint(), "host");

  peers.clientStore->revoke(pair.client->peerFingerprint());
  EXPECT_EQ(events->closed(), std::vector<UUID>{uuid(21)});
}

TEST(StreamReceiverTrustWatch, ADroppedReceiverNoLongerObserves) {
  TempKeychain keychain;
  auto store = core::ZYLTrustStore::create("test.receiver");
  auto events = std::make_shared<ReceiverEvents>();
  std::weak_ptr<ZYLStreamReceiver> weak;
  {
    // This is the sole strong reference. That the weak one expires after the block shows that
    // neither the running stream nor the trust observer keeps the receiver alive.
    auto receiver = makeReceiver(events, store);
    runStream(*receiver, uuid(22), 32, shapeOf(nullptr, {}, phoneProfile()));
    weak = receiver;
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(events->closed(), std::vector<UUID>{uuid(22)}) << "destruction stops the stream";
  // The service matches and the stream had a phone profile, so a receiver that still observed
  // would report an error here.
  platform::NotificationCenter::defaultCenter().post(std::string(core::ZYLTrustStore::willChange),
                                                     {{"service", store->service()}});
  EXPECT_TRUE(events->reported().empty());
}

}  // namespace
}  // namespace zyl::test
