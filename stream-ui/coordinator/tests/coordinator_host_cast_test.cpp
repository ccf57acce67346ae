// Our own host service casting to this device's receiver, from a process of
// its own in the test process's network: the host pairs with the receiver's
// access code, then checks the receiver's capabilities and posts its cast.
// Nothing shows either way but the pairing: this device advertises no display size, so a
// cast as to a television fails the host's own size check; cast as to an
// emulator (no size check) the host announces its own platform, "linux",
// which streams through the local desktop session, never as a plain cast,
// and the receiver refuses it.
#include <algorithm>

#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-ui/coordinator/tests/incoming_stream_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::ui {
namespace {

using test::IncomingStreamFixture;
using T = ZYLMobileCoordinatorTesting;

class CoordinatorHostCast : public IncomingStreamFixture {
 protected:
  void SetUp() override {
    if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the receiver's fixed ports need a network of the test's own";
    // This device decodes H.264, so the host's own checks let the cast through.
    const auto profile = ZYLMobileCoordinator::referenceDecodeProfile().decoderProfile();
    core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{
        "test|h264", {core::ZYLDeviceCodecResult{2, "Decode", "Supported", "decoded", profile, {}, std::nullopt}}});
  }
  void TearDown() override { core::ZYLDeviceCodecCapabilities::publish(std::nullopt); }
};

TEST_F(CoordinatorHostCast, OurHostPairsByCodeAndItsCastIsRefusedLeavingThePresentationAsItWas) {
  auto record = startingRecord();
  record.deviceName = "Test Tablet";
  const auto coordinator = make(ZYLUIRole::player, std::move(record));
  T::startReceiver(*coordinator);
  runUntil([&] { return coordinator->presentation()->receiverState == ZYLReceiverState::ready; });
  const auto before = coordinator->presentation();
  const std::string decoderBefore = T::decoderDiagnostic(*coordinator);

  zyl::test::ChildProcess peer(ZYL_TEST_HOST_PEER, {"--control-port", "0", "--input-port", "0"}, {}, true);
  const auto ready = zyl::test::awaitHostEvent(peer, &mainQueue, "ready");
  ASSERT_TRUE(ready.contains("hostId")) << "the host peer never came up";
  const std::string apiPort = std::to_string(ZYLMobileCoordinator::kReceiverControlPort + 1);
  const struct Row {
    const char* mode;
    std::string refusal;
  } rows[] = {
      // The receiver's capabilities offer no size at all.
      {"tv",
       "TV tidak mendukung 1920\u00D71080 @ 60 FPS dengan codec H.264. Pilih resolusi atau FPS yang lebih "
       "rendah."},
      // Posted, and answered "unsupported_stream_format" with status 422.
      {"emulator", "TV menolak permintaan (HTTP 422)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    ASSERT_TRUE(peer.write("cast 127.0.0.1 " + apiPort + " " + T::accessCode(*coordinator) + " " + row.mode + "\n"));
    const auto answer = zyl::test::awaitHostEvent(peer, &mainQueue, "cast");
    ASSERT_TRUE(answer.contains("ok")) << "the host never answered the cast";
    EXPECT_FALSE(answer.at("ok").get<bool>());
    EXPECT_EQ(answer.value("error", ""), row.refusal);

    // The code paired the host first: the receiver trusts its key for control.
    EXPECT_NO_THROW(trust->verify("control", ready.at("hostKey").get<std::string>(),
                                  ready.at("hostId").get<std::string>()));
    const auto service = T::service(*coordinator);
    ASSERT_TRUE(service);
    EXPECT_FALSE(service->session());
    // The pairing is listed among the trusted devices; nothing else changed.
    const std::string hostKey = ready.at("hostKey").get<std::string>();
    const auto listed = [&] {
      const auto& rows = coordinator->presentation()->trustedDevices;
      return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.id() == hostKey; });
    };
    runUntil(listed);
    auto shown = *coordinator->presentation();
    shown.trustedDevices = before->trustedDevices;
    EXPECT_EQ(shown, *before);
    EXPECT_EQ(T::decoderDiagnostic(*coordinator), decoderBefore);
    EXPECT_EQ(T::touchControlMode(*coordinator), "directTouch");
  }

  ASSERT_TRUE(peer.write("quit\n"));
  EXPECT_TRUE(zyl::test::awaitHostEvent(peer, &mainQueue, "quit").contains("event"));
  EXPECT_EQ(peer.wait(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace zyl::ui
