// Native sessions streaming between two real endpoints on loopback: the
// engine server with the synthetic sources and the libav encoders, and a
// receiver that decodes the video with the player's decoder and the Opus
// audio, and asks for a key frame when a frame is lost.
#include <gtest/gtest.h>

#include "stream-core/protocol/feedback.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/engine/native_session.hpp"
#include "stream-host/engine/tests/helpers/loopback_player.hpp"
#include "stream-host/engine/tests/helpers/native_session_fixture.hpp"
#include "tests/support/udp_impairment_proxy.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using session_test::eventually;
using session_test::kSessionToken;
using session_test::LoopbackPlayer;

// A ready-made control message; the host answers it by ending the session as a stop made at the
// player.
constexpr std::uint8_t kStop[] = {'Z', 'C', 'T', 'L', 2, 1, 1, 0, 0x5A, 0x59, 0x4C, 0x00, 0x00, 0xC0, 0xFF, 0xEE};

// Tests that must set something up before media flows, or that use another size, repeat the
// opening steps by hand instead of calling connect().
class NativeSessionStream : public session_test::NativeSessionFixture {
 protected:
  NativeSessionStream() { startServer(player_.fingerprint()); }

  // A receiver through the opening: key, capability, hello; media flowing.
  std::unique_ptr<LoopbackPlayer> connect() {
    // The order is fixed by the exchange: the announcement has to be read off first, or read(12)
    // would take its bytes for the hello, and the hello follows the capability. The port is asked
    // for on each call, so a restarted server is found too.
    auto player = std::make_unique<LoopbackPlayer>(player_.parameters(host_.fingerprint()), port());
    try {
      player->readAnnouncement();
      player->send(player->capability(kSessionToken));
      hello_ = player->read(12);
    } catch (...) {
      // A failed opening says little by itself, so the host gets a moment to post its statuses,
      // which are added to the test's failures before the exception goes on.
      std::this_thread::sleep_for(300ms);
      for (const auto& status : statuses()) ADD_FAILURE() << "host: " << status;
      throw;
    }
    player->receiveMedia(kSessionToken, 2, 320, 180);
    return player;
  }

  // Counts from the present total, so a later call proves that new pictures came: with 10 decoded
  // already, asking for 5 waits for 15.
  bool decodes(LoopbackPlayer& player, std::uint64_t frames) {
    const auto from = player.counts().framesDecoded;
    return eventually(mainQueue_, [&] { return player.counts().framesDecoded >= from + frames; });
  }

  // Turns the asynchronous probe into a plain call. The report may be written on another thread,
  // hence the mutex; an empty result means that no report came in time, which callers assert on.
  std::optional<RecoveryProbeReport> probe(std::uint32_t dropEvery, double delay, double duration) {
    std::mutex lock;
    std::optional<RecoveryProbeReport> report;
    server_->runRecoveryProbe(dropEvery, delay, duration, [&](RecoveryProbeReport made) {
      std::lock_guard guard(lock);
      report = made;
    });
    // The host itself waits up to 8 s for a receiver that does not ask for recovery, so this wait
    // has to be well longer than that.
    eventually(mainQueue_, [&] {
      std::lock_guard guard(lock);
      return report.has_value();
    }, 30s);
    std::lock_guard guard(lock);
    return report;
  }

  zyl::test::HostIdentity player_;
  core::Bytes hello_;
};

// Follows one session from hello to stop. Width, height and rate stand in the hello at offsets 4,
// 6 and 8, audio at 10 and the codec at 11.
TEST_F(NativeSessionStream, StreamsDecodableVideoAndAudioUntilThePlayerStops) {
  server_->configure(kSessionToken, session_test::smallProfile());
  const auto player = connect();
  ASSERT_EQ(hello_.size(), 12u);
  EXPECT_EQ(hello_[0], 'Z');
  EXPECT_EQ(hello_[3], '2');
  EXPECT_EQ(core::u16(hello_, 4), 320);
  EXPECT_EQ(core::u16(hello_, 6), 180);
  EXPECT_EQ(core::u16(hello_, 8), 30);
  // The mask keeps the low six bits, which hold the channel count; the upper two are not checked
  // here.
  EXPECT_EQ(hello_[10] & 0x3F, 2) << "the stereo audio the host sends";
  EXPECT_EQ(hello_[11], 2) << "H.264";

  ASSERT_TRUE(decodes(*player, 20));
  EXPECT_TRUE(eventually(mainQueue_, [&] { return player->counts().audioPackets >= 10; }));
  EXPECT_EQ(player->counts().framesCorrupt, 0u);
  EXPECT_GE(player->counts().keyFrames, 1u);
  EXPECT_TRUE(sawEvent("started"));
  EXPECT_TRUE(sawStatus(NativeSession::streamingStatus(session_test::smallProfile())));
  EXPECT_TRUE(statuses().back().ends_with(" · 320×180 @ 30 FPS")) << statuses().back();
  const auto telemetry = server_->telemetry().snapshot();
  EXPECT_EQ(telemetry.state, "streaming");
  EXPECT_EQ(telemetry.display, "Display 1");
  EXPECT_EQ(telemetry.audioChannels, 2);
  // Either counter above zero is proof of sending, so their sum is tested.
  EXPECT_GT(telemetry.videoFramesSent + telemetry.videoPacketsSent, 0u);
  EXPECT_EQ(server_->discoveryState(), "streaming");

  player->send(core::Bytes{'Z', 'R', 'D', 'Y'});
  player->send(kStop);
  // A deliberate stop clears both the arming and the configured session, unlike the dropped
  // connection in the next test, which keeps them for a reconnect.
  EXPECT_TRUE(sawStatus("Streaming dihentikan dari TV"));
  EXPECT_TRUE(sawEvent("ended"));
  EXPECT_FALSE(server_->hasArmedReceiver()) << "the player's stop consumes the arming";
  EXPECT_FALSE(server_->hasConfiguredSession());
  EXPECT_TRUE(eventually(mainQueue_, [&] { return telemetryState() == "ready"; }));
  EXPECT_TRUE(player->closedByHost());
}

// The receiver hangs up without a stop message. The host then reports that the TV connection was
// lost and waits, still armed, so the second opening succeeds without another configure.
TEST_F(NativeSessionStream, ADroppedConnectionKeepsTheTokenAndTheSameReceiverStreamsAgain) {
  server_->configure(kSessionToken, session_test::smallProfile());
  auto first = connect();
  ASSERT_TRUE(decodes(*first, 5));

  first->hangUp();
  EXPECT_TRUE(sawStatus("Koneksi TV terputus; menunggu sambungan ulang\u2026"));
  EXPECT_TRUE(eventually(mainQueue_, [&] { return telemetryState() == "reconnecting"; }));
  EXPECT_TRUE(server_->hasArmedReceiver());
  EXPECT_TRUE(server_->hasConfiguredSession());
  first.reset();

  // A new receiver starts with its own counters, so the check for corrupt frames covers just the
  // second connection.
  const auto second = connect();
  EXPECT_TRUE(decodes(*second, 5)) << "the same token streams again";
  EXPECT_EQ(second->counts().framesCorrupt, 0u);
}

// Without parity a dropped datagram is a lost frame.
StreamProfile withoutParity() {
  auto profile = session_test::smallProfile();
  profile.videoFECPercentage = 0;
  return profile;
}

// Pictures must flow before the probe, so that there is something to recover. Dropping every
// second packet for one second, with no parity to mend it, forces the receiver to ask for help.
TEST_F(NativeSessionStream, TheRecoveryProbeSeesTheReceiverRecover) {
  server_->configure(kSessionToken, withoutParity());
  const auto player = connect();
  ASSERT_TRUE(decodes(*player, 10));

  const auto report = probe(2, 0, 1.0);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->recoveryRequested);
  EXPECT_TRUE(report->recovered) << report->message;
  EXPECT_EQ(report->message, "Receiver pulih setelah packet loss terkontrol");
  EXPECT_GT(report->recoveryMilliseconds, 0);
  // Shows that packets really were dropped, so the recovery above was not reported over an
  // undisturbed stream.
  EXPECT_GT(server_->telemetry().snapshot().injectedVideoPacketsDropped, 0u);
  EXPECT_TRUE(decodes(*player, 5)) << "pictures flow again after the probe";
  EXPECT_EQ(player->counts().framesCorrupt, 0u);
}

// Opened by hand because ignoreLoss() has to be set before the media is received. The expected
// message says that the receiver did not ask for recovery within 8 seconds, and the recovery time
// stays 0.
TEST_F(NativeSessionStream, TheRecoveryProbeReportsAReceiverThatNeverAsks) {
  server_->configure(kSessionToken, withoutParity());
  auto player = std::make_unique<LoopbackPlayer>(player_.parameters(host_.fingerprint()), port());
  player->readAnnouncement();
  player->send(player->capability(kSessionToken));
  player->read(12);
  player->ignoreLoss();
  player->receiveMedia(kSessionToken, 2, 320, 180);
  ASSERT_TRUE(eventually(mainQueue_, [&] { return player->counts().framesComplete >= 5; }));

  const auto report = probe(2, 0, 1.0);
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->recoveryRequested);
  EXPECT_FALSE(report->recovered);
  EXPECT_EQ(report->recoveryMilliseconds, 0);
  EXPECT_EQ(report->message, "Receiver tidak meminta recovery dalam 8 detik");
}

// Nothing is configured or connected, so the report says that the media session is not active, and
// no recovery was requested.
TEST_F(NativeSessionStream, AProbeWithoutASessionAnswersAtOnce) {
  const auto report = probe(4, 1.0, 3.0);
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->recoveryRequested);
  EXPECT_EQ(report->message, "Sesi media belum aktif");
}

// What updateVideo completed with: nothing, or the failure's text.
std::optional<std::string> updated(EngineServer& server, const StreamProfile& profile,
                                   platform::TestMainQueue& mainQueue) {
  std::mutex lock;
  // Two levels are needed: the outer optional tells whether the completion ran, the inner one
  // holds the failure's text, if there was one.
  std::optional<std::optional<std::string>> outcome;
  server.updateVideo(profile, [&](std::exception_ptr failure) {
    std::lock_guard guard(lock);
    // Both branches give an optional string, so success stores an empty inner value in a filled
    // outer one. Assigning a bare nullopt would empty the outer one and look as if the completion
    // had not run.
    outcome = failure ? std::optional(errorDescription(failure)) : std::nullopt;
  });
  eventually(mainQueue, [&] {
    std::lock_guard guard(lock);
    return outcome.has_value();
  });
  std::lock_guard guard(lock);
  // A timeout becomes a text of its own, so it cannot pass for success, which is nullopt.
  return outcome.value_or(std::optional<std::string>("no completion"));
}

// Goes through three updates: one before any connection, which the next hello shows; one during
// the session that names the codec already in use; and one to HDR, which is refused with a message
// that the receiver must reconnect.
TEST_F(NativeSessionStream, ALiveVideoChangeKeepsTheCodecAndRefusesAnotherRange) {
  auto next = session_test::smallProfile();
  next.videoCodec = StreamVideoCodec::automatic;
  server_->configure(kSessionToken, next);
  next.fps = 24;
  EXPECT_EQ(updated(*server_, next, mainQueue_), std::nullopt) << "without a session the profile is kept";
  const auto player = connect();
  EXPECT_EQ(core::u16(hello_, 8), 24) << "the next session uses it";
  EXPECT_EQ(hello_[11], 2) << "automatic is H.264 for a player without HEVC";
  ASSERT_TRUE(decodes(*player, 5));

  // Automatic had settled on H.264, so naming it now changes no codec, and the new size and
  // bitrate apply without a reconnect.
  next.videoCodec = StreamVideoCodec::h264;  // what automatic became for this player
  next.width = 480;
  next.height = 270;
  next.bitrateMbps = 6;
  EXPECT_EQ(updated(*server_, next, mainQueue_), std::nullopt) << "the codec the session sends";
  auto telemetry = server_->telemetry().snapshot();
  EXPECT_EQ(telemetry.width, 480);
  EXPECT_EQ(telemetry.targetBitrateMbps, 6);

  next.dynamicRange = StreamDynamicRange::hdr;
  next.videoCodec = StreamVideoCodec::automatic;
  EXPECT_EQ(updated(*server_, next, mainQueue_), "Perubahan codec memerlukan sambungan ulang receiver");
  EXPECT_EQ(server_->telemetry().snapshot().width, 480) << "the refused change leaves the session as it was";
}

TEST_F(NativeSessionStream, FrameIdsWrapWithoutALostFrame) {
  // The fixture has already started a server with the usual first frame id, so it is stopped and
  // replaced before connect() asks for the port.
  server_->stop();
  startServer(player_.fingerprint(), 0xFFFFFFF0u);
  server_->configure(kSessionToken, session_test::smallProfile());
  const auto player = connect();
  // From 0xFFFFFFF0 there are 16 ids left before the wrap, so 40 frames use those and then 0
  // through 23. A plain comparison of ids would see the step from 0xFFFFFFFF to 0 as a jump
  // backwards.
  ASSERT_TRUE(decodes(*player, 40)) << "ids 2^32 - 16 through 23";
  EXPECT_EQ(player->counts().recoveryRequests, 0u) << "the wrap is not a gap";
  EXPECT_EQ(player->counts().framesCorrupt, 0u);
}

TEST_F(NativeSessionStream, InjectsTheReceiversInputWhenRemoteInputIsOn) {
  auto profile = session_test::smallProfile();
  profile.remoteInputEnabled = true;
  server_->configure(kSessionToken, profile);
  const auto player = connect();
  ASSERT_TRUE(decodes(*player, 3));  // the player knows where the host's video comes from

  constexpr std::uint8_t kKey = 1, kDown = 1;
  // The event is awaited twice, first in the recording sink and then in the telemetry, as the two
  // need not change at the same moment. Expecting exactly 1 also shows that the input was counted
  // once.
  player->sendFeedback(core::ZYLFeedback::input(kSessionToken, kKey, kDown, 0x41, 0, 0, 1, 0, 0));
  EXPECT_TRUE(eventually(mainQueue_, [&] { return !input_.sink->events().empty(); }));
  EXPECT_TRUE(eventually(mainQueue_, [&] { return server_->telemetry().snapshot().inputEvents == 1; }));
  EXPECT_EQ(input_.sink->events().front().kind, platform::RecordedInput::Kind::key);
  EXPECT_TRUE(input_.sink->events().front().down);
}

// The profile starts large enough to have a smaller size below it, and adaptiveResolution lets the
// size change as well as the bitrate. The receiver is opened by hand because connect() expects 320
// by 180.
TEST_F(NativeSessionStream, LossyNetworkReportsLowerTheBitrateAndTheSize) {
  auto profile = session_test::smallProfile();
  profile.width = 1280;
  profile.height = 720;
  profile.bitrateMbps = 20;
  profile.adaptiveResolution = true;
  server_->configure(kSessionToken, profile);
  auto player = std::make_unique<LoopbackPlayer>(player_.parameters(host_.fingerprint()), port());
  player->readAnnouncement();
  player->send(player->capability(kSessionToken));
  player->read(12);
  player->receiveMedia(kSessionToken, 2, 1280, 720);
  ASSERT_TRUE(decodes(*player, 3));

  std::this_thread::sleep_for(5500ms);  // past the warm-up, when reports may lower things
  // Each report gives 95 and 5, which is 5 / (95 + 5) = 5 % loss, the value checked at the end.
  // The last number runs from 1 to 4, so the reports are distinct.
  for (std::uint32_t report = 0; report < 4; ++report) {
    player->sendFeedback(core::ZYLFeedback::network(kSessionToken, 20'000, 95, 5, 1, 1, 1 + report));
  }
  EXPECT_TRUE(eventually(mainQueue_, [&] { return server_->telemetry().snapshot().targetBitrateMbps == 16; }))
      << "two unhealthy reports: 20 × 0.8";
  EXPECT_TRUE(eventually(mainQueue_, [&] { return server_->telemetry().snapshot().width < 1280; }))
      << "four bad reports: one size down";
  EXPECT_DOUBLE_EQ(server_->telemetry().snapshot().lossPercent, 5.0);
}

TEST_F(NativeSessionStream, TenPercentLossWithParityDeliversIntactFramesAndRecoversTheRest) {
  server_->configure(kSessionToken, session_test::smallProfile());  // 20 % parity
  const auto player = std::make_unique<LoopbackPlayer>(player_.parameters(host_.fingerprint()), port());
  using Proxy = zyl::test::UdpImpairmentProxy;
  // The same impairment is used in both directions, so the receiver's requests for a key frame can
  // be lost as well as the media.
  const Proxy::Impairment lossy{0.10, 0.01, 0.02, 2ms};
  Proxy video(player->videoPort(), lossy, lossy, 61);
  Proxy audio(player->audioPort(), lossy, lossy, 62);
  player->readAnnouncement();
  // The capability names the proxies' ports in place of the player's own, which sends the host's
  // media through them. They must therefore exist before this message goes out.
  player->send(player->capability(kSessionToken, LoopbackPlayer::kFlags, 2, {{video.port(), audio.port()}}));
  ASSERT_EQ(player->read(12).size(), 12u);
  player->receiveMedia(kSessionToken, 2, 320, 180);

  // Losses that parity cannot mend come now and then: wait for one that the
  // player asked to recover from and that a key frame ended.
  EXPECT_TRUE(eventually(mainQueue_, [&] {
    const auto counts = player->counts();
    return counts.recoveries >= 1 && counts.framesDecoded >= 100;
  }, 90s));
  // One copy of the counters serves the checks that follow, so they speak of the same moment while
  // the stream runs on.
  const auto counts = player->counts();
  EXPECT_EQ(counts.framesCorrupt, 0u) << "a frame is whole or missing, never damaged";
  // One key frame opens the stream and at least one more ends a recovery.
  EXPECT_GE(counts.keyFrames, 2u);
  EXPECT_GT(counts.audioPackets, 0u);
  EXPECT_GE(server_->telemetry().snapshot().recoveryRequests, 1u) << "the requests crossed the lossy link";
  EXPECT_GE(server_->telemetry().snapshot().recoveryEvents, 1u);
  const auto dropped = video.counts(Proxy::Direction::towardNear);
  // Holds when more than a twentieth of the packets was dropped, over 50 of 1000 for example. That
  // is half the configured rate, which leaves room for chance.
  EXPECT_GT(dropped.dropped * 20, dropped.received) << "about a tenth of the media was lost";
}

}  // namespace
}  // namespace zyl::host
