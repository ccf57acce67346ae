// The session window against the real host service in another process,
// inside a network namespace of the test's own: the workspace asks for a
// first stream, the host's user accepts and approves, the host calls the
// player back with its native stream of the synthetic test pattern, and the
// session window (the Qt window port with this window's content) opens by
// itself, shows the pattern, and its stop button's confirmation ends the
// session at the host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gamepad/fake_gamepad.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/tests/real_host_session_test.hpp"
#include "stream-player/window/desktop_video_view.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/session_tool_view.hpp"
#include "stream-player/window/session_toolbar.hpp"
#include "stream-player/window/session_view.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "stream-ui/view/video_surface.hpp"
#include "tests/support/offscreen_application.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kListenerPort = 28001;

PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> noHosts() { co_return core::ZYLDiscoverySnapshot{}; }

class SessionViewRealPeer : public zyl::test::RealHostSessionTest {
 protected:
  SessionViewRealPeer() { zyl::test::OffscreenApplication::ensure(); }
  void SetUp() override {
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
    PlayerStyle::registerFonts();
  }

  // Both queues until `done`.
  bool settle(const std::function<bool()>& done, std::chrono::milliseconds within = 60s) {
    return pump([&] {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      return done();
    }, within);
  }

  std::shared_ptr<PlayerWorkspace> workspace() {
    player = PlayerWorkspace::create(false, PlayerWorkspace::suite(false, folder.path() / "suite"), kListenerPort,
                                     noHosts, [] {});
    port = std::make_shared<QtPlayerWindows>(PlayerWorkspace::suite(false, folder.path() / "suite"));
    port->contents.session = SessionView::content(player);
    port->contents.tool = SessionToolView::content(player);
    player->windows = port;
    player->gamepads = std::make_shared<platform::gamepad::FakeGamepadSystem>();
    player->desktop->listenAddress = "127.0.0.1";
    player->desktop->decoderCapabilities = zyl::test::realDecoders;
    player->desktop->mainScreen = [] { return std::optional<DisplayInfo>(DisplayInfo{60, 1920, 1080, 1}); };
    return player;
  }
  void release() {
    if (player) player->shutdown();
    settle([] { return false; }, 200ms);
    port.reset();
    player.reset();
  }

  std::shared_ptr<PlayerWorkspace> player;
  std::shared_ptr<QtPlayerWindows> port;
};

TEST_F(SessionViewRealPeer, TheWindowOpensFromReadyShowsTheHostsPatternAndItsStopEndsTheSessionAtTheHost) {
  withHostPeer(
      // Input logged, not injected: the host has nothing to ask a permission for.
      {"--engine", "real", "--input-log", (folder.path() / "input.log").string(), "--codecs", "proven",
       "--local-consent", "ask", "--control-port", "48301", "--receiver-port", std::to_string(kListenerPort),
       "--input-port", "48302"},
      [&] {
        auto workspace = this->workspace();
        const std::string id = workspace->addComputer("Studio", "127.0.0.1", "Linux");
        workspace->showRequest(id);
        ASSERT_TRUE(settle([&] { return workspace->localDrafts.contains(id); })) << "never inspected";
        workspace->finishFirstLocal(id, 3);
        ASSERT_FALSE(awaitEvent("request").empty());
        host->write("decide accept\n");
        ASSERT_FALSE(awaitEvent("desktopRequest").empty());
        host->write("approve\n");
        ASSERT_FALSE(awaitEvent("desktopDecided").empty());

        const std::string key = PlayerWorkspace::sessionKey(id);
        ASSERT_TRUE(settle([&] { return port->isOpen(key); })) << "the window never opened";
        auto* view = port->widget(key)->findChild<SessionView*>();
        ASSERT_NE(view, nullptr) << "the window holds the session view";
        const auto record = workspace->desktop->context(id);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(settle([&] { return view->video() && view->video()->video(); }))
            << "no frame shown; presented: " << (record->presentation->frame.current() != nullptr)
            << ", video view: " << (view->video() != nullptr) << ", card: " << (view->card() != nullptr)
            << ", status: " << workspace->sessionStatus(id) << ", result: "
            << (workspace->results.current()->contains(id) ? workspace->results.current()->at(id) : "-");
        // Several frames: the band moves while the window looks on.
        const std::uint64_t first = view->video()->framesShown();
        ASSERT_TRUE(settle([&] { return view->video()->framesShown() >= first + 5; }));

        // The pattern: a dark ground (not the bars' black) with a light band.
        const QImage image = view->video()->grab().toImage();
        const QRect picture = view->video()->video()->view().geometry();
        int ground = 0;
        int lit = 0;
        for (int x = picture.left() + 2; x < picture.right() - 2; ++x) {
          const int value = qGray(image.pixel(x, picture.center().y()));
          if (value >= 8 && value <= 40) ++ground;
          if (value >= 150) ++lit;
        }
        EXPECT_GT(ground, picture.width() / 2) << "the pattern's dark ground";
        EXPECT_GT(lit, 0) << "the pattern's light band";
        std::filesystem::create_directories(ZYL_SCREENSHOT_DIR);
        port->widget(key)->grab().save(QString::fromStdString(std::string(ZYL_SCREENSHOT_DIR) + "/session-real-peer.png"));

        // Stop, then confirm on the window's sheet.
        QPushButton* stop = view->toolbar->button(host::ZYLHostRoleText::localizedCopy("Stop"));
        ASSERT_NE(stop, nullptr);
        stop->click();
        QMessageBox* sheet = nullptr;
        ASSERT_TRUE(settle([&] {
          sheet = port->widget(key) ? port->widget(key)->window()->findChild<QMessageBox*>() : nullptr;
          return sheet != nullptr;
        }));
        QPushButton* confirm = nullptr;
        for (auto* button : sheet->findChildren<QPushButton*>()) {
          if (button->text() == "Stop sesi") confirm = button;
        }
        ASSERT_NE(confirm, nullptr);
        confirm->click();
        ASSERT_TRUE(settle([&] { return !port->isOpen(key); })) << "the window stays";
        EXPECT_EQ(workspace->desktop->context(id), nullptr);
        // The host saw its lease end as stopped, and its own stop finds
        // nothing left to stop (read here: the usual reader fails on the
        // error event that says so).
        const auto ended = [](const platform::Json& event) { return event.value("event", "") == "desktopEnded"; };
        const auto seen = std::find_if(events.begin(), events.end(), ended);
        const platform::Json end = seen != events.end() ? *seen : awaitEvent("desktopEnded");
        EXPECT_EQ(end.value("state", ""), "stopped") << end.dump();
        host->write("stop\n");
        platform::Json answer;
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (!answer.contains("event") && std::chrono::steady_clock::now() < limit) {
          const auto line = host->readLine(5ms);
          if (line) answer = platform::Json::parse(*line, nullptr, false);
          if (!answer.is_object()) answer = platform::Json::object();
        }
        EXPECT_EQ(answer.value("event", ""), "error") << answer.dump() << ": the host still runs the session";
        EXPECT_EQ(answer.value("error", ""), "no desktop session runs");
      },
      [&] { release(); });
}

}  // namespace
}  // namespace zyl::player
