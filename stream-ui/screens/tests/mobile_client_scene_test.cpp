// The scene over a real coordinator (scripted scan, codecs and network
// watcher) in a network of the test's own, so its receiver's fixed ports
// meet nobody else's: the screen follows the coordinator's presentation,
// its taps reach the coordinator, and the window's keys reach the
// controllers' keyboard.
#include "stream-ui/screens/mobile_client_scene.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

#include "platform/unique_fd.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "stream-ui/dashboards/device_list.hpp"
#include "stream-ui/dashboards/player_dashboard.hpp"
#include "stream-ui/look/device_card.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/screens/mobile_root_view.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;

// Holds a TCP port on every address, as the desktop player's listener does.
platform::UniqueFd holdPort(std::uint16_t port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 1) != 0) {
    return {};
  }
  return fd;
}

class MobileClientScene : public test::CoordinatorFixture {
 protected:
  void SetUp() override {
    if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the receiver's fixed ports need a network of the test's own";
    test::ensureLookApplication();
  }
  void TearDown() override {
    scene_.reset();
    QApplication::processEvents();
  }

  void start(std::vector<core::ZYLDiscoveredHost> hosts = {}) {
    core::ZYLDiscoverySnapshot snapshot;
    snapshot.hosts = std::move(hosts);
    scripted.answers.push_back({snapshot, std::nullopt});
    ZYLMobileClientScene::Dependencies dependencies;
    dependencies.defaults = defaults();
    dependencies.trustStore = trust;
    dependencies.scanner = scripted.scanner();
    dependencies.environment = environment(platform::Keychain(keychain_.root()));
    dependencies.desktopEnvironment = false;
    scene_ = std::make_unique<ZYLMobileClientScene>(std::move(dependencies));
    scene_->show();
    codecs.release();
  }
  // Runs the main queue and the event loop until `done`.
  void pumpUntil(const std::function<bool()>& done) {
    runUntil([&] {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      return done();
    });
  }
  ZYLDeviceList* list() const { return scene_->root()->playerDashboard()->deviceList(); }

  zyl::test::TempKeychain keychain_;
  std::unique_ptr<ZYLMobileClientScene> scene_;
};

TEST_F(MobileClientScene, ABusyReceiverPortIsShownAndTheClientRunsOn) {
  const auto held = holdPort(ZYLMobileCoordinator::kReceiverControlPort + 1);
  ASSERT_TRUE(held) << "the port was free to take";
  start();
  const auto shown = [&]() -> QLabel* {
    for (auto* label : scene_->window()->findChildren<QLabel*>()) {
      if (label->isVisible() && label->text().startsWith("Receiver failed: ")) return label;
    }
    return nullptr;
  };
  pumpUntil([&] { return shown() != nullptr; });
  ASSERT_NE(shown(), nullptr);
  EXPECT_GT(shown()->text().size(), QString("Receiver failed: ").size()) << "the cause is named";
  EXPECT_TRUE(scene_->window()->isVisible());
  EXPECT_EQ(scene_->window()->windowTitle(), "ZYL Stream");
  EXPECT_EQ(scene_->window()->size(), QSize(1024, 768));
}

TEST_F(MobileClientScene, TheWindowsKeysReachTheControllersAndACardTapReachesTheCoordinator) {
  auto desk = core::ZYLDiscoveredHost{};
  desk.id = "desk-1";
  desk.name = "Desk";
  desk.address = "127.0.0.1";
  desk.operatingSystem = "linux";
  desk.state = "available";
  desk.controlPort = 9;  // nobody answers there
  start({desk});
  pumpUntil([&] { return list()->cards().size() == 1; });
  const auto* card = list()->cards().front();
  EXPECT_EQ(card->look().name, "Desk");
  EXPECT_EQ(card->look().stateText, "Linux \u00b7 127.0.0.1");
  EXPECT_TRUE(card->isEnabled());

  // The window, active, feeds the controllers' keyboard by evdev code.
  auto& keyboard = platform::gamepad::KeyboardSource::shared();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(scene_->window(), &activate);
  pumpUntil([&] { return keyboard.connected(); });
  mainQueue.runPending();
  // In place of the controllers' own handler, which the connection installed.
  std::vector<std::pair<std::uint16_t, bool>> keys;
  keyboard.setKeyHandler([&](std::uint16_t usage, bool pressed) { keys.emplace_back(usage, pressed); });
  // X's keycode 38 is evdev 30, the A key.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : scene_->window();
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  pumpUntil([&] { return keys.size() >= 2; });
  EXPECT_EQ(keys, (std::vector<std::pair<std::uint16_t, bool>>{{0x04, true}, {0x04, false}}))
      << "each key once, though it passes up the parents";
  keyboard.setKeyHandler({});

  // The tap launches a desktop session, which cannot reach the host: the
  // coordinator's failure comes back as the screen's alert.
  pumpUntil([&] { return scene_->coordinator()->presentation()->receiverState == ZYLReceiverState::ready; });
  const_cast<ZYLDeviceCard*>(card)->click();
  pumpUntil([&] {
    const auto& notice = scene_->root()->model().connectionNotice();
    return notice && notice->kind() == ZYLConnectionNoticeKind::failed && scene_->root()->noticeAlert();
  });
}

}  // namespace
}  // namespace zyl::ui
