// The trusted local devices window in the unified workspace, on the test's
// own Xvfb: how it opens, replaces and keeps windows, where a failed open
// goes, a host request that opens it by itself and is accepted through its
// card, and the three forms of its content over real local stores.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/user_defaults.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/shell/local_request_decisions.hpp"
#include "stream-player/shell/local_trusted_devices.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/window/player_style.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using host::ZYLLocalAccess;
using host::ZYLLocalStore;
using platform::Json;
using test::key64;

// Turns the Qt event loop by hand until the condition holds, or gives up with false after 30
// seconds. The condition is tested before the clock and before any event is processed, so one that
// already holds returns true at once.
bool settle(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // Deferred deletes are sent separately because processEvents() does not deliver them while no
    // event loop is running. Without that step a QPointer to a discarded window would stay set.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Windows replaced or closed go with deleteLater().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// Pads the number with zeros to 32 lowercase hex digits: 5 gives 31 zeros and a 5, 1001 ends in
// 3e9. The 33rd byte of the buffer holds the terminating null.
std::string id32(unsigned number) {
  char text[33];
  std::snprintf(text, sizeof text, "%032x", number);
  return text;
}

// Looks only at the direct entries of the folder and throws if the folder does not exist, which is
// why SetUp() creates it first.
std::vector<std::filesystem::path> reviewFolders(const std::filesystem::path& in) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(in)) {
    if (entry.path().filename().string().starts_with("zyl-local-review-")) found.push_back(entry.path());
  }
  return found;
}

// Holds a host store and a player store with their access objects, and builds workspaces whose
// host role uses the scripted service. Requests are handed straight to the access objects, so no
// network or second process takes part. A test that wants the host role to see them sets the
// service's authority to hostAccess first.
class LocalTrustedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    host::test::testApplication();
    PlayerStyle::registerFonts();
    std::filesystem::create_directories(temporary);
    // The values are bit masks, one bit per toggle of the request card. The host's 3 covers
    // toggles 0 and 1, the player's 7 covers 0, 1 and 2. A test may install another handler over
    // these.
    hostAccess->install({.available = [] { return 3; }});
    playerAccess->install({.available = [] { return 7; }});
  }
  void TearDown() override {
    // The test body's own pointer is already gone here, so this releases the reference that make()
    // kept in the fixture.
    app.reset();
    settle([] { return true; });
  }

  // The workspace is both kept in the fixture and returned, so a test that wants it destroyed
  // early has to reset both pointers. The role shares the service object with the fixture, so
  // changes a test makes to the service later reach the running role.
  std::shared_ptr<UnifiedWorkspace> make(bool review) {
    UnifiedWorkspace::Dependencies made;
    made.makeHost = [this](bool inReview) {
      host::ZYLHostRole::Dependencies role;
      role.service = service;
      role.prepareCodecs = [] {};
      role.loadIdentity = [] {};
      role.log = [](const std::string&) {};
      return std::make_unique<host::ZYLHostRole>(inReview, std::move(role));
    };
    made.standard = platform::UserDefaults("standard", folder.path());
    made.playerSuite = PlayerWorkspace::suite(review, folder.path());
    made.scanner = [] { return noHosts(); };
    made.startInspection = [] {};
    made.loginItem = [] { return LoginItemReading::notRegistered; };
    made.exit = [](int) {};
    app = UnifiedWorkspace::create(review, std::move(made));
    return app;
  }
  static PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> noHosts() { co_return core::ZYLDiscoverySnapshot{}; }

  // Puts a pairing request from a player into the host's access, as if it had come from the given
  // address. The second id is the request number plus 1000, so small request numbers never collide
  // with it. A second player needs both another name and another key. A failed assertion here ends
  // only this helper, not the calling test.
  void askToPair(unsigned request, const std::string& player = "player-1", char key = 'b') {
    Json envelope = ZYLLocalAccess::envelope("requestPairing", id32(request), id32(request + 1000), player,
                                             "player", "host-1", key64('a'));
    envelope.update({{"label", "Ruang tamu"}, {"platform", "linux"},
                     {"inputDevices", host::ZYLLocalInputFlags::json(7)}});
    ASSERT_EQ(hostAccess->handle(envelope, key64(key), "10.0.0.7").at("state"), "pending");
  }

  // The content alone over the player's store, for the player's forms.
  std::unique_ptr<LocalTrustedDevices> playerContent() {
    TrustedDevicesWorld world;
    world.access = playerAccess;
    world.available = [] { return 7; };
    auto content = std::make_unique<LocalTrustedDevices>(TrustedDevices::create(std::move(world)));
    // The opening width depends on the requests pending at this moment, so a test of the
    // stream-only form has to hand in its request before calling this.
    content->resize(trustedOpeningSize("Player", playerAccess->pending()).width, 430);
    return content;
  }

  // Declared first because the temporary folder, the TMPDIR value and the store root are all
  // derived from its path during member initialization.
  zyl::test::TempFolder folder;
  std::filesystem::path temporary = folder.path() / "tmp";
  zyl::test::ScopedEnvironment tmpdir{"TMPDIR", temporary.string()};
  std::filesystem::path root = folder.path() / "Desktop";
  // Both stores share one root folder but differ in id, key and role. Each side's key is the one
  // the other side's requests are addressed to.
  std::shared_ptr<ZYLLocalStore> hostStore = std::make_shared<ZYLLocalStore>("host-1", key64('a'), "host", root);
  std::shared_ptr<ZYLLocalStore> playerStore =
      std::make_shared<ZYLLocalStore>("player-1", key64('b'), "player", root);
  std::shared_ptr<ZYLLocalAccess> hostAccess = std::make_shared<ZYLLocalAccess>(hostStore);
  std::shared_ptr<ZYLLocalAccess> playerAccess = std::make_shared<ZYLLocalAccess>(playerStore);
  std::shared_ptr<host::test::ScriptedHostService> service = std::make_shared<host::test::ScriptedHostService>();
  std::shared_ptr<UnifiedWorkspace> app;
};

TEST_F(LocalTrustedWindow, OpensReplacesOrKeepsTheWindowByRoleAndHowItWasAsked) {
  auto workspace = make(true);
  workspace->showTrustedDevices(std::string("Player"), false);
  // QPointer turns null if the window is deleted, so the check after the steps can accept either a
  // deleted or a hidden player window.
  QPointer<QWidget> player = workspace->trustedWindow;
  ASSERT_TRUE(player && player->isVisible());
  EXPECT_EQ(player->objectName(), "local-trusted:Player");
  EXPECT_EQ(player->size(), QSize(680, 430));
  EXPECT_EQ(player->windowTitle(), "Trusted devices");
  // Review mode works on a fresh, owner-only store of its own.
  const auto folders = reviewFolders(temporary);
  ASSERT_EQ(folders.size(), 1u);
  // The mask keeps only the permission bits; 0700 means that group and others have no access at
  // all.
  struct stat info{};
  ASSERT_EQ(::stat(folders[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  struct Step {
    const char* name;
    std::optional<std::string> role;
    bool automatic;
    const char* shown;  // identifier of the visible window afterwards
    bool same;          // the window before it
  };
  // Each row starts from the window the row before it left, so the order matters. An automatic
  // request for the other role leaves a visible window in place, while a manual one replaces it.
  // The last row names no role and relies on the host window opened just before.
  const Step steps[] = {
      {"host automatic over a visible player window", "Host", true, "local-trusted:Player", true},
      {"player manual again: to the front", "Player", false, "local-trusted:Player", true},
      {"player automatic again", "Player", true, "local-trusted:Player", true},
      {"host manual replaces it", "Host", false, "local-trusted:Host", false},
      {"the current role (host) manual", std::nullopt, false, "local-trusted:Host", true},
  };
  for (const auto& step : steps) {
    // Kept only to compare addresses afterwards; it is not dereferenced, since the step may have
    // discarded the window.
    QWidget* before = workspace->trustedWindow;
    workspace->showTrustedDevices(step.role, step.automatic);
    settle([] { return true; });
    ASSERT_TRUE(workspace->trustedWindow) << step.name;
    EXPECT_TRUE(workspace->trustedWindow->isVisible()) << step.name;
    EXPECT_EQ(workspace->trustedWindow->objectName().toStdString(), step.shown) << step.name;
    EXPECT_EQ(workspace->trustedWindow.data() == before, step.same) << step.name;
  }
  EXPECT_TRUE(!player || !player->isVisible());
  EXPECT_EQ(workspace->trustedWindow->size(), QSize(840, 530));

  // With internet mode on a manual open leaves the local window alone; an
  // automatic one still opens it.
  workspace->trustedWindow->close();
  workspace->setInternetMode(true);
  QWidget* closed = workspace->trustedWindow;
  workspace->showTrustedDevices(std::string("Host"), false);
  EXPECT_EQ(workspace->trustedWindow.data(), closed);
  EXPECT_FALSE(closed->isVisible());
  workspace->showTrustedDevices(std::string("Player"), true);
  ASSERT_TRUE(settle([&] { return workspace->trustedWindow && workspace->trustedWindow->isVisible(); }));
  EXPECT_EQ(workspace->trustedWindow->objectName(), "local-trusted:Player");

  // Each review window's folder goes with its window.
  workspace.reset();
  // make() left a second reference in the fixture. Both have to go before the workspace is
  // destroyed, and the wait below then gives deferred window deletion time to remove the folders.
  app.reset();
  ASSERT_TRUE(settle([&] { return reviewFolders(temporary).empty(); }));
}

// startFrontend() is not called and review mode is off, so the player has nothing to show. The
// open must then leave an error code under the selected computer instead of an empty window.
TEST_F(LocalTrustedWindow, WithoutAPlayerHandlerNoWindowOpensAndTheSelectedComputerShowsWhy) {
  auto workspace = make(false);
  workspace->showTrustedDevices(std::string("Player"), false);
  EXPECT_FALSE(workspace->trustedWindow);
  // Copies the map, so the iterator found below stays valid whatever the workspace publishes
  // later.
  const auto results = *workspace->player->results.current();
  const auto found = results.find(*workspace->player->selected.current());
  ASSERT_NE(found, results.end());
  EXPECT_EQ(found->second, "local_not_ready");
}

TEST_F(LocalTrustedWindow, AHostRequestOpensTheWindowByItselfAndAcceptingStoresTheRecord) {
  // Connects the scripted service to the access that askToPair() fills; the role looks for
  // requests through its service.
  service->authority = hostAccess;
  auto workspace = make(false);
  askToPair(1);
  // The test makes this call itself, so the window is expected at once, without a wait.
  workspace->presentLocalRequests();
  ASSERT_TRUE(workspace->trustedWindow && workspace->trustedWindow->isVisible());
  EXPECT_EQ(workspace->trustedWindow->objectName(), "local-trusted:Host");
  QPointer<QWidget> window = workspace->trustedWindow;
  auto* content = window->findChild<LocalTrustedDevices*>();
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(settle([&] { return content->requestCard() && content->requestCard()->findChild<LocalIncomingDecision*>(); }));
  auto* decision = content->requestCard()->findChild<LocalIncomingDecision*>();
  // The host offers only what it can inject now.
  EXPECT_EQ(decision->mask(), 3);
  EXPECT_FALSE(decision->toggle(2)->isEnabled());
  // Clearing toggle 1 takes its bit, 2, out of the mask: 3 becomes 1, and that is the value the
  // stored record must carry.
  decision->toggle(1)->click();
  EXPECT_EQ(decision->mask(), 1);
  decision->acceptButton()->click();
  // Waits for the store and for the list, since the window may show the new row only after the
  // record is written.
  ASSERT_TRUE(settle([&] { return hostStore->records().size() == 1 && content->rows().size() == 1; }));
  EXPECT_EQ(hostStore->records().front().inputDevices, 1);
  EXPECT_TRUE(window->isVisible());
  // Seen once: a later call opens nothing new.
  workspace->presentLocalRequests();
  EXPECT_EQ(workspace->trustedWindow.data(), window.data());

  // The host form with a trusted player and another player's request.
  askToPair(2, "player-2", 'c');
  ASSERT_TRUE(settle([&] { return content->requestCard() != nullptr; }));
  // At least the host form's height with a request, never resized sideways.
  ASSERT_TRUE(settle([&] {
    return window->width() == 840 && window->height() >= 592 &&
           content->requestCard()->height() >= content->requestCard()->sizeHint().height();
  }));
  host::test::saveScreenshot(window->grab().toImage(), "local-trusted-host");
  // Closing leaves the request for the next call, which opens the window again.
  window->close();
  workspace->presentLocalRequests();
  ASSERT_TRUE(workspace->trustedWindow && workspace->trustedWindow->isVisible());
}

TEST_F(LocalTrustedWindow, ARequestCardFollowsWhatTheHostCanOfferUntilTheUserDecides) {
  // Shown while the host's session is locked: nothing to grant.
  // The window asks the host service; the decision, the handler.
  auto offer = std::make_shared<std::atomic<int>>(0);
  // Replaces the fixed mask from SetUp(). The lambda shares ownership of the value because
  // hostAccess belongs to the fixture and keeps the handler after the test body's locals are gone.
  hostAccess->install({.available = [offer] { return offer->load(); }});
  // Both sources have to change together, otherwise the card would offer one set of inputs and the
  // decision would be checked against another.
  const auto setOffer = [&](int value) {
    offer->store(value);
    service->desktopInputs = value;
  };
  setOffer(0);
  service->authority = hostAccess;
  auto workspace = make(false);
  askToPair(1);
  workspace->presentLocalRequests();
  ASSERT_TRUE(workspace->trustedWindow);
  auto* content = workspace->trustedWindow->findChild<LocalTrustedDevices*>();
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(settle([&] { return content->requestCard() && content->requestCard()->findChild<LocalIncomingDecision*>(); }));
  // Points at this one card for the rest of the test. If a change of the offer rebuilt the card,
  // the pointer would turn null and the waits below would fail.
  QPointer<LocalIncomingDecision> decision = content->requestCard()->findChild<LocalIncomingDecision*>();
  EXPECT_EQ(decision->mask(), 0);
  EXPECT_FALSE(decision->toggle(0)->isEnabled());

  // Unlocked: the same card now offers and ticks what the host can inject.
  setOffer(3);
  ASSERT_TRUE(settle([&] { return decision && decision->toggle(0)->isEnabled(); }));
  EXPECT_EQ(decision->mask(), 3);
  EXPECT_TRUE(decision->toggle(1)->isChecked());
  EXPECT_FALSE(decision->toggle(2)->isEnabled());
  // The user's own choice is kept through later changes of the offer.
  decision->toggle(1)->click();
  setOffer(1);
  ASSERT_TRUE(settle([&] { return decision && !decision->toggle(1)->isEnabled(); }));
  // The mask goes from 3 to 1 by the user's click and the offer from 3 to 1 and back to 3. Toggle
  // 1 is enabled again, but the mask stays 1 because the user had cleared it.
  setOffer(3);
  ASSERT_TRUE(settle([&] { return decision && decision->toggle(1)->isEnabled(); }));
  EXPECT_EQ(decision->mask(), 1);
  decision->acceptButton()->click();
  ASSERT_TRUE(settle([&] { return hostStore->records().size() == 1; }));
  EXPECT_EQ(hostStore->records().front().inputDevices, 1);
}

TEST_F(LocalTrustedWindow, ThePlayerFormAndTheStreamOnlyForm) {
  auto ofHost = test::trustHost(*playerStore, "host-1", key64('a'), 3);
  // The returned record replaces the old one, so the stream request below carries the pair id and
  // revision that the store last gave out.
  ofHost = playerStore->policy(ofHost, false, ofHost.inputDevices, false);
  {
    // This content is destroyed at the end of the block, before the request arrives, so the second
    // one is built with the request already pending.
    auto content = playerContent();
    content->show();
    ASSERT_TRUE(settle([&] { return content->rows().size() == 1; }));
    EXPECT_EQ(content->title()->text(), "Trusted devices");
    EXPECT_TRUE(content->addPairButton()->isVisible());
    EXPECT_FALSE(content->addPairButton()->isEnabled());
    host::test::saveScreenshot(content->grab().toImage(), "local-trusted-player");
  }
  // Here the host is the sender: the envelope goes from host-1 to player-1, and handle() gets the
  // host's key, the same one the player trusted above.
  Json envelope = ZYLLocalAccess::envelope("requestStream", id32(5), id32(1005), "host-1", "host", "player-1",
                                           key64('b'));
  envelope.update({{"pairId", ofHost.pairId}, {"revision", ofHost.revision}, {"sourceId", "display-1"},
                   {"sourceGeneration", "7"}, {"sourceName", "Layar"}, {"sourceWidth", 1920},
                   {"sourceHeight", 1080}, {"inputDevices", host::ZYLLocalInputFlags::json(3)}});
  ASSERT_EQ(playerAccess->handle(envelope, key64('a'), "10.0.0.2").at("state"), "pending");
  auto content = playerContent();
  content->show();
  ASSERT_TRUE(settle([&] { return content->requestCard() != nullptr; }));
  EXPECT_EQ(content->title()->text(), "Streaming request");
  EXPECT_FALSE(content->addPairButton()->isVisible());
  EXPECT_FALSE(content->closeButton()->isVisible());
  auto* decision = content->requestCard()->findChild<LocalIncomingDecision*>();
  ASSERT_NE(decision, nullptr);
  EXPECT_FALSE(decision->toggle(0)->isEnabled());  // read-only on the player
  // The mask is the 3 named in the request, not the 7 that the player's own handler reports.
  EXPECT_EQ(decision->mask(), 3);
  host::test::saveScreenshot(content->grab().toImage(), "local-trusted-stream-only");
  decision->acceptButton()->click();
  // With the request answered, the same content leaves the stream-only form and takes its ordinary
  // title again.
  ASSERT_TRUE(settle([&] { return playerAccess->pending().empty() && content->requestCard() == nullptr; }));
  EXPECT_EQ(content->title()->text(), "Trusted devices");
}

}  // namespace
}  // namespace zyl::player
