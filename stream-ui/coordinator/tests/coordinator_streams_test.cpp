// A host's stream shown by the coordinator, with two processes on loopback
// in the test process's own network: the stream receiver's fake host
// (trusted in the coordinator's trust store) streams, and a client holding
// the same host identity posts the cast to the coordinator's receiver
// service and later stops it. Touches then reach the fake host as input.
#include <regex>
#include <vector>

#include "stream-ui/coordinator/tests/host_stream_support.hpp"

namespace zyl::ui {
namespace {

using test::FakeHostProcess;
using T = ZYLMobileCoordinatorTesting;
using namespace std::chrono_literals;
using core::ZYLRemoteTouchPhase;

class CoordinatorHostStreams : public test::HostStreamFixture {
 protected:
  // Until the stream shows: frames at the display, the card busy.
  void streamUntilShown(const ZYLMobileCoordinator& coordinator, std::size_t& frames) {
    coordinator.videoDisplay()->attach(this, [&frames](const core::ZYLVideoFrame::Ptr& frame) {
      if (frame) ++frames;
    });
    runUntil([&] { return coordinator.presentation()->streaming && frames >= 3; });
    const auto now = coordinator.presentation();
    EXPECT_EQ(now->selectedDeviceID, "host-1");
    EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::busy);
    EXPECT_EQ(now->receiverState, ZYLReceiverState::ready);
    EXPECT_EQ(now->requestedTouchControlMode, "touchpad");
    EXPECT_TRUE(now->gamepadAvailable);
  }

  void expectIdle(const ZYLMobileCoordinator& coordinator) {
    runUntil([&] { return coordinator.presentation()->devices.at(0).state() == ZYLDeviceState::online; });
    const auto now = coordinator.presentation();
    EXPECT_FALSE(now->streaming);
    EXPECT_EQ(now->receiverState, ZYLReceiverState::ready);
    EXPECT_FALSE(now->videoFormat);
    EXPECT_FALSE(now->streamStatistics);
    EXPECT_EQ(now->requestedTouchControlMode, "directTouch");
    EXPECT_EQ(T::decoderDiagnostic(coordinator), "No active decoder session");
  }
};

TEST_F(CoordinatorHostStreams, AWindowsCastIsShownAndTheHostsStopLeavesTheReceiverIdleWithoutANotice) {
  const auto coordinator = makeListening(false);
  FakeHostProcess host(hostKeychain, deviceIdentity->fingerprint(), {"--seconds", "60", "--linger", "1"});
  ASSERT_NE(host.port, 0);
  ASSERT_EQ(host.fingerprint, hostIdentity->fingerprint()) << "the client presents the host's own identity";
  const auto reply = cast(*coordinator, host);
  EXPECT_EQ(reply.status, 202) << reply.error;
  std::size_t frames = 0;
  streamUntilShown(*coordinator, frames);
  EXPECT_TRUE(host.saw("ready"));

  stopFromHost(*coordinator);
  expectIdle(*coordinator);
  EXPECT_FALSE(coordinator->presentation()->connectionNotice);
  coordinator->videoDisplay()->detach(this);
  runUntil([&] { return host.saw("closed") || host.ended(); });
}

TEST_F(CoordinatorHostStreams, WithLatencyShownTheHostsStopPublishesTheMeasuredRoundTrip) {
  const auto coordinator = makeListening(true);
  FakeHostProcess host(hostKeychain, deviceIdentity->fingerprint(), {"--seconds", "60", "--linger", "1"});
  ASSERT_EQ(cast(*coordinator, host).status, 202);
  std::size_t frames = 0;
  streamUntilShown(*coordinator, frames);
  runUntil([&] {
    const auto statistics = coordinator->presentation()->streamStatistics;
    return statistics && statistics->networkRoundTripMilliseconds > 0;
  });

  stopFromHost(*coordinator);
  expectIdle(*coordinator);
  const auto notice = coordinator->presentation()->connectionNotice;
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->kind(), ZYLConnectionNoticeKind::latency);
  std::smatch match;
  const std::regex shape(
      R"(Measured network round-trip time: ([0-9]+\.[0-9]) ms\. This is network RTT, not total display latency\.)");
  ASSERT_TRUE(std::regex_match(notice->message(), match, shape)) << notice->message();
  EXPECT_GT(std::stod(match[1].str()), 0.0);
  coordinator->videoDisplay()->detach(this);
}

TEST_F(CoordinatorHostStreams, AHostThatRefusesTheSessionIsAnsweredWithTheReasonWordAndTheCardComesBack) {
  const auto coordinator = makeListening(false);
  FakeHostProcess host(hostKeychain, deviceIdentity->fingerprint(), {"--refuse", "--linger", "1"});
  const auto reply = cast(*coordinator, host);
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.error, "stream_connection_failed");
  runUntil([&] { return host.saw("refusal-sent"); });
  const auto now = coordinator->presentation();
  EXPECT_EQ(now->selectedDeviceID, "host-1");
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
  EXPECT_FALSE(now->streaming);
  EXPECT_EQ(T::decoderDiagnostic(*coordinator), "No active decoder session");
}

TEST_F(CoordinatorHostStreams, ACancelledAcceptanceStopsTheStartItBeganAndPutsTheCardBack) {
  const auto coordinator = makeListening(false);
  // The host answers the capability late: the start is under way meanwhile.
  FakeHostProcess host(hostKeychain, deviceIdentity->fingerprint(), {"--hello-delay", "2", "--linger", "1"});
  core::ZYLIncomingStreamRequest request;
  request.hostAddress = "127.0.0.1";
  request.enginePort = host.port;
  request.clientID = "host-1";
  request.hostName = "Desk";
  request.width = 1280;
  request.height = 720;
  request.framesPerSecond = 30;
  request.touchControlMode = "directTouch";
  request.hostPlatform = "windows";
  request.transportToken = 42;
  core::UUID generation;
  generation.bytes.fill(7);
  const auto accepting = T::accept(*coordinator, request, std::nullopt, generation);
  runUntil([&] { return host.saw("capability"); });
  EXPECT_EQ(coordinator->presentation()->devices.at(0).state(), ZYLDeviceState::connecting);

  accepting.cancel();
  const auto outcome = finish(accepting);
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(outcome));
  EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(outcome)), platform::CancellationError);
  EXPECT_EQ(coordinator->presentation()->devices.at(0).state(), ZYLDeviceState::online);
  EXPECT_EQ(T::decoderDiagnostic(*coordinator), "No active decoder session");
  // Left alone, the start would have sent its ready marker after the hello.
  runUntil([&] { return host.ended(); });
  EXPECT_FALSE(host.saw("ready"));
  EXPECT_TRUE(host.saw("closed"));
}

// Touches as the host receives them: "KIND ACTION CODE X Y PLAYER".
TEST_F(CoordinatorHostStreams, TouchesReachTheHostAsTrackpadMotionClicksAndScreenTouches) {
  const auto coordinator = makeListening(false);
  FakeHostProcess host(hostKeychain, deviceIdentity->fingerprint(), {"--seconds", "60", "--linger", "1"});
  ASSERT_EQ(cast(*coordinator, host).status, 202);
  std::size_t frames = 0;
  streamUntilShown(*coordinator, frames);
  ASSERT_EQ(T::touchControlMode(*coordinator), "touchpad") << "the host's requested mode";
  const auto waitForInputs = [&](std::size_t count) {
    runUntil([&] { return host.inputs().size() >= count; });
    return host.inputs();
  };
  const auto withFormat = [&](std::optional<ZYLVideoFormat> format) {
    auto record = *coordinator->presentation();
    record.videoFormat = format;
    T::setPresentation(*coordinator, record);
  };

  // A drag on a 1920 x 1080 picture, then the same without a known format.
  withFormat(ZYLVideoFormat{1920, 1080, 0x34323076, false});
  coordinator->sendTouch(ZYLRemoteTouchPhase::began, 0.5, 0.5);
  coordinator->sendTouch(ZYLRemoteTouchPhase::moved, 0.6, 0.5);
  withFormat(std::nullopt);
  coordinator->sendTouch(ZYLRemoteTouchPhase::moved, 0.7, 0.5);
  // Moves under half a pixel each: nothing, and nothing carried over.
  for (int step = 1; step <= 10; ++step) coordinator->sendTouch(ZYLRemoteTouchPhase::moved, 0.7 + step * 0.0003, 0.5);
  coordinator->sendTouch(ZYLRemoteTouchPhase::ended, 0.703, 0.5);
  // A tap: one click.
  coordinator->sendTouch(ZYLRemoteTouchPhase::began, 0.2, 0.2);
  coordinator->sendTouch(ZYLRemoteTouchPhase::ended, 0.2, 0.2);
  // A touch on the host's screen, limited by the receiver.
  coordinator->setOnScreenControlMode("directTouch");
  coordinator->sendTouch(ZYLRemoteTouchPhase::began, 1.5, 0.5);
  // An on-screen control's event, as it is.
  coordinator->sendOnScreenInput(5, 1, 3, -7, 9, 1);

  const std::vector<std::string> expected{"2 3 0 230 0 0",         "2 3 0 154 0 0", "3 1 1 0 0 0", "3 0 1 0 0 0",
                                          "7 1 1 65535 32768 0", "5 1 3 -7 9 1"};
  EXPECT_EQ(waitForInputs(expected.size()), expected);
  coordinator->videoDisplay()->detach(this);
  stopFromHost(*coordinator);
}

}  // namespace
}  // namespace zyl::ui
