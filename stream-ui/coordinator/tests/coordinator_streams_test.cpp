// A host's stream shown by the coordinator, with two processes on loopback
// in the test process's own network: the stream receiver's fake host
// (trusted in the coordinator's trust store) streams, and a client holding
// the same host identity posts the cast to the coordinator's receiver
// service and later stops it. Touches then reach the fake host as input.
#include <atomic>
#include <future>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "stream-core/control/control_client.hpp"
#include "stream-core/control/receiver_casts.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-ui/coordinator/tests/incoming_stream_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::ui {
namespace {

using test::IncomingStreamFixture;
using T = ZYLMobileCoordinatorTesting;
using namespace std::chrono_literals;
using core::ZYLRemoteTouchPhase;

constexpr const char* kHostNamespace = "test.host";

// zyl_fake_host and every line it printed, read on a thread of its own so
// the test's main queue keeps running.
class FakeHostProcess {
 public:
  FakeHostProcess(const std::filesystem::path& keychain, const std::string& playerFingerprint,
                  std::vector<std::string> options) {
    std::vector<std::string> arguments{"tls", keychain.string(), kHostNamespace, playerFingerprint};
    arguments.insert(arguments.end(), options.begin(), options.end());
    process_.emplace(ZYL_FAKE_HOST, arguments);
    while (const auto line = process_->readLine(20s)) {
      if (line->starts_with("fingerprint ")) fingerprint = line->substr(12);
      if (line->starts_with("port ")) {
        port = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
        break;
      }
    }
    reader_ = std::jthread([this] {
      while (const auto line = process_->readLine(60s)) {
        std::lock_guard lock(mutex_);
        lines_.push_back(*line);
      }
      ended_ = true;
    });
  }
  ~FakeHostProcess() {
    process_->wait(10s);
    reader_.join();
  }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool saw(const std::string& prefix) const {
    for (const auto& line : lines())
      if (line.starts_with(prefix)) return true;
    return false;
  }
  // The "input ..." lines, from the `from`-th on.
  std::vector<std::string> inputs(std::size_t from = 0) const {
    std::vector<std::string> found;
    for (const auto& line : lines())
      if (line.starts_with("input ")) found.push_back(line.substr(6));
    if (from >= found.size()) return {};
    return {found.begin() + static_cast<std::ptrdiff_t>(from), found.end()};
  }
  bool ended() const { return ended_; }

  std::uint16_t port = 0;
  std::string fingerprint;

 private:
  std::optional<zyl::test::ChildProcess> process_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::atomic<bool> ended_{false};
  std::jthread reader_;
};

core::ZYLDeviceCodecResult decodeResult(std::uint32_t codec) {
  const auto profile = ZYLMobileCoordinator::referenceDecodeProfile().decoderProfile();
  return {codec, "Decode", "Supported", "decoded", profile, {}, std::nullopt};
}

class CoordinatorHostStreams : public IncomingStreamFixture {
 protected:
  void SetUp() override {
    if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the receiver's fixed ports need a network of the test's own";
    // This device decodes H.264, the fake host's codec.
    core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"test|h264", {decodeResult(2)}});
  }
  void TearDown() override { core::ZYLDeviceCodecCapabilities::publish(std::nullopt); }

  // A coordinator whose receiver role listens, and the host's identity
  // trusted both ways: the stream receiver pins it for "host-1" and the
  // client presents it.
  std::shared_ptr<ZYLMobileCoordinator> makeListening(bool showLatency) {
    auto record = startingRecord();
    record.deviceName = "Test Tablet";
    record.streamingSettings.showLatency = showLatency;
    record.devices = {ZYLDevicePresentation("host-1", "Desk", "127.0.0.1", ZYLDevicePlatform::windows,
                                            ZYLDeviceState::online, false, false)};
    auto coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, std::move(record), defaults(), trust,
                                                    scripted.scanner(), environment());
    const auto identity = finish(T::identity(*coordinator));
    deviceIdentity = std::get<0>(identity);
    trust->trust(trust->inspect("peer", hostIdentity->fingerprint(), "host-1"), "Desk");
    hostTrust->trust(hostTrust->inspect("peer", deviceIdentity->fingerprint(), T::localDeviceID(*coordinator)),
                     "Test Tablet");
    T::startReceiver(*coordinator);
    runUntil([&] { return coordinator->presentation()->receiverState == ZYLReceiverState::ready; });
    return coordinator;
  }

  core::ZYLDiscoveredReceiver receiverOf(const ZYLMobileCoordinator& coordinator) const {
    auto made = test::receiver(T::localDeviceID(coordinator), "Test Tablet", "ready", "127.0.0.1");
    made.controlPort = ZYLMobileCoordinator::kReceiverControlPort;
    return made;
  }

  // Runs `call` on a thread of its own while the main queue answers it.
  template <class F>
  auto whileRunning(F call) {
    auto done = std::async(std::launch::async, std::move(call));
    runUntil([&] { return done.wait_for(0s) == std::future_status::ready; });
    return done.get();
  }

  // The receiver's answer: its status and, for a refusal, its reason.
  struct CastAnswer {
    int status = 0;
    std::string error;
  };
  CastAnswer cast(const ZYLMobileCoordinator& coordinator, const FakeHostProcess& host) {
    const auto receiver = receiverOf(coordinator);
    const auto code = T::accessCode(coordinator);
    const auto body = test::desktopBody("windows", host.port);
    return whileRunning([&]() -> CastAnswer {
      try {
        const auto response = core::ZYLControlClient::receiverRequest(receiver, code, "host-1", "Desk", "POST",
                                                                      "/v1/zyl-cast", body, *hostIdentity, hostTrust);
        return {response.status, {}};
      } catch (const core::ZYLControlError& refusal) {
        return {refusal.status(), refusal.text()};
      }
    });
  }

  void stopFromHost(const ZYLMobileCoordinator& coordinator) {
    const auto receiver = receiverOf(coordinator);
    const auto code = T::accessCode(coordinator);
    whileRunning([&] {
      core::ZYLControlClient::stopReceiver(receiver, code, "host-1", "Desk", *hostIdentity, hostTrust, 42);
      return true;
    });
  }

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

  zyl::test::TempFolder folder;
  const std::filesystem::path hostKeychain = folder.path() / "host";
  // The fake host loads the same identity from the same folder.
  const std::shared_ptr<const core::ZYLDeviceIdentity> hostIdentity =
      std::make_shared<const core::ZYLDeviceIdentity>(kHostNamespace, platform::Keychain(hostKeychain));
  const std::shared_ptr<core::ZYLTrustStore> hostTrust = core::ZYLTrustStore::create("test.host.peers");
  ZYLMobileCoordinator::Identity deviceIdentity;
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
