// The unified workspace's player role against the real host service in
// another process, in the test's own network: a computer at the host's
// address is requested as its row's button does, the host's user accepts
// the first stream and approves the session, and the player's session
// window opens. The workspace's own host role runs over a scripted service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/session/tests/real_host_session_test.hpp"
#include "stream-player/window/local_player_draft.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/streaming_request_view.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "tests/support/offscreen_application.hpp"

namespace zyl::app {
namespace {

using namespace std::chrono_literals;

// Joins two programs: the host peer in its own process, steered by lines written to it and events
// read back, and the workspace in this process, steered through its widgets.
class UnifiedWorkspaceRealHost : public test::RealHostSessionTest {
 protected:
  // Qt widgets need an application object, so it is ensured before any test body builds a window.
  UnifiedWorkspaceRealHost() { zyl::test::OffscreenApplication::ensure(); }
  // Fixes the language, because the test later finds a button by its Indonesian name.
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }

  // Runs the main queue and Qt's events until `done`; false after `within`.
  bool pumpQt(const std::function<bool()>& done, std::chrono::milliseconds within = 60s) {
    // Qt's events are handled inside the condition, just before `done` is asked, so one thread
    // serves both queues and `done` sees the effect of the events.
    return pump([&] {
      QCoreApplication::processEvents();
      return done();
    }, within);
  }
  // The workspace with its host role over the scripted service.
  std::shared_ptr<player::UnifiedWorkspace> make() {
    player::UnifiedWorkspace::Dependencies dependencies;
    // Each call builds a role with a scripted service of its own. The codec, identity and log
    // hooks are empty, so they do no work during the test.
    dependencies.makeHost = [](bool review) {
      host::ZYLHostRole::Dependencies role;
      role.service = std::make_shared<host::test::ScriptedHostService>();
      role.prepareCodecs = [] {};
      role.loadIdentity = [] {};
      role.log = [](const std::string&) {};
      return std::make_unique<host::ZYLHostRole>(review, std::move(role));
    };
    // Does nothing, so the termination requested at the end cannot end the test process through
    // this hook.
    dependencies.exit = [](int) {};
    // Both settings stores are given the fixture's folder.
    dependencies.standard = platform::UserDefaults("standard", folder.path());
    dependencies.playerSuite = player::PlayerWorkspace::suite(false, folder.path());
    return player::UnifiedWorkspace::create(false, std::move(dependencies));
  }
  // An id without a result gives an empty string, which callers read as no status yet. Needs `app`
  // to be set.
  std::string result(const std::string& id) const {
    const auto results = app->player->results.current();
    const auto found = results->find(id);
    return found == results->end() ? "" : found->second;
  }
  std::shared_ptr<player::UnifiedWorkspace> app;
  std::vector<std::string> statuses;
};

TEST_F(UnifiedWorkspaceRealHost, RequestingAComputerAtTheHostsAddressOpensTheSessionWindow) {
  // `--local-consent ask` goes with the two answers written to the host below. The receiver port
  // comes from the workspace's own constant, so it follows a change there.
  withHostPeer({"--engine", "real", "--codecs", "proven", "--local-consent", "ask", "--control-port", "48301",
                "--receiver-port", std::to_string(player::UnifiedWorkspace::kDesktopPort), "--input-port", "48302"},
               [&] {
                 app = make();
                 auto& workspace = *app->player;
                 workspace.desktop->listenAddress = "127.0.0.1";
                 workspace.desktop->decoderCapabilities = test::realDecoders;

                 ASSERT_NE(workspace.localPairPeer("127.0.0.1"), nullptr);
                 // Pairing alone must leave one computer in the list, already selected; its id
                 // keys the results and windows below.
                 ASSERT_EQ(workspace.computers.current()->size(), 1u);
                 const std::string id = workspace.computers.current()->front().id;
                 EXPECT_EQ(*workspace.selected.current(), id);
                 // Registered before the request so that the first status is caught. Empty texts
                 // and repeats in a row are dropped: "", "Waiting", "Waiting" leaves one
                 // "Waiting".
                 const auto watch = workspace.observeChanges([&] {
                   const auto shown = result(id);
                   if (!shown.empty() && (statuses.empty() || statuses.back() != shown)) statuses.push_back(shown);
                 });
                 workspace.showRequest(id);

                 // An unchecked cast: it holds only while the workspace's windows are the Qt ones.
                 auto& windows = static_cast<player::QtPlayerWindows&>(*workspace.windows);
                 const std::string firstKey = "local-first:" + id;
                 ASSERT_TRUE(pumpQt([&] { return windows.widget(firstKey) != nullptr; })) << result(id);
                 auto* draft = windows.widget(firstKey)->findChild<player::LocalPlayerDraft*>();
                 ASSERT_NE(draft, nullptr);
                 draft->view().primaryButton()->click();

                 // Each answer is written only after the host has reported the matching question:
                 // first the stream request, then the desktop session.
                 ASSERT_FALSE(awaitEvent("request").empty());
                 host->write("decide accept\n");
                 ASSERT_FALSE(awaitEvent("desktopRequest").empty()) << result(id);
                 host->write("approve\n");
                 ASSERT_TRUE(pumpQt([&] { return windows.widget(player::PlayerWorkspace::sessionKey(id)) != nullptr; }))
                     << result(id);
                 ASSERT_FALSE(statuses.empty());
                 // Checks the first entry, since later statuses may have followed by the time the
                 // window opens.
                 EXPECT_EQ(statuses.front(), "Waiting");
                 {
                   const std::string key = player::PlayerWorkspace::sessionKey(id);
                   QPushButton* stop = nullptr;
                   std::string names;
                   // Searches again on each pass because the buttons may appear after the window.
                   // Clearing `names` makes a failure list only the last pass's buttons.
                   const bool found = pumpQt([&] {
                     names.clear();
                     if (!windows.widget(key)) return false;
                     for (auto* button : windows.widget(key)->findChildren<QPushButton*>()) {
                       names += button->accessibleName().toStdString() + "|";
                       if (button->accessibleName() == "Hentikan") stop = button;
                     }
                     return stop != nullptr;
                   }, 20s);
                   ASSERT_TRUE(found) << "no Stop among the session's buttons: " << names;
                   stop->click();
                   // The click must bring up a sheet on the session window, not end the session
                   // straight away.
                   EXPECT_TRUE(pumpQt([&] { return windows.hasSheet(key); }, 10s)) << "the toolbar's Stop asks first";
                 }
                 EXPECT_FALSE(app->mainWindow->isVisible()) << "the request opens no main window";
               },
               [&] {
                 // `app` is still null if the body never got as far as making it.
                 if (app) app->requestTermination(player::QuitSource::shutdown);
                 // The condition is never true, so this runs the main queue for the full 200 ms,
                 // giving work queued by the termination a chance to run before `app` is released.
                 pump([] { return false; }, 200ms);
                 app.reset();
               });
}

}  // namespace
}  // namespace zyl::app
