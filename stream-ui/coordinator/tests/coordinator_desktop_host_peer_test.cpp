// A local desktop session from launch to end with two processes in the test
// process's own network: our own host service with the real engine (it
// approves desktop requests at once, its user accepts the first stream)
// and the coordinator with its real receiver service and real sessions.
// The user's stop and the host's stop each end one session.
#include <cstddef>
#include <deque>
#include <optional>

#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "stream-ui/coordinator/tests/host_stream_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::ui {
namespace {

using T = ZYLMobileCoordinatorTesting;
using platform::Json;
using namespace std::chrono_literals;

class CoordinatorDesktopHostPeer : public test::CoordinatorFixture {
 protected:
  void SetUp() override {
    if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the receiver's fixed ports need a network of the test's own";
    // This device decodes H.264, what the host's engine sends.
    core::ZYLDeviceCodecCapabilities::publish(
        core::ZYLDeviceCodecCapabilities::Snapshot{"test|h264", {test::decodeResult(2)}});
    const auto receiverPort = std::to_string(ZYLMobileCoordinator::kReceiverControlPort + 1);
    peer.emplace(ZYL_TEST_HOST_PEER,
                 std::vector<std::string>{"--control-port", "0", "--engine", "real", "--codecs", "proven",
                                          "--receiver-port", receiverPort},
                 std::map<std::string, std::string>{}, true);
    const auto ready = event("ready");
    ASSERT_TRUE(ready.contains("hostId")) << "the host peer never came up";
    desk = test::host(ready.at("hostId"), "Desk", "linux", "online", "127.0.0.1");
    desk.controlPort = ready.at("controlPort").get<std::uint16_t>();
    core::ZYLDiscoverySnapshot snapshot;
    snapshot.hosts = {desk};
    scripted.answers.push_back({snapshot, std::nullopt});

    // The start sequence: the codec wait, the capabilities with this
    // device's display, the receiver role, the scan that finds the host.
    auto record = startingRecord();
    record.deviceName = "Test Tablet";
    coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, std::move(record), defaults(), trust,
                                               scripted.scanner(), environment());
    codecs.release({test::decodeResult(2)});
    coordinator->start();
    runUntil([&] {
      const auto now = coordinator->presentation();
      return now->receiverState == ZYLReceiverState::ready && now->devices.size() == 1;
    });
    ASSERT_EQ(T::mediaCapabilities(*coordinator).displayWidth, kDisplayWidth);
  }
  void TearDown() override {
    if (coordinator) {
      coordinator->videoDisplay()->detach(this);
      if (T::localDesktopAttempt(*coordinator)) {
        coordinator->stop();
        runUntil([&] { return !T::localDesktopAttempt(*coordinator); });
      }
    }
    if (peer) {
      peer->write("quit\n");
      EXPECT_TRUE(event("quit").contains("event"));
      EXPECT_EQ(peer->wait(10s), 0);
    }
    core::ZYLDeviceCodecCapabilities::publish(std::nullopt);
  }

  // The peer's next event named `name` (empty when none came in time).
  Json event(const std::string& name) {
    for (auto at = kept.begin(); at != kept.end(); ++at) {
      if (at->value("event", "") != name) continue;
      Json found = *at;
      kept.erase(at);
      return found;
    }
    return zyl::test::awaitHostEvent(*peer, &mainQueue, name);
  }
  // Runs the main queue until `done`, keeping the peer's events meanwhile
  // (its output never fills the pipe).
  void untilWithPeer(const std::function<bool()>& done) {
    runUntil([&] {
      while (const auto line = peer->readLine(0ms)) {
        Json parsed = Json::parse(*line, nullptr, false);
        if (parsed.is_object()) kept.push_back(std::move(parsed));
      }
      return done();
    });
  }

  // Launch, the first-stream pairing and the negotiated stream until its
  // frames reach the display.
  void launchUntilShown() {
    coordinator->videoDisplay()->attach(this, [this](const core::ZYLVideoFrame::Ptr& frame) {
      if (frame) ++frames;
    });
    T::prepareLocalDesktop(*coordinator, desk);
    ASSERT_FALSE(event("request").empty()) << "no first-stream request reached the host";
    peer->write("decide accept\n");
    untilWithPeer([&] {
      const auto now = coordinator->presentation();
      const bool failed = now->connectionNotice && now->connectionNotice->kind() == ZYLConnectionNoticeKind::failed;
      return failed || (now->streaming && frames >= 3);
    });
    const auto now = coordinator->presentation();
    ASSERT_TRUE(now->streaming) << (now->connectionNotice ? now->connectionNotice->message() : "no notice");
    EXPECT_TRUE(T::localDesktopAttempt(*coordinator));
    EXPECT_EQ(now->selectedDeviceID, desk.id);
    ASSERT_TRUE(trust->localRecord(desk.id, core::ZYLLocalRole::player)) << "the first stream stored the pair";
  }
  void expectIdle() {
    untilWithPeer([&] { return !T::localDesktopAttempt(*coordinator) && !coordinator->presentation()->streaming; });
    const auto now = coordinator->presentation();
    EXPECT_EQ(now->receiverState, ZYLReceiverState::ready);
    EXPECT_EQ(cardState(), ZYLDeviceState::online);
    EXPECT_FALSE(now->videoFormat);
    EXPECT_FALSE(now->connectionNotice) << now->connectionNotice->message();
  }

  std::optional<ZYLDeviceState> cardState() const {
    for (const auto& card : coordinator->presentation()->devices)
      if (card.id() == desk.id) return card.state();
    return std::nullopt;
  }

  std::shared_ptr<ZYLMobileCoordinator> coordinator;
  std::optional<zyl::test::ChildProcess> peer;
  std::deque<Json> kept;
  core::ZYLDiscoveredHost desk;
  std::size_t frames = 0;
};

TEST_F(CoordinatorDesktopHostPeer, TheUsersStopEndsTheStreamAndTheHostsSession) {
  ASSERT_NO_FATAL_FAILURE(launchUntilShown());
  coordinator->stop();
  expectIdle();
  // The fence drops the stream before the stop request lands, so the host
  // may see the drop first: either way its session is over.
  const auto ended = event("desktopEnded");
  const std::string state = ended.value("state", "");
  EXPECT_TRUE(state == "stopped" || state == "failed") << ended.dump();
}

TEST_F(CoordinatorDesktopHostPeer, TheHostsStopEndsTheSessionWithoutANotice) {
  ASSERT_NO_FATAL_FAILURE(launchUntilShown());
  peer->write("stop\n");
  const auto stopped = event("stopped");
  EXPECT_TRUE(stopped.value("ok", false)) << stopped.dump();
  expectIdle();
}

}  // namespace
}  // namespace zyl::ui
