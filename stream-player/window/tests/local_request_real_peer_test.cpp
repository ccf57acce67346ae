// The host's outgoing request panel over the host role's own start step,
// against a real player in another process: the host service runs here (on
// display 1 of a fake display, with the scripted engine worker), the host's
// main window casts to the player, the service dials the player's own
// listener, and the test decides as the player's user. Both sides keep
// their fixed ports, in the test process's own network.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/local_outgoing_request_panel.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/streaming_request_view.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/fake_display_host.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/offscreen_application.hpp"
#include "tests/support/private_network.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using window_test::showsText;
using window_test::tr;
using window_test::visibleButtons;

class LocalOutgoingRequestPanelRealPeer : public ::testing::Test {
 protected:
  LocalOutgoingRequestPanelRealPeer() { zyl::test::OffscreenApplication::ensure(); }
  void SetUp() override {
    host::apply(host::HostAppearancePreference::light);
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
    PlayerStyle::registerFonts();
  }
  void TearDown() override {
    panel.reset();
    // The role shuts its service down; a service made without a role is shut down alone.
    bool down = !service;
    if (role) role->shutdown([&] { down = true; });
    else if (service) service->shutdownForQuit([&] { down = true; });
    EXPECT_TRUE(pump([&] { return down; }));
    role.reset();
    main.reset();
    service.reset();
    if (player) {
      player->write("quit\n");
      EXPECT_FALSE(awaitEvent("quit").empty());
      EXPECT_EQ(player->wait(10s), 0);
    }
    queue.runPending();
  }

  // Runs the main queue and Qt's events until `done`; false after 60 s.
  bool pump(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      const bool ran = queue.runPending() > 0;
      QCoreApplication::processEvents();
      if (!ran) std::this_thread::sleep_for(2ms);
    }
    queue.runPending();
    return true;
  }
  Json awaitEvent(const std::string& name) { return zyl::test::awaitHostEvent(*player, &queue, name, &events); }

  // The player in its process, then the host role over a service of this
  // process's own, started, with the player as its one local destination
  // and the panel the shell would open for it.
  void start() {
    screen = zyl::test::XvfbServer::start();
    ASSERT_TRUE(screen) << "no Xvfb";
    display.emplace("DISPLAY", screen->display());
    player = std::make_unique<zyl::test::ChildProcess>(ZYL_TEST_PLAYER_PEER, std::vector<std::string>{},
                                                       std::map<std::string, std::string>{}, true);
    const Json ready = awaitEvent("ready");
    ASSERT_FALSE(ready.empty()) << "the player peer never came up";
    destination = {ready.at("id"), "Ruang Tamu", "127.0.0.1", ready.at("port").get<std::uint16_t>(), true};

    auto options = zyl::test::fakeDisplayHost(folder.path() / "host", ZYL_ENGINE_FAKE_WORKER);
    // The source the person picks is a display of the test's screen: the
    // fake display answers for it.
    options.system.geometry = [](std::uint32_t display) {
      auto geometry = host::lease_test::record().geometry;
      geometry.display = display;
      return geometry;
    };
    service = host::HostService::create(std::move(options));
    host::ZYLHostRole::Dependencies dependencies;
    dependencies.service = service;
    dependencies.loadIdentity = [] { host::ZYLDeviceIdentity::loaded(); };
    dependencies.deviceIdentity = []() -> const host::ZYLDeviceIdentity& { return host::ZYLDeviceIdentity::loaded(); };
    dependencies.hasDesktopSource = [] { return true; };
    dependencies.log = [this](const std::string& line) { logged.push_back(line); };
    role = std::make_unique<host::ZYLHostRole>(false, dependencies);
    main = std::make_unique<QMainWindow>();
    main->setCentralWidget(role->mainView());
    role->attach(main.get(), nullptr);
    main->show();
    role->setOpenLocalRequest([this](const host::ZYLHostDestination& to, const std::string& source,
                                     const std::string& profile, int inputs, bool sendNow,
                                     host::ZYLHostRole::LocalRequestStart step) {
      panel = std::make_unique<LocalOutgoingRequestPanel>(to, source, profile, inputs, sendNow, main.get(),
                                                          std::move(step));
    });
    role->start();
    // The shell names what it discovered; the person picks the player.
    role->destinations({destination});
    QComboBox* picker = nullptr;
    for (auto* combo : main->findChildren<QComboBox*>()) {
      if (combo->findText("Ruang Tamu") >= 0) picker = combo;
    }
    ASSERT_NE(picker, nullptr) << "the player is not among the destinations";
    picker->setCurrentIndex(picker->findText("Ruang Tamu"));
    // The dashboard's other popup lists the screen's sources once they are read.
    QComboBox* sources = nullptr;
    for (auto* combo : main->findChildren<QComboBox*>()) {
      if (combo != picker && combo->isVisibleTo(main.get())) sources = combo;
    }
    ASSERT_NE(sources, nullptr);
    castButton = findButton(host::Tr("mac_start_streaming"));
    ASSERT_NE(castButton, nullptr);
    ASSERT_TRUE(pump([&] { return sources->isEnabled() && sources->count() > 0 && castButton->isEnabled(); }))
        << (logged.empty() ? windowTexts() : logged.back());
  }

  // The main window's visible labels, for a failure's message.
  std::string windowTexts() const {
    std::string texts;
    for (auto* label : main->findChildren<QLabel*>()) {
      if (label->isVisibleTo(main.get()) && !label->text().isEmpty()) texts += label->text().toStdString() + " | ";
    }
    return texts;
  }

  QPushButton* findButton(const std::string& text) const {
    for (auto* button : main->findChildren<QPushButton*>()) {
      if (button->text().toStdString() == text) return button;
    }
    return nullptr;
  }

  // Casts to the player and sends the panel's request with what it offers.
  void sendRequest() {
    castButton->click();
    ASSERT_TRUE(pump([&] { return panel != nullptr; })) << "no request panel; the window says: " << windowTexts();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(showsText(*panel, "Ruang Tamu"));
    ASSERT_EQ(visibleButtons(*panel), (std::vector<std::string>{tr("Batal"), tr("Send request")}))
        << "a player not yet paired is asked on the panel";
    panel->content().view().primaryButton()->click();
    EXPECT_EQ(visibleButtons(*panel), (std::vector<std::string>{tr("Cancel request")}));
  }

  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  zyl::test::ScopedEnvironment cache{"XDG_CACHE_HOME", (folder.path() / "cache").string()};
  zyl::test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string()};
  zyl::test::ScopedEnvironment buildBundle{"ZYL_BUNDLE_ROOT", std::string(ZYL_BUILD_ROOT)};
  platform::TestMainQueue queue;
  // The screen whose sources the host offers; its display is named before the host starts.
  std::unique_ptr<zyl::test::XvfbServer> screen;
  std::optional<zyl::test::ScopedEnvironment> display;
  std::unique_ptr<zyl::test::ChildProcess> player;
  std::vector<Json> events;
  host::ZYLHostDestination destination;
  std::shared_ptr<host::HostService> service;
  std::unique_ptr<QMainWindow> main;
  std::unique_ptr<host::ZYLHostRole> role;
  std::unique_ptr<LocalOutgoingRequestPanel> panel;
  QPushButton* castButton = nullptr;
  std::vector<std::string> logged;
};

TEST_F(LocalOutgoingRequestPanelRealPeer, ThePlayerAcceptsAndThePanelCloses) {
  if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the fixed ports need a network of the test process's own";
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(sendRequest());
  const Json request = awaitEvent("request");
  ASSERT_FALSE(request.empty()) << "the player was never asked";
  EXPECT_EQ(request.at("command"), "requestFirstStream");
  player->write("decide accept\n");
  ASSERT_FALSE(awaitEvent("decided").empty());
  ASSERT_TRUE(pump([&] { return !panel->isVisible(); })) << "the panel stayed open";
  EXPECT_FALSE(panel->fence()->current());
  EXPECT_TRUE(panel->content().controller().message().empty());
  // The committed stream becomes the player's session with this host.
  EXPECT_EQ(awaitEvent("session").value("id", ""), "local-" + service->hostID());
}

TEST_F(LocalOutgoingRequestPanelRealPeer, ThePlayerDeclinesAndThePanelShowsTheServicesText) {
  if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the fixed ports need a network of the test process's own";
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(sendRequest());
  ASSERT_FALSE(awaitEvent("request").empty()) << "the player was never asked";
  player->write("decide decline\n");
  ASSERT_FALSE(awaitEvent("decided").empty());
  const std::string declined =
      host::errorDescription(std::make_exception_ptr(smart::ZYLSmartError("declined", false, 0)));
  ASSERT_TRUE(pump([&] { return !panel->content().controller().message().empty(); }))
      << "the panel never heard the answer";
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->content().controller().message(), declined);
  EXPECT_TRUE(showsText(*panel, declined));
  EXPECT_EQ(visibleButtons(*panel), (std::vector<std::string>{tr("Tutup")}));
  window_test::saveScreenshot(*panel, "outgoing-request-declined-by-player");
  panel->content().view().dismissButton()->click();
  EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace zyl::player
