// A host in a process of its own (our host service in zyl-test-host-peer,
// inside the test's own network) asks this player to receive its stream:
// the player's trusted devices window opens by itself in the stream-only
// form, and accepting there answers the host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <chrono>
#include <memory>
#include <string>

#include "platform/json.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/shell/local_request_decisions.hpp"
#include "stream-player/shell/local_trusted_devices.hpp"
#include "stream-player/shell/tests/peer_events.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/private_network.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using platform::Json;
using shell_test::awaitEvent;
using shell_test::settle;

// Runs the real player side of the workspace against a host in a second process, while this
// process's own host role gets a scripted service. make() builds the workspace, the test waits for
// the player's local access and only then starts the peer, because the request needs a listener to
// reach. One stream request is then followed from the window it opens to the answer that the peer
// reports. Keys and data live in a temporary folder for the length of the test.
class LocalTrustedRealPeer : public ::testing::Test {
 protected:
  void SetUp() override { host::test::testApplication(); }

  // Scanning, inspection, login item and exit are replaced by inert callbacks, so a scan finds no
  // other computer and an exit request leaves the test process running. makeHost holds a pointer
  // to the fixture, which therefore has to outlive the workspace.
  std::shared_ptr<UnifiedWorkspace> make() {
    UnifiedWorkspace::Dependencies made;
    made.makeHost = [this](bool review) {
      host::ZYLHostRole::Dependencies role;
      role.service = service;
      role.prepareCodecs = [] {};
      role.loadIdentity = [] {};
      role.log = [](const std::string&) {};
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
  // A static coroutine without parameters keeps no reference to the fixture or to the lambda that
  // started it, so it may be resumed after either is gone.
  static PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> noHosts() { co_return core::ZYLDiscoverySnapshot{}; }

  // Must stay the first member: the environment values below are built from its path, and members
  // are initialized in declaration order.
  zyl::test::TempFolder folder;
  // The player's identity, trust stores and local store stay in the folder.
  zyl::test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  std::shared_ptr<host::test::ScriptedHostService> service = std::make_shared<host::test::ScriptedHostService>();
};

TEST_F(LocalTrustedRealPeer, AHostsStreamRequestOpensTheStreamOnlyWindowAndAcceptingAnswersTheHost) {
  if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "a network of the test process's own needs root";
  auto app = make();
  app->startFrontend();
  ASSERT_TRUE(settle([&] { return app->player->desktop->localAccess() != nullptr; })) << "no player listener";

  test::ChildProcess peer(ZYL_TEST_HOST_PEER, {"--receiver-port", std::to_string(UnifiedWorkspace::kDesktopPort)},
                          {}, true);
  ASSERT_FALSE(awaitEvent(peer, "ready").empty()) << "the host peer never came up";
  peer.write("stream 127.0.0.1 " + std::to_string(UnifiedWorkspace::kDesktopPort) + " 3\n");

  ASSERT_TRUE(settle([&] {
    return app->trustedWindow && app->trustedWindow->isVisible() &&
           app->trustedWindow->objectName() == "local-trusted:Player";
  })) << "the window never opened";
  // The workspace may delete the window once the request is answered. QPointer then turns null,
  // which the last wait counts as closed.
  QPointer<QWidget> window = app->trustedWindow;
  EXPECT_EQ(window->width(), 640);
  auto* content = window->findChild<LocalTrustedDevices*>();
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(settle([&] { return content->requestCard() != nullptr; }));
  EXPECT_TRUE(content->model().state().streamOnly());
  ASSERT_TRUE(settle([&] { return window->windowTitle() == "Streaming request"; }));
  auto* decision = content->requestCard()->findChild<LocalIncomingDecision*>();
  ASSERT_NE(decision, nullptr);
  decision->acceptButton()->click();

  const Json answered = awaitEvent(peer, "streamRequested");
  ASSERT_FALSE(answered.empty()) << "the host never heard back";
  EXPECT_TRUE(answered.value("ok", false)) << answered.dump();
  EXPECT_TRUE(settle([&] { return !window || !window->isVisible(); })) << "the window stayed open";

  // The player goes down while the peer still runs. The peer is then told to quit, and its event
  // is read before its exit code is checked.
  app->player->shutdown();
  peer.write("quit\n");
  EXPECT_FALSE(awaitEvent(peer, "quit").empty());
  EXPECT_EQ(peer.wait(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace zyl::player
