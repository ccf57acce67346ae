#pragma once
// A host's stream shown by the coordinator, for the tests that run one:
// the stream receiver's fake host as a second process on loopback (in the
// test process's own network), trusted in the coordinator's trust store,
// and a client holding the same host identity that posts the cast to the
// coordinator's receiver service and later stops it.
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stream-core/control/control_client.hpp"
#include "stream-core/control/receiver_casts.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-ui/coordinator/tests/incoming_stream_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::ui::test {

inline constexpr const char* kHostNamespace = "test.host";

// zyl_fake_host and every line it printed, read on a thread of its own so
// the test's main queue keeps running.
class FakeHostProcess {
 public:
  FakeHostProcess(const std::filesystem::path& keychain, const std::string& playerFingerprint,
                  std::vector<std::string> options) {
    using namespace std::chrono_literals;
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
    process_->wait(std::chrono::seconds(10));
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

inline core::ZYLDeviceCodecResult decodeResult(std::uint32_t codec) {
  const auto profile = ZYLMobileCoordinator::referenceDecodeProfile().decoderProfile();
  return {codec, "Decode", "Supported", "decoded", profile, {}, std::nullopt};
}

class HostStreamFixture : public IncomingStreamFixture {
 protected:
  using T = ZYLMobileCoordinatorTesting;

  void SetUp() override {
    if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the receiver's fixed ports need a network of the test's own";
    // This device decodes H.264, the fake host's codec.
    core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"test|h264", {decodeResult(2)}});
  }
  void TearDown() override { core::ZYLDeviceCodecCapabilities::publish(std::nullopt); }

  // A coordinator whose receiver role listens, and the host's identity
  // trusted both ways: the stream receiver pins it for "host-1" and the
  // client presents it. `controllers`, when set, gives its pads.
  std::shared_ptr<ZYLMobileCoordinator> makeListening(bool showLatency) {
    auto record = startingRecord();
    record.deviceName = "Test Tablet";
    record.streamingSettings.showLatency = showLatency;
    record.devices = {ZYLDevicePresentation("host-1", "Desk", "127.0.0.1", ZYLDevicePlatform::windows,
                                            ZYLDeviceState::online, false, false)};
    auto made = environment();
    if (controllers) made.controllers = controllers;
    auto coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, std::move(record), defaults(), trust,
                                                    scripted.scanner(), std::move(made));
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
    runUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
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

  std::function<ZYLControllerPlatform()> controllers;
  zyl::test::TempFolder folder;
  const std::filesystem::path hostKeychain = folder.path() / "host";
  // The fake host loads the same identity from the same folder.
  const std::shared_ptr<const core::ZYLDeviceIdentity> hostIdentity =
      std::make_shared<const core::ZYLDeviceIdentity>(kHostNamespace, platform::Keychain(hostKeychain));
  const std::shared_ptr<core::ZYLTrustStore> hostTrust = core::ZYLTrustStore::create("test.host.peers");
  ZYLMobileCoordinator::Identity deviceIdentity;
};

}  // namespace zyl::ui::test
