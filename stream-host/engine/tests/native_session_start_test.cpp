// A capture start that hangs past the session's limit: the session fails,
// and the late start neither streams nor keeps what it made, also when the
// server goes while the start still hangs.
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "stream-host/capture/tests/gated_screen_source.hpp"
#include "stream-host/engine/tests/helpers/loopback_player.hpp"
#include "stream-host/engine/tests/helpers/native_session_fixture.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using session_test::kSessionToken;
using session_test::LoopbackPlayer;
using zyl::test::GatedScreenSource;

class NativeSessionStartTest : public session_test::NativeSessionFixture {
 protected:
  NativeSessionStartTest() {
    startServer(player_.fingerprint(), 0, [this](EngineServerEnvironment& environment) {
      environment.capture.screen = gated_;
      // The gate, not the clock, decides: the start never returns before
      // the session has given up on it.
      environment.captureStartLimit = 200ms;
    });
  }
  ~NativeSessionStartTest() override { gated_->open(); }

  // A receiver through its hello, receiving media.
  std::unique_ptr<LoopbackPlayer> openSession() {
    server_->configure(kSessionToken, session_test::smallProfile());
    auto player = std::make_unique<LoopbackPlayer>(player_.parameters(host_.fingerprint()), port());
    player->readAnnouncement();
    player->send(player->capability(kSessionToken));
    player->read(12);
    player->receiveMedia(kSessionToken, 2, 320, 180);
    return player;
  }
  // Only the test and, while the server lives, its environment hold the
  // source once no capture is left.
  bool capturesReleased(long holders) {
    return session_test::eventually(mainQueue_, [&] { return gated_.use_count() == holders; });
  }

  zyl::test::HostIdentity player_;
  const std::shared_ptr<GatedScreenSource> gated_ =
      std::make_shared<GatedScreenSource>(screen_, GatedScreenSource::Gate::listing);
};

TEST_F(NativeSessionStartTest, AStartPastTheLimitFailsTheSessionAndItsLateEndStreamsNothing) {
  const auto player = openSession();
  ASSERT_TRUE(gated_->waitUntilEntered());
  EXPECT_TRUE(sawStatus("Capture tidak dapat dimulai dalam 10 detik"));
  EXPECT_TRUE(sawEvent("ended"));
  EXPECT_FALSE(server_->hasArmedReceiver());
  EXPECT_TRUE(player->closedByHost());

  gated_->open();
  EXPECT_TRUE(capturesReleased(2));
  EXPECT_TRUE(screen_->filters().empty()) << "the late start made no capture stream";
  std::this_thread::sleep_for(300ms);  // the pump keeps feeding any stream
  EXPECT_EQ(player->counts().framesComplete, 0U);
  EXPECT_EQ(player->counts().audioPackets, 0U);
}

TEST_F(NativeSessionStartTest, TheServerWaitsForAHangingStartWhenItGoes) {
  const auto player = openSession();
  ASSERT_TRUE(gated_->waitUntilEntered());
  auto gone = std::async(std::launch::async, [this] { server_.reset(); });
  EXPECT_EQ(gone.wait_for(1s), std::future_status::timeout) << "the start's thread is joined, not left behind";

  gated_->open();
  ASSERT_EQ(gone.wait_for(20s), std::future_status::ready);
  // The start's thread is joined; a connection's last handler on an I/O
  // thread may still drop its hold on the session just after.
  EXPECT_TRUE(capturesReleased(1)) << "the capture went with the start's thread";
  EXPECT_TRUE(screen_->filters().empty());
}

}  // namespace
}  // namespace zyl::host
