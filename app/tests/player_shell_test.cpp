// The stand-in shell's "Connect to Host…" against the real host service in
// another process, in the test's own network: the address typed into the
// question reaches the host, whose user accepts the first stream and
// approves the session, and the player's session window opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/player_shell.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/session/tests/real_host_session_test.hpp"
#include "stream-player/window/local_player_draft.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/streaming_request_view.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "tests/support/offscreen_application.hpp"

namespace zyl::app {
namespace {

using namespace std::chrono_literals;

// The shell and its statuses live on the fixture because the test's first callable creates and
// drives the shell, while its second one quits and destroys it.
class PlayerShellRealHost : public test::RealHostSessionTest {
 protected:
  // Qt needs its application object before the first QWidget is made, and the fixture's
  // constructor runs ahead of the test body.
  PlayerShellRealHost() { zyl::test::OffscreenApplication::ensure(); }
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }

  // Runs the main queue and Qt's events until `done`; false after `within`.
  bool pumpQt(const std::function<bool()>& done, std::chrono::milliseconds within = 60s) {
    // Qt's events run before each check of `done`, so a window opened by a queued event already
    // counts in that same check.
    return pump([&] {
      QCoreApplication::processEvents();
      return done();
    }, within);
  }
  // Filled by the shell's status callback; the last entry explains a wait that timed out.
  std::vector<std::string> statuses;
  std::unique_ptr<PlayerShell> shell;
};

TEST_F(PlayerShellRealHost, ConnectToHostOpensTheSessionWindow) {
  // The receiver port comes from the shell's own constant, so both processes agree on it. Consent
  // "ask" makes the host wait for the answers written below.
  withHostPeer({"--engine", "real", "--codecs", "proven", "--local-consent", "ask", "--control-port", "48301",
                "--receiver-port", std::to_string(PlayerShell::kPlayerPort), "--input-port", "48302"},
               [&] {
                 QWidget parent;
                 bool mainShown = false;
                 shell = std::make_unique<PlayerShell>(
                     false, &parent, [&] { mainShown = true; }, [] {},
                     [this](const std::string& text) { statuses.push_back(text); });
                 auto& workspace = shell->workspace();
                 // Set before the question is answered, since accepting it starts the connection.
                 workspace.desktop->listenAddress = "127.0.0.1";
                 workspace.desktop->decoderCapabilities = test::realDecoders;

                 shell->askForHost();
                 auto* question = parent.findChild<QInputDialog*>();
                 ASSERT_NE(question, nullptr);
                 // The blanks around the address are deliberate: typed text with stray spaces must
                 // still reach the host.
                 question->setTextValue(" 127.0.0.1 ");
                 question->accept();
                 // Nothing is pumped after accept(), so the computer must be listed and selected
                 // by the time that call returns.
                 ASSERT_EQ(workspace.computers.current()->size(), 1u);
                 const std::string id = workspace.computers.current()->front().id;
                 EXPECT_EQ(*workspace.selected.current(), id);

                 auto& windows = static_cast<player::QtPlayerWindows&>(*workspace.windows);
                 const std::string firstKey = "local-first:" + id;
                 ASSERT_TRUE(pumpQt([&] { return windows.widget(firstKey) != nullptr; }))
                     << (statuses.empty() ? "" : statuses.back());
                 auto* draft = windows.widget(firstKey)->findChild<player::LocalPlayerDraft*>();
                 ASSERT_NE(draft, nullptr);
                 draft->view().primaryButton()->click();

                 // The host asks twice, in this order: first to let the player's stream in, then
                 // to approve the desktop session. Each answer is written only after its event has
                 // arrived.
                 ASSERT_FALSE(awaitEvent("request").empty());
                 host->write("decide accept\n");
                 ASSERT_FALSE(awaitEvent("desktopRequest").empty()) << (statuses.empty() ? "" : statuses.back());
                 host->write("approve\n");
                 ASSERT_TRUE(pumpQt([&] { return windows.widget(player::PlayerWorkspace::sessionKey(id)) != nullptr; }))
                     << (statuses.empty() ? "" : statuses.back());
                 EXPECT_EQ(statuses.front(), "Waiting");
                 EXPECT_FALSE(mainShown);
               },
               [&] {
                 if (shell) shell->quit();
                 // The predicate never holds, so this runs the queue for the full 200 ms, giving
                 // work left by quit() time to finish before the shell is destroyed.
                 pump([] { return false; }, 200ms);
                 shell.reset();
               });
}

}  // namespace
}  // namespace zyl::app
