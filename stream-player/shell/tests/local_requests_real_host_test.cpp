// A player in a process of its own (zyl-test-player-peer, inside the test's
// own network) asks the host role of this process to pair through the
// player's peer connection: the host role runs over the real host service
// (display 1 of a fake display, the scripted engine worker), its trusted
// devices window opens by itself, and accepting there leaves the pairing in
// both stores.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/shell/local_request_decisions.hpp"
#include "stream-player/shell/local_trusted_devices.hpp"
#include "stream-player/shell/tests/peer_events.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/fake_display_host.hpp"
#include "tests/support/private_network.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using platform::Json;
using shell_test::awaitEvent;
using shell_test::settle;

// The player peer's listener, off the workspace player's own port.
constexpr std::uint16_t kPeerPort = UnifiedWorkspace::kDesktopPort + 1;

class LocalTrustedRealHost : public ::testing::Test {
 protected:
  void SetUp() override { host::test::testApplication(); }
  void TearDown() override {
    if (app) {
      app->player->shutdown();
      bool down = false;
      app->host->shutdown([&] { down = true; });
      EXPECT_TRUE(settle([&] { return down; })) << "the host role never shut down";
      app.reset();
    }
    if (peer) {
      peer->write("quit\n");
      EXPECT_FALSE(awaitEvent(*peer, "quit").empty());
      EXPECT_EQ(peer->wait(std::chrono::seconds(10)), 0);
    }
    service.reset();
  }

  // The workspace with its host role over a real service of this process.
  std::shared_ptr<UnifiedWorkspace> make() {
    service = host::HostService::create(zyl::test::fakeDisplayHost(folder.path() / "host", ZYL_ENGINE_FAKE_WORKER));
    UnifiedWorkspace::Dependencies made;
    made.makeHost = [this](bool review) {
      host::ZYLHostRole::Dependencies role;
      role.service = service;
      role.prepareCodecs = [] {};
      role.loadIdentity = [] { host::ZYLDeviceIdentity::loaded(); };
      role.deviceIdentity = []() -> const host::ZYLDeviceIdentity& { return host::ZYLDeviceIdentity::loaded(); };
      role.hasDesktopSource = [] { return true; };
      role.log = [this](const std::string& line) { logged.push_back(line); };
      return std::make_unique<host::ZYLHostRole>(review, std::move(role));
    };
    made.standard = platform::UserDefaults("standard", folder.path());
    made.playerSuite = PlayerWorkspace::suite(false, folder.path());
    made.scanner = [] { return noHosts(); };
    made.startInspection = [] {};
    made.loginItem = [] { return LoginItemReading::notRegistered; };
    made.exit = [](int) {};
    return UnifiedWorkspace::create(false, std::move(made));
  }
  static PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> noHosts() { co_return core::ZYLDiscoverySnapshot{}; }

  // The local access exists before the service's start has opened the
  // control listener: a pairing asked in between is refused.
  bool hostReady() const {
    try {
      return app->host->localAccess() != nullptr && service->timerRunning();
    } catch (const std::exception&) {
      return false;
    }
  }

  zyl::test::TempFolder folder;
  // The host's identity, trust stores and local store stay in the folder.
  zyl::test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  zyl::test::ScopedEnvironment cache{"XDG_CACHE_HOME", (folder.path() / "cache").string()};
  zyl::test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  std::shared_ptr<host::HostService> service;
  std::shared_ptr<UnifiedWorkspace> app;
  std::unique_ptr<zyl::test::ChildProcess> peer;
  std::vector<std::string> logged;
};

TEST_F(LocalTrustedRealHost, APlayersPairingRequestOpensTheHostWindowAndAcceptingStoresTheRecordOnBothSides) {
  if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the fixed ports need a network of the test process's own";
  app = make();
  app->startFrontend();
  ASSERT_TRUE(settle([&] { return hostReady(); })) << (logged.empty() ? "the host never got ready" : logged.back());

  peer = std::make_unique<zyl::test::ChildProcess>(
      ZYL_TEST_PLAYER_PEER, std::vector<std::string>{"--port", std::to_string(kPeerPort)},
      std::map<std::string, std::string>{}, true);
  ASSERT_FALSE(awaitEvent(*peer, "ready").empty()) << "the player peer never came up";
  peer->write("pair 127.0.0.1 " + std::to_string(host::HostControlServer::kPort) + "\n");

  ASSERT_TRUE(settle([&] {
    return app->trustedWindow && app->trustedWindow->isVisible() &&
           app->trustedWindow->objectName() == "local-trusted:Host";
  })) << "the window never opened";
  QPointer<QWidget> window = app->trustedWindow;
  EXPECT_EQ(window->width(), 840);
  auto* content = window->findChild<LocalTrustedDevices*>();
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(settle([&] {
    return content->requestCard() && content->requestCard()->findChild<LocalIncomingDecision*>();
  }));
  EXPECT_TRUE(service->localRecords().empty()) << "paired before the host's user accepted";
  content->requestCard()->findChild<LocalIncomingDecision*>()->acceptButton()->click();

  const Json paired = awaitEvent(*peer, "paired");
  ASSERT_FALSE(paired.empty()) << "the player never heard back";
  ASSERT_TRUE(paired.value("ok", false)) << paired.dump();
  EXPECT_EQ(paired.value("hostId", ""), service->hostID());

  // One record each, about the other side, of the same pairing.
  const auto hostRecords = service->localRecords();
  ASSERT_EQ(hostRecords.size(), 1u);
  const Json& playerRecords = paired.at("records");
  ASSERT_EQ(playerRecords.size(), 1u);
  EXPECT_EQ(hostRecords[0].id, paired.value("localId", ""));
  EXPECT_EQ(hostRecords[0].key, paired.value("localKey", ""));
  EXPECT_EQ(hostRecords[0].peerRole, "player");
  EXPECT_EQ(playerRecords[0].value("id", ""), service->hostID());
  EXPECT_EQ(playerRecords[0].value("pairId", ""), hostRecords[0].pairId);
  EXPECT_FALSE(hostRecords[0].pairId.empty());

  // The window stays and lists the new player, its request gone.
  EXPECT_TRUE(settle([&] { return content->rows().size() == 1 && content->requestCard() == nullptr; }));
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace zyl::player
