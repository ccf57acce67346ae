// Local pairing from the player role with our own host service in a process
// of its own (`zyl-test-host-peer`), whose user accepts or declines, in the
// test process's own network.
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::ui {
namespace {

using T = ZYLMobileCoordinatorTesting;

class CoordinatorLocalPairing : public test::CoordinatorFixture {
 protected:
  void SetUp() override {
    if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the host peer's fixed ports need a network of the test's own";
    peer.emplace(ZYL_TEST_HOST_PEER, std::vector<std::string>{"--control-port", "0", "--input-port", "0"},
                 std::map<std::string, std::string>{}, true);
    ready = zyl::test::awaitHostEvent(*peer, &mainQueue, "ready");
    ASSERT_TRUE(ready.contains("hostId")) << "the host peer never came up";
    hostID = ready.at("hostId").get<std::string>();
    coordinator = make(ZYLUIRole::player);
    settle(coordinator);
    auto host = test::host(hostID, "Studio", "linux", "online", "127.0.0.1");
    host.controlPort = ready.at("controlPort").get<std::uint16_t>();
    host.mode = "desktop";
    core::ZYLDiscoverySnapshot snapshot;
    snapshot.hosts = {host};
    T::setSnapshot(*coordinator, snapshot);
    T::apply(*coordinator, snapshot);
  }
  void TearDown() override {
    if (!peer) return;
    peer->write("quit\n");
    EXPECT_TRUE(zyl::test::awaitHostEvent(*peer, &mainQueue, "quit").contains("event"));
    EXPECT_EQ(peer->wait(std::chrono::seconds(60)), 0);
  }

  // Asks the host to pair; returns once its user was asked.
  void askHost() {
    coordinator->pairDevice(coordinator->presentation()->devices.at(0), "");
    const auto now = coordinator->presentation();
    ASSERT_TRUE(now->connectionNotice);
    EXPECT_EQ(now->connectionNotice->kind(), ZYLConnectionNoticeKind::connecting);
    EXPECT_EQ(now->connectionNotice->title(), "Pairing with Studio");
    EXPECT_EQ(now->connectionNotice->message(), "Waiting for approval.");
    EXPECT_TRUE(now->pairingBusy);
    EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::connecting);
    ASSERT_TRUE(zyl::test::awaitHostEvent(*peer, &mainQueue, "request").contains("event"));
  }

  std::optional<zyl::test::ChildProcess> peer;
  platform::Json ready;
  std::string hostID;
  std::shared_ptr<ZYLMobileCoordinator> coordinator;
};

TEST_F(CoordinatorLocalPairing, TheHostsAcceptSelectsAndListsIt) {
  askHost();
  peer->write("decide accept\n");
  runUntil([&] { return !coordinator->presentation()->pairingBusy; });
  auto now = coordinator->presentation();
  EXPECT_EQ(now->selectedDeviceID, hostID);
  EXPECT_FALSE(now->connectionNotice);
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
  EXPECT_FALSE(T::pendingPairing(*coordinator));
  runUntil([&] {
    for (const auto& row : coordinator->presentation()->trustedDevices)
      if (row.id() == hostID && row.localPeer()) return true;
    return false;
  });
}

TEST_F(CoordinatorLocalPairing, TheHostsDeclineShowsPairingFailed) {
  askHost();
  peer->write("decide decline\n");
  runUntil([&] { return !coordinator->presentation()->pairingBusy; });
  const auto now = coordinator->presentation();
  ASSERT_TRUE(now->connectionNotice);
  EXPECT_EQ(now->connectionNotice->kind(), ZYLConnectionNoticeKind::failed);
  EXPECT_EQ(now->connectionNotice->title(), "Pairing failed");
  EXPECT_FALSE(now->connectionNotice->message().empty());
  EXPECT_FALSE(now->selectedDeviceID);
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
}

TEST_F(CoordinatorLocalPairing, AnAcceptAfterTheWaitingNoticeWasRejectedSelectsNothing) {
  askHost();
  coordinator->rejectConnectionNotice(*coordinator->presentation()->connectionNotice);
  auto now = coordinator->presentation();
  EXPECT_FALSE(now->connectionNotice);
  EXPECT_FALSE(now->pairingBusy);
  EXPECT_FALSE(T::pendingPairing(*coordinator));
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
  peer->write("decide accept\n");
  ASSERT_TRUE(zyl::test::awaitHostEvent(*peer, &mainQueue, "decided").contains("event"));
  // A list read asked now lands after anything the late accept could do.
  const auto before = coordinator->presentation();
  T::refreshTrustedDevices(*coordinator);
  runUntil([&] { return coordinator->presentation() != before; });
  now = coordinator->presentation();
  EXPECT_FALSE(now->selectedDeviceID);
  EXPECT_FALSE(now->connectionNotice);
}

}  // namespace
}  // namespace zyl::ui
