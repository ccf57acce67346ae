// The host session's ends: one close that releases everything and tells the
// owner once, the stop request to a real receiver, the trust observer, the
// encoders' hand-over, and the address helpers.
#include <fcntl.h>
#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/global_queue.hpp"
#include "platform/notification_center.hpp"
#include "stream-core/device-host/tests/host_session_fixture.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "tests/support/television_receiver.hpp"

namespace zyl::core::host_session_test {
namespace {

using namespace std::chrono_literals;
using Case = ZYLAppleHostError::Case;

// Termination handlers can run on one of the session's own task threads, so what they report is
// collected under a lock and read back as a copy. The list belongs to the test and not to the
// session: it carries on when a test replaces its session, until the test clears it.
class DeviceHostSession : public HostSessionTest {
 protected:
  // Every termination the handler heard.
  void listen() {
    // The handler belongs to the session it is set on, so a test that creates another session has
    // to call this again.
    session->setTerminationHandler([this](const ZYLAppleHostSession::Termination& result) {
      std::lock_guard guard(heardLock);
      heard.push_back(result);
    });
  }
  std::vector<ZYLAppleHostSession::Termination> terminations() {
    // The copy lets a test index the result while a late handler call may still append.
    std::lock_guard guard(heardLock);
    return heard;
  }

  std::mutex heardLock;
  std::vector<ZYLAppleHostSession::Termination> heard;
};

// F_GETFD fails with -1 on a number that is not open. The kernel hands closed numbers out again,
// so the answer means something only while nothing else in the process has opened a descriptor
// since.
bool isOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

// Gives the session one of each thing it can hold, closes it three times with different results,
// then checks every held thing from its far side.
TEST_F(DeviceHostSession, CloseReleasesEverythingOnceAndTellsTheOwnerOnce) {
  auto pair = test::connectPair(peers);
  auto request = test::connectPair(peers);
  auto startup = std::make_shared<ZYLControlHandOver>();
  std::promise<void> feedbackEnded;
  // The predicate is false for good, so only the stop token can end this wait; the promise is
  // therefore kept only if the close asks the task to stop.
  auto feedback = ZYLHostSessionTask::start([&feedbackEnded](std::stop_token stop) {
    std::mutex idle;
    std::unique_lock guard(idle);
    std::condition_variable_any().wait(guard, stop, [] { return false; });
    feedbackEnded.set_value();
  });
  run(true);
  // The address of the key bytes is taken while the key exists, because after the close the
  // session's own key is empty and could not show whether its bytes were zeroed first.
  const auto [storage, size] = Testing::keyStorage(*session);
  ASSERT_EQ(size, 16u);
  // Read while the listener is up; the last check dials this port after the close.
  const std::uint16_t listenerPort = *pair.listener->port();
  // The session gets the server end of one pair as its control connection and the client end of
  // the other as its request connection. The test keeps the opposite ends and reads from them
  // below.
  Testing::hold(*session, {pair.listener, pair.server, request.client, startup, feedback, nullptr});
  listen();

  // Each close names the attempt it is meant for. With a token one higher than the running one it
  // must change nothing, and the single termination counted below shows that it also told nobody.
  Testing::close(*session, ZYLAppleHostSession::Termination(ZYLAppleHostError::streamStopped()), kToken + 1);
  EXPECT_TRUE(Testing::running(*session)) << "an old attempt closes nothing";

  // The first matching close decides the result. The success and the encoder status that follow
  // find the session already closed and are dropped, so the owner hears streamStopped once.
  Testing::close(*session, ZYLAppleHostSession::Termination(ZYLAppleHostError::streamStopped()), kToken);
  Testing::close(*session, ZYLAppleHostSession::Termination(), kToken);
  session->encoderFailed(-12902);
  ASSERT_EQ(terminations().size(), 1u);
  EXPECT_EQ(terminations()[0], ZYLAppleHostError::streamStopped());
  EXPECT_TRUE(Testing::released(*session));
  EXPECT_EQ(std::vector<std::uint8_t>(storage, storage + 16), std::vector<std::uint8_t>(16, 0))
      << "the key is wiped before it is emptied";
  EXPECT_THROW(startup->take(1s, {}), ZYLAppleHostError) << "the start's wait ends";
  EXPECT_EQ(feedbackEnded.get_future().wait_for(10s), std::future_status::ready) << "the feedback task stops";
  EXPECT_THROW(pair.client->receiveExactly(1, 10s), std::exception) << "the control connection is closed";
  EXPECT_THROW(request.server->receiveExactly(1, 10s), std::exception) << "the request connection is closed";
  EXPECT_THROW(ZYLSecureConnection::connect("127.0.0.1", listenerPort, peers.client, peers.clientStore,
                                            ZYLPeerTrustPolicy::local([](const std::string&) {}), 2s),
               std::exception)
      << "the listener is gone";
}

TEST_F(DeviceHostSession, TheMediaSocketClosesWithItsLastHolderAfterWakingIt) {
  // A second holder of the media socket stands in for a running poll, so the session's close
  // cannot be the last release.
  run(true);
  // What the feedback loop holds while it polls.
  std::shared_ptr<ZYLHostMediaSocket> poller = Testing::mediaSocket(*session);
  ASSERT_TRUE(poller);
  // The number is kept apart from the object, since it is still needed once the object is gone.
  const int descriptor = poller->descriptor();
  session->stopLocal();
  // A zero timeout makes poll report only what is already pending, so the wake must have been
  // written by the time stopLocal returns.
  pollfd woken{poller->wakeDescriptor(), POLLIN, 0};
  EXPECT_EQ(::poll(&woken, 1, 0), 1) << "the close wakes the poller";
  EXPECT_TRUE(isOpen(descriptor)) << "never closed under a poller";
  poller.reset();
  EXPECT_FALSE(isOpen(descriptor)) << "closed with its last holder";
}

// The handler calls back into the session that is calling it. A close that held its lock across
// the handler would hang here, and one that marked itself closed only afterwards would call the
// handler again.
TEST_F(DeviceHostSession, StopAndCloseFromTheHandlerAndFromATaskReturn) {
  run(true);
  std::atomic<int> calls = 0;
  session->setTerminationHandler([this, &calls](const ZYLAppleHostSession::Termination&) {
    ++calls;
    session->stop();
    session->encoderFailed(-1);
  });
  // An encoder's failure on a task of the session's own: the close runs on
  // that task's thread, which it cancels without joining.
  std::promise<void> held;
  std::promise<void> returned;
  // The task waits for the promise so that its failure cannot come before the session holds the
  // task; otherwise the close would have no task to cancel.
  auto task = ZYLHostSessionTask::start([this, &returned, heldFuture = held.get_future().share()](std::stop_token) {
    heldFuture.wait();
    session->encoderFailed(-12903);
    returned.set_value();
  });
  Testing::hold(*session, {nullptr, nullptr, nullptr, nullptr, nullptr, task});
  // With the test's reference gone, the close may drop the last handle to the task from the task's
  // own thread, where a join would never return.
  task.reset();
  held.set_value();
  ASSERT_EQ(returned.get_future().wait_for(10s), std::future_status::ready) << "the close on the task's thread hung";
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(Testing::released(*session));
}

// Two failures in a row keep the first status: -12902 is reported and -12903 is lost.
TEST_F(DeviceHostSession, AnEncoderFailureReachesTheOwnerWithItsStatus) {
  run(true);
  listen();
  session->encoderFailed(-12902);
  session->encoderFailed(-12903);
  ASSERT_EQ(terminations().size(), 1u);
  EXPECT_EQ(terminations()[0], ZYLAppleHostError::encoderUnavailable(-12902));
  // Silent ends tell nobody.
  session = ZYLAppleHostSession::create(identity, peers.clientStore);
  // The list is not cleared for this second session, so a count that stays at one proves that
  // neither the local stop nor the destruction reported anything.
  run(true);
  listen();
  session->stopLocal();
  session.reset();
  EXPECT_EQ(terminations().size(), 1u);
}

// A change ends a session when it has started, the service is its store's, and the fingerprint is
// absent, equals the peer's key, or cannot be compared because no local peer is known yet. So key
// b against a peer with key a leaves the session running, while key a against an unknown peer ends
// it.
TEST_F(DeviceHostSession, TrustChangesEndOnlyTheSessionsTheyConcern) {
  const std::string service = peers.clientStore->service();
  const std::string receiverKey(64, 'a');
  struct Row {
    const char* name;
    bool localPeer;  // the peer's key known from a local trust record
    bool started;
    platform::UserInfo info;
    bool ends;
  };
  const Row rows[] = {
      {"another store", true, true, {{"service", "other.service"}, {"fingerprint", receiverKey}}, false},
      {"no service", true, true, {{"fingerprint", receiverKey}}, false},
      {"this peer", true, true, {{"service", service}, {"fingerprint", receiverKey}}, true},
      {"another peer", true, true, {{"service", service}, {"fingerprint", std::string(64, 'b')}}, false},
      {"the whole store", true, true, {{"service", service}}, true},
      {"a peer unknown (no control yet)", false, true, {{"service", service}, {"fingerprint", receiverKey}}, true},
      {"not started", true, false, {{"service", service}}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    session = ZYLAppleHostSession::create(identity, peers.clientStore);
    // Cleared after the old session is replaced, so anything its destruction might report is not
    // counted for this row.
    heard.clear();
    listen();
    if (row.started) {
      Testing::Start start;
      start.token = kToken;
      if (row.localPeer) {
        start.localPeer = ZYLLocalTrustRecord{};
        start.localPeer->key = receiverKey;
      }
      Testing::start(*session, std::move(start));
    }
    // The count is read straight after the post with no wait, so the session has to close within
    // the post itself.
    platform::NotificationCenter::defaultCenter().post(std::string(ZYLTrustStore::willChange), row.info);
    EXPECT_EQ(terminations().size(), row.ends ? 1u : 0u);
    if (row.ends) {
      EXPECT_EQ(terminations()[0], ZYLAppleHostError::streamStopped());
    }
  }
}

TEST_F(DeviceHostSession, StopTellsAReceiverOnlyWhenAStartReachedIt) {
  std::vector<std::optional<std::uint64_t>> stops;
  std::mutex stopsLock;
  test::TelevisionReceiver::Settings settings;
  // The receiver may call this on a thread of its own, hence the lock. The token is optional so
  // that a stop without one would be recorded as such.
  settings.stop = [&](std::optional<std::uint64_t> token) {
    std::lock_guard guard(stopsLock);
    stops.push_back(token);
    return true;
  };
  test::TelevisionReceiver tv(settings);
  // Paired both ways: each side pins the other.
  test::trustDevice(*peers.clientStore, tv.fingerprint(), tv.deviceID());
  test::trustDevice(tv.trust(), identity->fingerprint(), "phone-1");
  ZYLDiscoveredReceiver receiver;
  receiver.id = tv.deviceID();
  receiver.address = "127.0.0.1";
  // The session is given the control port and reaches the API one port above it: an API port of
  // 5001 means a control port of 5000.
  receiver.controlPort = static_cast<std::uint16_t>(tv.apiPort() - 1);

  session->stop();  // never started
  EXPECT_EQ(tv.count("stop"), 0u);

  session = ZYLAppleHostSession::create(identity, peers.clientStore);
  // Puts the session in the state of an attempt that has reached the receiver, without a
  // handshake. The token is 2^62 + 1; doubles are 1024 apart at that size, so a trip through one
  // would give a number ending in 904 instead of 905.
  Testing::start(*session, {receiver, std::nullopt, "K7Q2", "phone-1", "Telepon", 4'611'686'018'427'387'905});
  session->stop();
  EXPECT_EQ(tv.count("stop"), 1u);
  std::lock_guard guard(stopsLock);
  EXPECT_EQ(stops, (std::vector<std::optional<std::uint64_t>>{4'611'686'018'427'387'905}))
      << "the token in decimal, beyond a double's precision";
}

// The three refusals share one error case, so each step changes a single condition from a setup
// that otherwise works.
TEST_F(DeviceHostSession, EncodersComeOnlyForARunningSessionAndTheProfilesInventory) {
  ZYLIOSNativeProfile profile;
  profile.codec = ZYLVideoEncoderCodec::h264;
  profile.profile = ZYLDeviceCodecProfile::standard();
  profile.profile.width = 640;
  profile.profile.height = 360;
  profile.profile.fps = 30;
  profile.profile.bitrate = 3'000'000;
  profile.decoderProfile = profile.profile.decoderProfile();
  profile.encoderGeneration = "inventory|7";
  profile.decoderGeneration = "receiver|2";
  ASSERT_TRUE(profile.valid());
  // The inventory lists no codecs; a generation equal to the profile's is enough for makeEncoders
  // here.
  ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{"inventory|7", {}});

  EXPECT_EQ(hostError([&] { session->makeEncoders(profile, true); }), Case::mediaUnavailable) << "not running";
  run(true);
  auto stale = profile;
  stale.encoderGeneration = "inventory|6";
  EXPECT_EQ(hostError([&] { session->makeEncoders(stale, true); }), Case::mediaUnavailable) << "re-probed";
  auto invalid = profile;
  invalid.encoderGeneration.clear();
  EXPECT_EQ(hostError([&] { session->makeEncoders(invalid, true); }), Case::mediaUnavailable) << "invalid";

  auto silent = session->makeEncoders(profile, false);
  EXPECT_FALSE(silent.audio);
  silent.video.reset();
  auto encoders = session->makeEncoders(profile, true);
  ASSERT_TRUE(encoders.video && encoders.audio);
  // A captured frame reaches the receiver as a key frame: the encoder's
  // output is the session's video.
  const ZYLVideoSample sample{platform::PixelBuffer::create(platform::kPixelFormatBGRA, 320, 180),
                              platform::MediaTime::microseconds(0), platform::MediaTime{1, 30}};
  // The picture is 320 × 180 and the profile 640 × 360, so the encoder has to take a source of
  // another size than its output.
  ASSERT_EQ(encoders.video->encode(sample, kImageOrientationUp, std::nullopt, false), 0);
  const auto first = receive(video, 30s);
  ASSERT_TRUE(first) << "no datagram from the encoder";
  EXPECT_TRUE(media(*first, 1, true).isKeyFrame());
  encoders.video->invalidate();
  // The inventory is shared by the whole process, so it is withdrawn for the tests that follow.
  ZYLDeviceCodecCapabilities::publish(std::nullopt);
}

TEST(DeviceHostAddresses, OnlyDottedIPv4IsADestination) {
  const sockaddr_in address = ZYLAppleHostSession::destination("192.168.1.20", 47990);
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(address.sin_port, htons(47990));
  // In host order the four parts are the four bytes: 192 is C0, 168 is A8, 1 is 01 and 20 is 14.
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0xC0A80114u);
  // A name, an IPv6 address, three parts (which older parsers accept as a short form), a part
  // above 255, and nothing at all.
  for (const char* text : {"localhost", "::1", "1.2.3", "192.168.1.256", ""}) {
    EXPECT_THROW(ZYLAppleHostSession::destination(text, 1), ZYLAppleHostError) << text;
  }
  // The result is this machine's own address towards the given destination, and towards loopback
  // that is loopback itself.
  EXPECT_EQ(ZYLAppleHostSession::localAddress("127.0.0.1"), "127.0.0.1");
  EXPECT_THROW(ZYLAppleHostSession::localAddress("not-an-address"), ZYLAppleHostError);
}

}  // namespace
}  // namespace zyl::core::host_session_test
