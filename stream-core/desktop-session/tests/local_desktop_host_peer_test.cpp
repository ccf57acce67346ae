// The session against the real host service in another process, inside a
// network namespace of the test's own: the player pairs through the real
// pairing requester (the host's user accepts), then asks the host for its
// connection capabilities through one request exchange.
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "platform/clock.hpp"
#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/negotiation/rtc_negotiation.hpp"
#include "smart-bridge/negotiation/tests/support/negotiation_documents.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/desktop-session/tests/support/receiver_api_double.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/local/local_pairing_requester.hpp"
#include "tests/support/host_peer/host_peer_test.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;
using zyl::platform::Json;

ZYLDeviceCodecResult decodeRow(std::uint32_t codec, bool rtpH264High = false) {
  ZYLDeviceCodecResult row;
  row.codec = codec;
  row.operation = "Decode";
  row.support = "Supported";
  row.profile = ZYLDeviceCodecProfile::standard().decoderProfile();
  row.profile.width = 1920;
  row.profile.height = 1080;
  if (rtpH264High) row.rtpH264High = true;
  return row;
}

// This device decodes every codec at 1080p60, H.264 also in its RTP test.
std::vector<ZYLDeviceCodecResult> decoders() { return {decodeRow(2), decodeRow(3), decodeRow(4), decodeRow(2, true)}; }

ZYLReceiverMediaCapabilities display() {
  return ZYLReceiverMediaCapabilities(true, true, true, false, false, 1920, 1080, 60, 2, false, false);
}

// The name of a refusal and its reason.
std::string rejection(const std::function<void()>& run) {
  try {
    run();
    return "ok";
  } catch (const ZYLControlError& error) {
    return "control " + std::to_string(error.status()) + " " + error.text();
  } catch (const std::exception& error) {
    return error.what();
  }
}

class LocalDesktopHostPeerInNetns : public zyl::test::HostPeerTest {
 protected:
  // Pairs with the running peer through the real requester (its user accepts).
  void pairWithHost() {
    hostID = ready.at("hostId");
    const auto port = ready.at("controlPort").get<std::uint16_t>();
    auto paired = std::async(std::launch::async, [&] {
      return ZYLLocalPairing::pair("127.0.0.1", port, hostID, "Desk", "linux", "player-1", "Player",
                                   ZYLLocalRole::player, *identity, store);
    });
    ASSERT_FALSE(awaitEvent("request").empty());
    host->write("decide accept\n");
    ASSERT_EQ(paired.wait_for(60s), std::future_status::ready);
    record = paired.get();
    desk.id = hostID;
    desk.name = "Desk";
    desk.address = "127.0.0.1";
    desk.controlPort = port;
    desk.operatingSystem = "linux";
  }
  std::shared_ptr<ZYLLocalDesktopSession> publicSession() {
    return ZYLLocalDesktopSession::create(desk, record, "player-1", "Player", identity, store);
  }
  // The parts form, with this device's decoders and the smart engine's mask.
  std::shared_ptr<ZYLLocalDesktopSession> partsSession(std::uint16_t smartMask) {
    auto base = publicSession();
    ZYLLocalDesktopSession::Parts parts;
    parts.host = desk;
    parts.localID = "player-1";
    parts.localName = "Player";
    parts.localKey = identity->fingerprint();
    parts.permission = base->permission();
    parts.decodeEvidence = [] { return decoders(); };
    if (smartMask != 0) parts.smartCodecMask = [smartMask] { return smartMask; };
    parts.dial = [base](ZYLLocalDesktopSession::Duration timeout, std::stop_token stop) {
      return base->dial(timeout, stop);
    };
    return ZYLLocalDesktopSession::create(std::move(parts));
  }
  ZYLLocalDesktopMedia start(ZYLLocalDesktopSession& session) {
    return session.start(1920, 1080, 60, std::nullopt, "auto", false, display(), std::nullopt, {});
  }

  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  std::string hostID;
  std::shared_ptr<ZYLDeviceIdentity> identity =
      std::make_shared<ZYLDeviceIdentity>("com.zyl.test.player", zyl::platform::Keychain(folder.path() / "player"));
  std::shared_ptr<ZYLTrustStore> store = ZYLTrustStore::create("com.zyl.test.player");
  ZYLLocalTrustRecord record;
  ZYLDiscoveredHost desk;
};

TEST_F(LocalDesktopHostPeerInNetns, APairedPlayerGetsTheHostsConnectionCapabilities) {
  withHostPeer({"--control-port", "0"}, [&] {
    pairWithHost();
    EXPECT_EQ(record.key, ready.at("hostKey"));
    const auto session = publicSession();
    Json document = session->desktopCommand("connectionCapabilities");
    document.update(Json{{"capabilityVersion", 5}, {"codec", "auto"}, {"hostId", hostID}, {"sessionWidth", 1920},
                         {"sessionHeight", 1080}, {"sessionFps", 60}, {"bitDepth", 8}, {"bitrateMbps", 20},
                         {"lowLatency", true}, {"hdr", false}, {"chroma444", false}});
    const auto reply = session->exchange(document, false, std::nullopt, {});
    EXPECT_NO_THROW(zyl::internet::capability::checked(reply.payload, hostID, false)) << reply.payload.dump();
    EXPECT_EQ(reply.grantedInputs, ZYLLocalInputDevices{});
  });
}

}  // namespace

namespace {

TEST_F(LocalDesktopHostPeerInNetns, StartWaitsForTheHostUsersDecision) {
  std::optional<zyl::test::ReceiverApiDouble> receiver;
  const auto arguments = [&]() -> std::vector<std::string> {
    receiver.emplace(*identity, "player-1");
    return {"--control-port", "0", "--local-consent", "ask", "--codecs", "proven", "--receiver-port",
            std::to_string(receiver->port())};
  };
  withHostPeer(arguments, [&] {
    pairWithHost();
    for (const bool approve : {true, false}) {
      SCOPED_TRACE(approve ? "approve" : "deny");
      const auto session = partsSession(0);
      auto started = std::async(std::launch::async, [&] { return start(*session); });
      ASSERT_FALSE(awaitEvent("desktopRequest").empty());
      // Nothing ends the wait but the decision.
      EXPECT_NE(started.wait_for(0s), std::future_status::ready);
      host->write(approve ? "approve\n" : "deny\n");
      ASSERT_EQ(started.wait_for(60s), std::future_status::ready);
      if (!approve) {
        EXPECT_EQ(rejection([&] { started.get(); }), "control 0 denied");
        continue;
      }
      ZYLLocalDesktopMedia media;
      ASSERT_EQ(rejection([&] { media = started.get(); }), "ok");
      const auto lease = session->lease();
      ASSERT_TRUE(lease.has_value());
      EXPECT_EQ(lease->status, "approved");
      EXPECT_NE(media.request.enginePort, 0);
      EXPECT_EQ(media.request.enginePort, lease->port);
      EXPECT_NE(media.request.transportToken, 0u);
      EXPECT_EQ(media.request.transportToken, lease->token);
      EXPECT_EQ(media.request.clientID, hostID);
      EXPECT_EQ(media.request.width, 1920);
      EXPECT_FALSE(media.smart.has_value());
      host->write("stop\n");
      EXPECT_FALSE(awaitEvent("stopped").empty());
    }
  });
}

TEST_F(LocalDesktopHostPeerInNetns, ASmartHostIsRefusedWithoutTheSmartEngine) {
  withHostPeer({"--control-port", "0", "--engine", "real", "--local-engine", "smart", "--codecs", "proven"}, [&] {
    pairWithHost();
    ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{"test", decoders()});
    const auto session = publicSession();
    const std::string result = rejection([&] { start(*session); });
    ZYLDeviceCodecCapabilities::publish(std::nullopt);
    EXPECT_EQ(result, "control 0 ZYL Smart Engine unavailable");
    EXPECT_FALSE(session->submitted());
  });
}

}  // namespace

namespace {

TEST_F(LocalDesktopHostPeerInNetns, AnApprovedSmartSessionRelaysThePlayersNegotiationToTheHost) {
  withHostPeer({"--control-port", "0", "--engine", "real", "--local-engine", "smart", "--codecs", "proven"}, [&] {
    if (!ready.value("smart", false)) GTEST_SKIP() << "the peer's WebRTC library did not load";
    pairWithHost();
    const auto session = partsSession(0x10A);
    const ZYLLocalDesktopMedia media = start(*session);
    ASSERT_TRUE(media.smart.has_value());
    const auto& setup = *media.smart;
    const Json configuration = Json::parse(std::string(setup.configuration.begin(), setup.configuration.end()));
    EXPECT_EQ(configuration.at("native_session_id"), session->lease()->sessionID);

    zyl::desktop::RtcNegotiation negotiation(configuration, zyl::platform::monotonicNow() + 60s, [] { return true; });
    negotiation.push(zyl::test::negotiation::offer());
    const std::string frame = negotiation.request().dump();
    const Bytes request(frame.begin(), frame.end());
    // The host answers "not ready" until its side of the attempt exists.
    std::optional<Bytes> answer;
    const auto limit = zyl::platform::monotonicNow() + 30s;
    while (!(answer = setup.exchange(request)) && zyl::platform::monotonicNow() < limit)
      zyl::platform::sleepFor(100ms);
    ASSERT_TRUE(answer.has_value());
    const Json reply = Json::parse(std::string(answer->begin(), answer->end()));
    EXPECT_EQ(reply.at("attempt_id"), session->clientID());
    EXPECT_EQ(reply.at("acknowledged"), 1);  // the host took the offer
    EXPECT_NO_THROW(negotiation.accept(reply)) << reply.dump();
    EXPECT_FALSE(negotiation.pending());
  });
}

}  // namespace
