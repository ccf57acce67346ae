// The opening of native sessions and the control bytes a receiver writes
// after its capability, against a real engine server on loopback.
#include <gtest/gtest.h>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/engine/tests/helpers/desktop_lease.hpp"
#include "stream-host/engine/tests/helpers/loopback_player.hpp"
#include "stream-host/engine/tests/helpers/native_session_fixture.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using session_test::kSessionToken;
using session_test::LoopbackPlayer;

constexpr std::uint16_t kHEVC = 0x0008;
constexpr std::uint16_t kAudio51 = 0x0020;
constexpr std::uint16_t kNoAVC = 0x0080;

core::Bytes stopRecord(std::uint64_t token) {
  core::Bytes record{'Z', 'C', 'T', 'L', 2, 1, 1, 0};
  for (int shift = 56; shift >= 0; shift -= 8) record.push_back(static_cast<std::uint8_t>(token >> shift));
  return record;
}

class NativeSessionTest : public session_test::NativeSessionFixture {
 protected:
  NativeSessionTest() { startServer(player_.fingerprint()); }

  std::unique_ptr<LoopbackPlayer> dial() {
    return std::make_unique<LoopbackPlayer>(player_.parameters(host_.fingerprint()), port());
  }
  // Through the key and the capability; the hello.
  core::Bytes open(LoopbackPlayer& player, std::uint16_t flags = LoopbackPlayer::kFlags) {
    player.readAnnouncement();
    player.send(player.capability(kSessionToken, flags));
    return player.read(12);
  }

  // The statuses after the opening one, once `last` is among them.
  bool endsWith(const std::vector<std::string>& expected) {
    return session_test::eventually(mainQueue_, [&] {
      const auto seen = statuses_;
      return seen.size() >= expected.size() &&
             std::equal(expected.begin(), expected.end(), seen.end() - static_cast<std::ptrdiff_t>(expected.size()));
    });
  }

  zyl::test::HostIdentity player_;
};

TEST_F(NativeSessionTest, NothingArmedIsRefusedAndEndsAsNothingConfigured) {
  const auto player = dial();
  const auto refusal = player->read(12);
  EXPECT_EQ(refusal, (core::Bytes{'Z', 'E', 'R', 'R', 2, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(endsWith({"Kode TV tidak cocok"}));
  EXPECT_TRUE(sawEvent("ended"));
  EXPECT_TRUE(session_test::eventually(mainQueue_, [&] { return telemetryState() == "ready"; }));
  EXPECT_TRUE(player->closedByHost());
}

TEST_F(NativeSessionTest, RefusesAnotherTokenWithTheRefusalRecordAndKeepsTheArming) {
  server_->configure(kSessionToken, session_test::smallProfile());
  const auto player = dial();
  player->readAnnouncement();
  player->send(player->capability(kSessionToken + 1));
  const auto refusal = player->read(12);
  EXPECT_EQ(core::Bytes(refusal.begin(), refusal.begin() + 4), (core::Bytes{'Z', 'E', 'R', 'R'}));
  EXPECT_TRUE(endsWith({"Kode TV tidak cocok", "Koneksi TV terputus; menunggu sambungan ulang\u2026"}));
  EXPECT_TRUE(server_->hasArmedReceiver());
}

TEST_F(NativeSessionTest, AReceiverMustSendAKnownCapabilityVersion) {
  server_->configure(kSessionToken, session_test::smallProfile());
  const auto player = dial();
  player->readAnnouncement();
  player->send(player->capability(kSessionToken, LoopbackPlayer::kFlags, 4));
  EXPECT_TRUE(endsWith({"Capability ZYL Protocol v2 tidak valid", "Koneksi TV terputus; menunggu sambungan ulang\u2026"}));
  EXPECT_TRUE(player->closedByHost());
}

TEST_F(NativeSessionTest, TheHelloCarriesTheChosenCodecAndTheChannelsSent) {
  struct Case {
    const char* name;
    StreamVideoCodec codec;
    StreamAudioLayout layout;
    std::uint16_t flags;
    std::uint8_t codecByte;
    int channels;
  };
  const Case cases[] = {
      {"automatic with an HEVC player", StreamVideoCodec::automatic, StreamAudioLayout::stereo,
       LoopbackPlayer::kFlags | kHEVC, 3, 2},
      {"automatic without HEVC", StreamVideoCodec::automatic, StreamAudioLayout::stereo, LoopbackPlayer::kFlags, 2, 2},
      {"surround asked of a stereo player", StreamVideoCodec::h264, StreamAudioLayout::automatic,
       LoopbackPlayer::kFlags, 2, 2},
      {"a 5.1 player", StreamVideoCodec::h264, StreamAudioLayout::automatic, LoopbackPlayer::kFlags | kAudio51, 2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto profile = session_test::smallProfile();
    profile.videoCodec = c.codec;
    profile.audioLayout = c.layout;
    server_->configure(kSessionToken, profile);
    // Only the hello matters here: the capture stops at its source, before
    // any encoder is made.
    screen_->failContent({"ZYLScreenCapture", 1, "no content"});
    auto player = dial();
    const auto hello = open(*player, c.flags);
    EXPECT_EQ(hello[11], c.codecByte);
    EXPECT_EQ(hello[10] & 0x3F, c.channels);
    player.reset();
    EXPECT_TRUE(session_test::eventually(mainQueue_, [&] { return !server_->hasActiveClient(); }));
  }
}

TEST_F(NativeSessionTest, AnHDRHelloIsFollowedByItsMetadataBlock) {
  auto profile = session_test::smallProfile();
  profile.videoCodec = StreamVideoCodec::hevc;
  profile.dynamicRange = StreamDynamicRange::hdr;
  server_->configure(kSessionToken, profile);
  const auto player = dial();
  const auto hello = open(*player, LoopbackPlayer::kFlags | kHEVC);
  EXPECT_EQ(hello[11], 0x80 | 3);
  const auto block = player->read(25);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(core::u16(block, 1), 35400) << "BT.2020 red x";
  EXPECT_EQ(core::u16(block, 17), 1000) << "mastering maximum, cd/m²";
}

TEST_F(NativeSessionTest, FailsWhenNoCodecServesTheProfileAndPlayer) {
  const struct {
    const char* name;
    StreamVideoCodec codec;
    std::uint16_t flags;
    std::string status;
  } cases[] = {
      {"noAVC without HEVC", StreamVideoCodec::automatic, LoopbackPlayer::kFlags | kNoAVC, Tr("pc_media_no_profile")},
      {"an HEVC profile without HEVC", StreamVideoCodec::hevc, LoopbackPlayer::kFlags,
       "TV tidak menyediakan decoder HEVC yang diperlukan profil ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    statuses_.clear();
    auto profile = session_test::smallProfile();
    profile.videoCodec = c.codec;
    server_->configure(kSessionToken, profile);
    const auto player = dial();
    player->readAnnouncement();
    player->send(player->capability(kSessionToken, c.flags));
    EXPECT_TRUE(endsWith({c.status, "Koneksi TV terputus; menunggu sambungan ulang\u2026"}));
    EXPECT_TRUE(player->closedByHost());
  }
}

TEST_F(NativeSessionTest, ReadsTheReadyMarkerAndTheStopHoweverTheyArrive) {
  const std::vector<std::vector<core::Bytes>> writes = {
      {{'Z', 'R'}, {'D', 'Y'}, stopRecord(kSessionToken)},
      {[] {
        core::Bytes both{'Z', 'R', 'D', 'Y'};
        const auto stop = stopRecord(kSessionToken);
        both.insert(both.end(), stop.begin(), stop.end());
        return both;
      }()},
  };
  for (const auto& pieces : writes) {
    statuses_.clear();
    server_->configure(kSessionToken, session_test::smallProfile());
    const auto player = dial();
    open(*player);
    for (const auto& piece : pieces) {
      player->send(piece);
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(sawStatus("Streaming dihentikan dari TV"));
    EXPECT_TRUE(player->closedByHost());
    EXPECT_FALSE(server_->hasArmedReceiver());
  }
}

TEST_F(NativeSessionTest, ForeignControlBytesEndTheSessionAndKeepTheArming) {
  const std::vector<core::Bytes> records = {core::Bytes(16, 0x42), stopRecord(kSessionToken + 1)};
  for (const auto& record : records) {
    statuses_.clear();
    server_->configure(kSessionToken, session_test::smallProfile());
    const auto player = dial();
    open(*player);
    player->send(record);
    EXPECT_TRUE(endsWith({"Kode TV tidak cocok", "Koneksi TV terputus; menunggu sambungan ulang\u2026"}));
    EXPECT_TRUE(server_->hasArmedReceiver());
    EXPECT_TRUE(session_test::eventually(mainQueue_, [&] { return telemetryState() == "reconnecting"; }));
  }
}

TEST_F(NativeSessionTest, ACaptureThatCannotStartClearsTheArming) {
  server_->configure(kSessionToken, session_test::smallProfile());
  screen_->failStart({"ZYLScreenCapture", 1, "Layar tidak dapat direkam"});
  const auto player = dial();
  open(*player);
  EXPECT_TRUE(endsWith({"Layar tidak dapat direkam"}));
  EXPECT_TRUE(sawEvent("ended"));
  EXPECT_FALSE(server_->hasArmedReceiver());
  EXPECT_TRUE(player->closedByHost());
}

TEST_F(NativeSessionTest, ACaptureThatStopsEndsTheSessionAndClearsTheArming) {
  server_->configure(kSessionToken, session_test::smallProfile());
  const auto player = dial();
  open(*player);
  ASSERT_TRUE(sawEvent("started"));
  screen_->failStreams({"ZYLScreenCapture", 1, "Display terputus"});
  EXPECT_TRUE(sawStatus("Capture berhenti: Display terputus"));
  EXPECT_TRUE(sawEvent("ended"));
  EXPECT_FALSE(server_->hasArmedReceiver());
  EXPECT_TRUE(player->closedByHost());
}

TEST_F(NativeSessionTest, ForwardsGameControllerOutputOnTheControlConnection) {
  server_->configure(kSessionToken, session_test::smallProfile());
  const auto player = dial();
  const auto hello = open(*player);
  ASSERT_TRUE(hello[10] & 0x40) << "the controller backend is ready";
  MacGamepadOutput rumble;
  rumble.playerID = 2;
  rumble.first = 0x1234;
  rumble.second = 0x5678;
  const MacGamepadOutput items[] = {rumble};
  server_->gamepads().outputs().enqueue(items);
  const auto record = player->read(32);
  const auto expected = rumble.packet();
  EXPECT_EQ(record, core::Bytes(expected.begin(), expected.end()));
}

TEST_F(NativeSessionTest, AStoppedServerEndsTheSession) {
  server_->configure(kSessionToken, session_test::smallProfile());
  const auto player = dial();
  open(*player);
  ASSERT_TRUE(session_test::eventually(mainQueue_, [&] { return telemetryState() == "streaming"; }));
  server_->stop();
  EXPECT_TRUE(player->closedByHost());
  EXPECT_TRUE(sawEvent("ended"));
}

// The fixed profile of a desktop session without granted media.
StreamProfile desktopProfile() {
  auto profile = session_test::smallProfile();
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = 60;
  profile.bitrateMbps = 20;
  return profile;
}

TEST_F(NativeSessionTest, ADesktopPlayerMustSendTheTwentyFourByteCapability) {
  const auto lease = lease_test::publishedLease(folder_, leases(), kHostKey, player_.fingerprint());
  ASSERT_TRUE(server_->configureDesktop(lease, desktopProfile()));
  const auto player = dial();
  player->readAnnouncement();
  player->send(player->capability(lease.token, LoopbackPlayer::kFlags, 2));
  EXPECT_TRUE(endsWith({"Capability ZYL Protocol v2 tidak valid"}));
  EXPECT_TRUE(sawEvent("desktop " + lease.generation + " ended"));
  EXPECT_TRUE(session_test::eventually(mainQueue_, [&] { return telemetryState() == "ready"; }));
  EXPECT_TRUE(server_->desktopOwnership()) << "the authorization stays until the worker ends it";
}

TEST_F(NativeSessionTest, ADesktopSessionStreamsUntilItsLeaseIsStopped) {
  const auto lease = lease_test::publishedLease(folder_, leases(), kHostKey, player_.fingerprint());
  ASSERT_TRUE(server_->configureDesktop(lease, desktopProfile()));
  const auto player = dial();
  player->readAnnouncement();
  player->send(player->capability(lease.token, LoopbackPlayer::kFlags, 3));
  const auto hello = player->read(12);
  EXPECT_EQ(core::u16(hello, 4), 1920);
  EXPECT_EQ(hello[10] & 0x3F, 2);
  player->receiveMedia(lease.token, 2, 1920, 1080);
  EXPECT_TRUE(sawEvent("desktop " + lease.generation + " started"));
  EXPECT_TRUE(session_test::eventually(mainQueue_, [&] { return player->counts().framesDecoded >= 3; }));

  ASSERT_TRUE(server_->stopDesktop(lease.session, lease.generation));
  EXPECT_TRUE(sawEvent("desktop " + lease.generation + " ended"));
  EXPECT_TRUE(player->closedByHost());
  EXPECT_TRUE(session_test::eventually(mainQueue_, [&] { return telemetryState() == "ready"; }));
}

TEST_F(NativeSessionTest, ADesktopSessionEndsWhenItsLeaseFileGoes) {
  const auto lease = lease_test::publishedLease(folder_, leases(), kHostKey, player_.fingerprint());
  ASSERT_TRUE(server_->configureDesktop(lease, desktopProfile()));
  const auto player = dial();
  player->readAnnouncement();
  player->send(player->capability(lease.token, LoopbackPlayer::kFlags, 3));
  player->read(12);
  ASSERT_TRUE(sawEvent("desktop " + lease.generation + " started"));

  lease.fence(leases());
  EXPECT_TRUE(sawStatus(ZYLSecureControlError::accessRevoked().description()));
  EXPECT_TRUE(sawEvent("desktop " + lease.generation + " ended"));
  EXPECT_TRUE(player->closedByHost());
}

}  // namespace
}  // namespace zyl::host
