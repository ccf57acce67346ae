// The session against the real host service in another process, inside a
// network namespace of the test's own: the player pairs through the real
// pairing requester (the host's user accepts), then asks the host for its
// connection capabilities through one request exchange.
#include <gtest/gtest.h>

#include <future>

#include "smart-bridge/capability/capability_document.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/local/local_pairing_requester.hpp"
#include "tests/support/host_peer/host_peer_test.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;
using zyl::platform::Json;

class LocalDesktopHostPeerInNetns : public zyl::test::HostPeerTest {
 protected:
  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
};

TEST_F(LocalDesktopHostPeerInNetns, APairedPlayerGetsTheHostsConnectionCapabilities) {
  withHostPeer({"--control-port", "0"}, [&] {
    const std::string hostID = ready.at("hostId");
    const auto port = ready.at("controlPort").get<std::uint16_t>();
    auto identity = std::make_shared<ZYLDeviceIdentity>("com.zyl.test.player",
                                                        zyl::platform::Keychain(folder.path() / "player"));
    auto store = ZYLTrustStore::create("com.zyl.test.player");

    auto paired = std::async(std::launch::async, [&] {
      return ZYLLocalPairing::pair("127.0.0.1", port, hostID, "Desk", "linux", "player-1", "Player",
                                   ZYLLocalRole::player, *identity, store);
    });
    ASSERT_FALSE(awaitEvent("request").empty());
    host->write("decide accept\n");
    ASSERT_EQ(paired.wait_for(60s), std::future_status::ready);
    const ZYLLocalTrustRecord record = paired.get();
    EXPECT_EQ(record.key, ready.at("hostKey"));

    ZYLDiscoveredHost desk;
    desk.id = hostID;
    desk.name = "Desk";
    desk.address = "127.0.0.1";
    desk.controlPort = port;
    desk.operatingSystem = "linux";
    const auto session = ZYLLocalDesktopSession::create(desk, record, "player-1", "Player", identity, store);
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
