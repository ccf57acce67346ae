// A desktop native session received by the player's own stream receiver:
// the engine server with the synthetic sources on one end, the player's
// receiver (mutual TLS, capability, hello, parity, decoding, playback) on
// the other.
#include <atomic>

#include <gtest/gtest.h>

#include "platform/keychain.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-host/engine/tests/helpers/desktop_lease.hpp"
#include "stream-host/engine/tests/helpers/native_session_fixture.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using session_test::eventually;

// The local pairing's standing permission, as the player's desktop session
// holds it: always granted, for the host's key.
class StandingPermission final : public core::ZYLLocalDesktopPermission {
 public:
  // The key is stored once, and peer() hands out a reference to this record, so the reference is
  // good for as long as the permission lives.
  explicit StandingPermission(std::string hostKey) { record_.key = std::move(hostKey); }
  bool permits() override { return true; }
  bool permitsCached() override { return true; }
  void close() override {}
  const core::ZYLLocalTrustRecord& peer() const override { return record_; }

 private:
  core::ZYLLocalTrustRecord record_;
};

class NativeSessionPlayer : public session_test::NativeSessionFixture {
 protected:
  // The server is told which player to expect by its fingerprint. The identity is a member with
  // its own initializer, so it exists before this body runs.
  NativeSessionPlayer() { startServer(player_->fingerprint()); }
  // Runs before the members and the base fixture are destroyed, so the receiver is stopped while
  // the server still exists, also when a failed assertion leaves the test early.
  ~NativeSessionPlayer() override { receiver_->stop(); }

  // Called from the initializer of receiver_, so it may use just the members declared above that
  // one: player_ and frames_. The limits of 1920, 1080 and 60 match the stream the test asks for.
  std::shared_ptr<core::ZYLStreamReceiver> makeReceiver() {
    core::ZYLStreamReceiver::Configuration configuration;
    configuration.identity = player_;
    configuration.trustStore = core::ZYLTrustStore::create("test.native-session");
    configuration.mediaCapabilities = {true, false, false, false, false, 1920, 1080, 60, 2, false, false};
    configuration.permission = [] { return true; };
    // The handler holds the counter itself and not the fixture, so a late picture still has
    // something to count in. The counter is atomic because the test polls it while pictures
    // arrive.
    configuration.frameHandler = [frames = frames_](const core::ZYLVideoFrame::Ptr&) { ++*frames; };
    return core::ZYLStreamReceiver::create(std::move(configuration));
  }

  // The order of these members matters: the temporary keychain comes first and goes last, the
  // folder exists before the identity kept in it, and the receiver is made from what stands above
  // it.
  zyl::test::TempKeychain keychain_;
  zyl::test::TempFolder identities_;
  std::shared_ptr<const core::ZYLDeviceIdentity> player_ = std::make_shared<const core::ZYLDeviceIdentity>(
      "test.player", platform::Keychain(identities_.path() / "player"));
  std::shared_ptr<std::atomic<int>> frames_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<core::ZYLStreamReceiver> receiver_ = makeReceiver();
};

TEST_F(NativeSessionPlayer, ThePlayersReceiverDecodesADesktopSessionUntilItsUserStops) {
  // The lease names the same player fingerprint the server was started with, and its token later
  // opens the stream.
  const auto lease = lease_test::publishedLease(folder_, leases(), kHostKey, player_->fingerprint());
  // The small profile is raised to the size and rate that the request below repeats.
  auto profile = session_test::smallProfile();
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = 60;
  profile.bitrateMbps = 20;
  ASSERT_TRUE(server_->configureDesktop(lease, profile));

  // The request carries the lease's token in place of a token configured by hand, which ties the
  // connection to the desktop session.
  core::ZYLIncomingStreamRequest request;
  request.hostAddress = "127.0.0.1";
  request.enginePort = port();
  request.clientID = "host-1";
  request.width = 1920;
  request.height = 1080;
  request.framesPerSecond = 60;
  request.hostPlatform = "linux";
  request.transportToken = lease.token;
  core::ZYLLocalDesktopMedia media;
  media.request = request;
  media.permission = std::make_shared<StandingPermission>(host_.fingerprint());
  // Without a sound server the player plays into the null device.
  receiver_->start(request, {false, core::ZYLStreamPlaybackOptions::FramePacing::lowestLatency, 60, false, false},
                   core::UUID{{7}}, std::nullopt, true, media);

  EXPECT_TRUE(eventually(mainQueue_, [&] { return frames_->load() >= 10; })) << "decoded pictures";
  EXPECT_TRUE(eventually(mainQueue_, [&] { return receiver_->currentAudioSnapshot().framesWritten > 0; }))
      << "played audio";
  EXPECT_TRUE(sawEvent("desktop " + lease.generation + " started"));
  EXPECT_EQ(telemetryState(), "streaming");

  // A stop by the user ends the desktop session for good, with a status saying that streaming was
  // stopped from the TV. The destructor calls stop() once more afterwards.
  receiver_->stopByUser();
  EXPECT_TRUE(sawStatus("Streaming dihentikan dari TV"));
  EXPECT_TRUE(sawEvent("desktop " + lease.generation + " ended"));
}

}  // namespace
}  // namespace zyl::host
