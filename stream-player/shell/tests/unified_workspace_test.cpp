// The unified workspace over the host role on the scripted host service,
// in an application on the test's own Xvfb: the role it opens in, the
// wiring between the roles, the relays, start-up, its two windows, and the
// internet reviews it opens on its main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QLabel>
#include <QScreen>

#include <openssl/evp.h>

#include <algorithm>
#include <any>
#include <ctime>
#include <filesystem>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/user_defaults.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/tests/identity_fixture.hpp"
#include "stream-player/account/tests/support/scripted_engine.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/shell/host_viewport.hpp"
#include "stream-player/shell/unified_root.hpp"
#include "stream-player/shell/unified_shell_context.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/window/computer_list_view.hpp"
#include "stream-player/window/internet_access_overlay.hpp"
#include "stream-player/window/internet_connect_panel.hpp"
#include "stream-player/window/internet_pairing_panel.hpp"
#include "stream-player/window/internet_pairing_view.hpp"
#include "stream-player/window/internet_trusted_list.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

// Runs Qt's events (the main queue among them) until `done`, at most a few
// hundred rounds.
bool settle(const std::function<bool()>& done) {
  // The condition is tested before events run, so one that already holds costs nothing, and once
  // more after the last round. A condition that stays false makes this a plain drain of 500
  // rounds, which the tests use to let leftover events run.
  for (int round = 0; round < 500; ++round) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

// The tests make their own workspaces through make(). The hooks handed over there count or record
// what reaches them in the fields below, and the tests compare those fields with the workspace's
// state.
class UnifiedWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override { host::test::testApplication(); }
  void TearDown() override {
    // Released before the drain, so callbacks still queued run with the workspace gone while the
    // fields they may write to still exist.
    app.reset();
    settle([] { return false; });
  }

  // Several of these hooks capture the fixture, so it has to outlive each workspace made from
  // them.
  UnifiedWorkspace::Dependencies dependencies() {
    UnifiedWorkspace::Dependencies made;
    made.makeHost = [this](bool review) {
      host::ZYLHostRole::Dependencies role;
      // Each host role made in a test shares this one service, so its log of calls grows across
      // workspaces instead of starting anew.
      role.service = service;
      role.prepareCodecs = [] {};
      role.loadIdentity = [] {};
      role.log = [](const std::string&) {};
      return std::make_unique<host::ZYLHostRole>(review, std::move(role));
    };
    made.standard = standard;
    made.playerSuite = PlayerWorkspace::suite(false, folder.path());
    made.scanner = [this] { return scan(this); };
    made.startInspection = [] {};
    // Reads the field at each call, so a test can change what the system reports after the
    // workspace was made.
    made.loginItem = [this] { return loginItem; };
    // Counts the request and returns a null pointer, so no local discovery runs and the callback
    // offered is not kept.
    made.makeLocalDiscovery = [this](std::function<void()>) {
      ++monitors;
      return std::shared_ptr<core::ZYLLocalDiscoveryLifecycle>();
    };
    // Keeps the closure that the workspace wants run before sleep, so a test can play the system
    // going to sleep by calling it. The empty object returned fills the place of the watcher.
    made.watchSleep = [this](std::function<void()> pause) -> std::unique_ptr<QObject> {
      sleep = std::move(pause);
      return std::make_unique<QObject>();
    };
    // Records the status instead of ending the process, so a test can check both that the
    // workspace quit and how often.
    made.exit = [this](int status) { exits.push_back(status); };
    return made;
  }
  // The new workspace is complete before the assignment lets go of an earlier one. Tests that must
  // not have two alive at once reset the old one first.
  std::shared_ptr<UnifiedWorkspace> make(bool review = false, std::vector<std::string> arguments = {}) {
    auto made = dependencies();
    made.arguments = std::move(arguments);
    app = UnifiedWorkspace::create(review, std::move(made));
    return app;
  }

  // A coroutine of its own: its frame keeps the fixture, not the closure
  // that the workspace may let go first.
  static PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> scan(UnifiedWorkspaceTest* test) {
    ++test->scans;
    co_return test->snapshot;
  }

  zyl::test::TempFolder folder;
  // Built from the folder's path, so it has to stay below the folder: members are initialised in
  // the order of their declaration.
  platform::UserDefaults standard{"standard", folder.path()};
  std::shared_ptr<host::test::ScriptedHostService> service = std::make_shared<host::test::ScriptedHostService>();
  core::ZYLDiscoverySnapshot snapshot;
  LoginItemReading loginItem = LoginItemReading::notRegistered;
  int scans = 0;
  int monitors = 0;
  std::function<void()> sleep;
  std::vector<int> exits;
  std::shared_ptr<UnifiedWorkspace> app;
};

TEST_F(UnifiedWorkspaceTest, OpensInTheStoredRoleOnlyWhenItIsThePlayersOutsideReview) {
  // An unknown word, an empty one and no word at all open the host. A stored "Player" is followed
  // outside review and ignored within it.
  const struct {
    std::optional<std::string> stored;
    bool review;
    std::string role;
  } cases[] = {{"Player", false, "Player"}, {"Guest", false, "Host"}, {"", false, "Host"},
               {std::nullopt, false, "Host"}, {"Player", true, "Host"}};
  for (const auto& c : cases) {
    if (c.stored) {
      standard.set(kLastRoleKey, *c.stored);
    } else {
      // The cases share one folder, so the case without a stored role has to remove what the case
      // before it left there.
      standard.remove(kLastRoleKey);
    }
    standard.synchronize();
    make(c.review);
    EXPECT_EQ(*app->role.current(), c.role) << c.stored.value_or("<none>") << " review " << c.review;
    // Shown and stored outside review; review stores nothing.
    const platform::UserDefaults reread("standard", folder.path());
    // Read through a second object over the same folder, which shows what was really stored.
    // Outside review "Guest" has been replaced by "Host"; in review "Player" is still there
    // although the host is shown.
    EXPECT_EQ(reread.string(kLastRoleKey), c.review ? c.stored : std::optional<std::string>(c.role))
        << c.stored.value_or("<none>");
    // Released here so that the next case sets its stored role with no workspace alive.
    app.reset();
  }
}

TEST_F(UnifiedWorkspaceTest, BuildsTheTwoWindowsAndJoinsTheHostsViews) {
  make();
  EXPECT_EQ(app->mainWindow->objectName(), "manager");
  EXPECT_EQ(app->settingsWindow->objectName(), "settings");
  EXPECT_EQ(app->mainWindow->windowTitle(), "ZYL Stream");
  EXPECT_EQ(app->mainWindow->centralWidget()->size(), QSize(1152, 648));
  EXPECT_EQ(app->mainWindow->minimumSize(), app->mainWindow->maximumSize()) << "not resizable";
  EXPECT_FALSE(app->mainWindow->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(app->settingsWindow->size(), QSize(1040, 720));
  EXPECT_EQ(app->settingsWindow->minimumSize(), QSize(760, 628));
  EXPECT_TRUE(app->mainWindow->isAncestorOf(app->host->mainView())) << "the host's main view in the main window";
  EXPECT_EQ(app->player->windows->hasSheet("manager"), false);
  // The player's side finds its windows by name, and the names have to lead to the same two
  // widgets that the shell built. The cast relies on create() having installed the Qt
  // implementation.
  auto& windows = static_cast<QtPlayerWindows&>(*app->player->windows);
  EXPECT_EQ(windows.widget("manager"), app->mainWindow);
  EXPECT_EQ(windows.widget("settings"), app->settingsWindow);
  EXPECT_FALSE(app->mainWindow->isVisible()) << "shown once launching finished";
}

TEST_F(UnifiedWorkspaceTest, TheCallbacksReachTheirTargets) {
  make();
  const auto* root = static_cast<UnifiedRoot*>(app->mainWindow->centralWidget());
  // The first pair of parentheses fetches the hook from the host role and the second runs it, as
  // the host's own view would.
  app->host->openInternetOptions()();
  EXPECT_TRUE(*app->internetDialog.current());

  // Both roles share one settings window. Who asks decides the section: the host's hook selects
  // "Host" and the player's selects "Player" in the window already open.
  app->host->showSettings()();
  EXPECT_EQ(*app->section.current(), "Host");
  EXPECT_TRUE(app->settingsWindow->isVisible());
  app->player->openSharedSettings();
  EXPECT_EQ(*app->section.current(), "Player");

  app->player->openMain();
  EXPECT_EQ(*app->role.current(), "Player");
  EXPECT_TRUE(app->mainWindow->isVisible());
  // The role changes at once but the page is replaced on a later turn, so the list is waited for.
  // content() is tested each time because it can be null.
  ASSERT_TRUE(settle([&] { return root->content() && root->content()->findChild<ComputerListView*>(); }));

  // The host's search for devices ends in the player's scan, which the fixture's coroutine counts.
  // It has to run exactly once.
  app->host->findDevices()();
  EXPECT_TRUE(settle([&] { return scans == 1; }));

  // Hidden, then asked for while quitting: nothing.
  app->mainWindow->hide();
  // Set back to the host so that a request wrongly accepted while quitting would show twice, in
  // the role and in the window.
  app->setRole("Host");
  app->quitting = true;
  app->player->openMain();
  EXPECT_EQ(*app->role.current(), "Host");
  EXPECT_FALSE(app->mainWindow->isVisible());
  app->quitting = false;
}

// What the workspace's hooks reach from now on: windows shown, the
// application's palette set, calls on the host service, scans and local
// discovery started, each as one line.
class Reach : public QObject {
 public:
  // Notes the state at construction, and reached() later reports the difference. The counters and
  // the service are held by reference, so they have to outlive this object.
  Reach(const int& scans, const int& monitors, const host::test::ScriptedHostService& service)
      : scans_(scans), monitors_(monitors), service_(service), scansBefore_(scans), monitorsBefore_(monitors),
        calls_(service.calls.size()) {
    // Windows that are visible already are left out of the report, whichever test opened them.
    for (auto* window : QApplication::topLevelWidgets()) {
      if (window->isVisible()) visible_.push_back(window);
    }
    // A filter on the application sees events on their way to other objects as well. Qt drops it
    // when this object is destroyed.
    qApp->installEventFilter(this);
  }
  std::vector<std::string> reached() const {
    std::vector<std::string> lines = events_;
    for (auto* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && std::find(visible_.begin(), visible_.end(), window) == visible_.end())
        lines.push_back("window shown: " + window->windowTitle().toStdString());
    }
    for (std::size_t i = calls_; i < service_.calls.size(); ++i) lines.push_back("host service: " + service_.calls[i]);
    if (scans_ != scansBefore_) lines.push_back("scan");
    if (monitors_ != monitorsBefore_) lines.push_back("local discovery");
    return lines;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A palette change can be announced to windows and widgets too, so just the event sent to the
    // application itself counts.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) events_.push_back("palette set");
    // The filter watches and holds nothing back: returning true would keep the event from its
    // receiver.
    return false;
  }

 private:
  // A reference next to a starting value: the reference follows the fixture's counter, and the
  // copy below it tells how far the counter has moved.
  const int& scans_;
  const int& monitors_;
  const host::test::ScriptedHostService& service_;
  const int scansBefore_;
  const int monitorsBefore_;
  // The number of calls logged at the start, which is also the index of the first call to report.
  const std::size_t calls_;
  std::vector<QWidget*> visible_;
  std::vector<std::string> events_;
};

TEST_F(UnifiedWorkspaceTest, CallbacksAfterTheWorkspaceIsGoneDoNothing) {
  make();
  const auto player = app->player;
  // The hooks are copied out while the workspace lives and called once it is gone, so each has to
  // find out by itself that its target no longer exists.
  const auto openMain = player->openMain;
  const auto openSettings = player->openSharedSettings;
  const auto appearance = player->appearanceChanged;
  const auto discovered = player->discovered;
  const auto local = player->desktop->localChanged;
  app.reset();
  settle([] { return false; });
  // Made after the drain, so what the release itself set off is not counted against the callbacks.
  const Reach reach(scans, monitors, *service);
  openMain();
  openSettings();
  appearance();
  discovered(snapshot);
  local();
  // Gives work that a callback may have queued the time to run, since an effect on a later turn
  // would be just as wrong as one at once.
  settle([] { return false; });
  EXPECT_EQ(reach.reached(), std::vector<std::string>{});
}

TEST_F(UnifiedWorkspaceTest, TheRelaysAnnounceOneMainQueueTurnLater) {
  make();
  // Lets the announcements from creation run out first, or one of them could be taken for the
  // answer to addComputer().
  settle([] { return false; });
  const auto before = *app->changes.current();
  app->player->addComputer("Studio", "10.0.0.9");
  // No events may run between the call and this check: the count has to stand still until the
  // queue gets its next turn.
  EXPECT_EQ(*app->changes.current(), before) << "not at once";
  EXPECT_TRUE(settle([&] { return *app->changes.current() > before; }));

  const auto hostBefore = *app->changes.current();
  // In contrast to the player's change above, the count has to have risen by the time the call
  // returns, so no events are run here.
  app->host->changed()();
  EXPECT_GT(*app->changes.current(), hostBefore) << "the host's change is announced in place";
}

TEST_F(UnifiedWorkspaceTest, ALoginItemLaunchShowsNoWindow) {
  for (const bool loginLaunch : {true, false}) {
    make(false, loginLaunch ? std::vector<std::string>{"--login-item"} : std::vector<std::string>{});
    app->startFrontend();
    EXPECT_EQ(app->mainWindow->isVisible(), !loginLaunch) << loginLaunch;
    EXPECT_TRUE(sleep) << "the sleep watch starts either way";
    // The service's log spans both rounds, so one start in each makes 1 after the login launch and
    // 2 after the ordinary one. The recorded exits below add up in the same way.
    const auto starts = loginLaunch ? 1 : 2;
    EXPECT_TRUE(settle([&] { return service->count("start") == starts; }))
        << "both roles start either way";
    // Quits and waits for the exit before the workspace is released, because the host shuts down
    // over later turns of the event loop.
    app->requestTermination(QuitSource::application);
    EXPECT_TRUE(settle([&] { return exits.size() == (loginLaunch ? 1u : 2u); })) << "the host shut down";
    app.reset();
  }
}

TEST_F(UnifiedWorkspaceTest, SleepPausesEveryOpenSessionAndReleasesItsInput) {
  make();
  app->startFrontend();
  // Two sessions, each with its input granted and captured, show that the pause goes through the
  // whole map and does not stop at the first entry.
  ReviewSessionState state;
  for (const auto* id : {"a", "b"}) {
    ReviewSession session;
    session.inputGranted = true;
    session.inputCaptured = true;
    state.sessions[id] = session;
  }
  app->player->setStateForTest(state);
  ASSERT_TRUE(sleep);
  // Calls the closure kept by the watchSleep hook. The state is read straight afterwards with no
  // events run, so the pause has to take effect within the call.
  sleep();
  for (const auto* id : {"a", "b"}) {
    const auto session = app->player->state.current()->sessions.at(id);
    EXPECT_TRUE(session.paused) << id;
    EXPECT_FALSE(session.inputCaptured) << id;
  }
}

TEST_F(UnifiedWorkspaceTest, ReviewBuildsNoMonitorNoCoordinatorAndReadsTheDraftsLoginItem) {
  auto made = dependencies();
  // Asks for internet access although this is a review: the host's client is then made, switched
  // off, while the coordinator stays null.
  made.internet = true;
  app = UnifiedWorkspace::create(true, std::move(made));
  app->startFrontend();
  EXPECT_EQ(monitors, 0);
  EXPECT_EQ(app->internetSessions, nullptr);
  ASSERT_NE(app->internetHost, nullptr);
  EXPECT_FALSE(*app->internetHost->enabled.current());
  EXPECT_FALSE(*app->startup.current());
  EXPECT_EQ(*app->startupStatus.current(), "Tidak terdaftar");
  app->setStartup(true);
  // The system's reading in the fixture is still notRegistered, so "Aktif" can come just from the
  // draft that setStartup(true) changed.
  app->readStartupStatus();
  EXPECT_EQ(*app->startupStatus.current(), "Aktif");
  app.reset();

  // The same fixture outside review as a contrast: the count goes from 0 to 1, which shows that
  // the hook does work and that review held it back.
  make();
  app->startFrontend();
  EXPECT_EQ(monitors, 1) << "outside review";
}

TEST_F(UnifiedWorkspaceTest, TheLoginItemReadsAsTheSystemReportsIt) {
  // The switch is on for an enabled item alone. An unavailable one has a status text of its own
  // but leaves the switch off, as an unregistered one does.
  const struct {
    LoginItemReading reading;
    std::string status;
    bool startup;
  } cases[] = {{LoginItemReading::enabled, "Aktif", true},
               {LoginItemReading::notRegistered, "Tidak terdaftar", false},
               {LoginItemReading::unavailable, "Tidak tersedia", false}};
  for (const auto& c : cases) {
    loginItem = c.reading;
    make();
    EXPECT_EQ(*app->startupStatus.current(), c.status);
    EXPECT_EQ(*app->startup.current(), c.startup);
    app.reset();
  }
  loginItem = LoginItemReading::notRegistered;
  make();
  // Changed after the workspace took its first reading, so the new status can appear just when the
  // item is read again.
  loginItem = LoginItemReading::enabled;
  app->applicationDidBecomeActive();
  EXPECT_EQ(*app->startupStatus.current(), "Aktif") << "read again when the application becomes active";
}

TEST_F(UnifiedWorkspaceTest, WindowFramesComeBackUnderTheirAutosaveNamesOutsideReview) {
  make();
  app->startFrontend();
  app->showSettings();
  // 900 by 700 is above the minimum of 760 by 628 and differs from the 1040 by 720 the window
  // opens with, so a restored frame can be told from a fresh one.
  app->settingsWindow->setGeometry(40, 50, 900, 700);
  app->settingsWindow->close();
  EXPECT_FALSE(app->settingsWindow->isVisible());
  // Opened anew from the folder, so the frame has to have been stored by the time the window
  // closed, before the workspace is released.
  EXPECT_TRUE(platform::UserDefaults("standard", folder.path()).string("ZYLStream.settings").has_value());
  app.reset();

  // Both rounds find the same stored frame. The ordinary workspace opens the window at 900 by 700,
  // while the review one has to open it at another size.
  for (const bool review : {false, true}) {
    make(review);
    app->startFrontend();
    app->showSettings();
    EXPECT_EQ(app->settingsWindow->size() == QSize(900, 700), !review) << review;
    app.reset();
  }
}

TEST_F(UnifiedWorkspaceTest, PresentShrinksAWindowToTheScreenKeepingItsOrigin) {
  QWidget big;
  // The part of the screen left free by panels. Its origin need not be 0, 0, so the positions
  // below are counted from it.
  const auto free = QGuiApplication::primaryScreen()->availableGeometry();
  // Too large in both directions: on a free area of 1280 by 800 the window would measure 1780 by
  // 1100 and has to come down to at most 1280 by 800.
  big.setGeometry(free.x(), free.y(), free.width() + 500, free.height() + 300);
  UnifiedWorkspace::present(&big);
  EXPECT_TRUE(big.isVisible());
  EXPECT_LE(big.width(), free.width());
  EXPECT_LE(big.height(), free.height());
  EXPECT_EQ(big.geometry().topLeft(), free.topLeft());

  QWidget small;
  // This window fits, with its offset of 40 and 30 included, so present() must leave both its
  // place and its size alone.
  small.setGeometry(free.x() + 40, free.y() + 30, 300, 200);
  UnifiedWorkspace::present(&small);
  EXPECT_EQ(small.geometry(), QRect(free.x() + 40, free.y() + 30, 300, 200));
}

TEST_F(UnifiedWorkspaceTest, TheMainWindowsCloseHidesItAndQuitEndsWithTheHostDown) {
  make();
  app->startFrontend();
  ASSERT_TRUE(app->mainWindow->isVisible());
  app->mainWindow->close();
  EXPECT_FALSE(app->mainWindow->isVisible());
  EXPECT_TRUE(exits.empty()) << "closing is no quit";
  // A second start of the application reaches this one through here, and it has to bring back the
  // window that closing had hidden.
  app->activateFromOtherInstance();
  EXPECT_TRUE(app->mainWindow->isVisible());
  app->requestTermination(QuitSource::application);
  // Comes while the first request is still being carried out. The list at the end has to hold a
  // single 0, so the second may not lead to another exit.
  app->requestTermination(QuitSource::application);
  // The exit follows once the host has shut down, which takes later turns of the event loop, so it
  // is waited for.
  EXPECT_TRUE(settle([&] { return !exits.empty(); }));
  EXPECT_TRUE(*app->player->quitting.current());
  EXPECT_EQ(exits, std::vector<int>{0}) << "the second request changed nothing";
}

// Both roles' internet clients over a scripted engine each (real engine
// accounts, the snapshot from the script) and the coordinator over a broker
// side that reports nothing: what the shell's review entries open.
class UnifiedWorkspaceReviewTest : public UnifiedWorkspaceTest {
 protected:
  using Json = platform::Json;
  // Each client's snapshot gives one of these as its own id and lists the other as a device, so
  // the two sides see each other as peers.
  static constexpr const char* kHostID = "11111111-2222-4333-8444-555555555555";
  static constexpr const char* kPlayerID = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

  // Describes a peer that is online and allowed on the internet. The label follows the kind,
  // "Studio" for a host and "Laptop" for a player, and hostRequests tells whether the device takes
  // requests begun by a host.
  static InternetDevice device(const char* id, const char* kind, bool hostRequests) {
    InternetDevice made{.id = id,
                        .label = kind == std::string("host") ? "Studio" : "Laptop",
                        .platform = "linux",
                        .kind = kind,
                        .fingerprint = std::string(64, 'c'),
                        .internetEnabled = true,
                        .internetAllowed = true,
                        .online = true,
                        .nativeCapabilities = InternetDevice::Capabilities{.transportVersion = 1,
                                                                           .nativeRole = kind,
                                                                           .nativeID = "native",
                                                                           .transportEngines = {"libwebrtc"},
                                                                           .hostInitiatedRequests = hostRequests}};
    return made;
  }
  // A connected, healthy, enabled snapshot of `own` listing `other`, with no pairing.
  static Json snapshot(const char* own, const InternetDevice& other) {
    return Json{{"status", 2},
                {"healthy", true},
                {"revision", 1},
                {"activated", true},
                {"enabled", true},
                {"busy", false},
                {"device_id", own},
                {"devices", Json::array({other.json()})},
                {"pairings", Json::array()},
                {"intents", Json::array()}};
  }

  void SetUp() override {
    UnifiedWorkspaceTest::SetUp();
    // Both scripts are filled before the workspace is created, so the clients find a complete
    // snapshot at their first read.
    hostScript->change([](player::test::ScriptedEngine& s) {
      s.snapshot = snapshot(kHostID, device(kPlayerID, "player", true));
    });
    playerScript->change([](player::test::ScriptedEngine& s) {
      s.snapshot = snapshot(kPlayerID, device(kHostID, "host", false));
    });
    auto made = dependencies();
    made.internet = true;
    made.makeInternetClient = [this](InternetRole role, const platform::UserDefaults& suite, bool enabled) {
      // Each role gets a script of its own, so a test can change what the host's client sees
      // without touching the player's.
      const auto& script = role == InternetRole::host ? hostScript : playerScript;
      return InternetClient::create(
          role, suite, [this] { return InternetIdentity(player::test::identityOf(key.get()), "native-device"); },
          enabled, script->engine());
    };
    made.internetSessionsEngine = [this] { return engine(); };
    app = UnifiedWorkspace::create(false, std::move(made));
    // Stops the test here if there is no coordinator, since the tests use it unchecked. TearDown()
    // still runs after such a stop, which is why it tests both pointers.
    ASSERT_NE(app->internetSessions, nullptr);
    // Shows the main window, on which the reviews are to open.
    app->openMain();
  }
  void TearDown() override {
    if (app && app->internetSessions) {
      // The attempt to open the player's identity may still be under way when a short test ends.
      // Waiting lets it finish before the workspace is released.
      EXPECT_TRUE(waitFor([&] { return app->internetSessions->playerIdentitySettled(); }));
    }
    // Releases the workspace while the scripts and the key of this class still exist. The
    // workspace is held by the base class, whose members outlive the ones declared here.
    UnifiedWorkspaceTest::TearDown();
  }

  InternetSessionsEngine engine() {
    InternetSessionsEngine made;
    // Answers for the broker in place: no events, the intent handed back unchanged for the two
    // intent operations, and plain true for any other command.
    made.brokerCall = [](smart::ZYLSmartBroker&, const Json& command) -> Json {
      const std::string op = command.value("op", "");
      if (op == "events") return Json::array();
      if (op == "intent_remember" || op == "intent_validate") return command.value("intent", Json());
      return true;
    };
    // Finding an attempt and making a session both fail, so a test can get as far as a review but
    // cannot start a stream.
    made.attempt = [](smart::ZYLSmartBroker&, const std::string&) -> std::shared_ptr<smart::ZYLSmartAttempt> {
      throw smart::ZYLSmartError("attempt_not_found", false, 0);
    };
    // The generic parameter list accepts whatever arguments the hook is called with, since none of
    // them is used.
    made.makeSession = [](auto&&...) -> InternetSessionsEngine::Session {
      throw smart::ZYLSmartError("signaling_create", false, 0);
    };
    made.producedFrame = [](const smart::ZYLSmartInternetSession&) { return false; };
    made.encoder = [] { return smart::ZYLSmartSession::MakeEncoder(); };
    // Completes within the call, with no error and an empty result, so activation needs no wait of
    // its own.
    made.activate = [](std::shared_ptr<smart::ZYLSmartAccount>, std::shared_ptr<smart::ZYLSmartAccount>, std::string,
                       smart::ZYLSmartAccount::Completion completion) { completion(nullptr, Json()); };
    // Counts how often the two accounts are linked. The tests expect exactly one link for a review
    // that was opened.
    made.link = [this](const smart::ZYLSmartAccount&, const smart::ZYLSmartAccount&) { ++links; };
    made.hostName = [] { return std::string("Studio"); };
    made.brokerPerform = [](smart::ZYLSmartBroker&, Json, smart::ZYLSmartBroker::Completion completion) {
      completion(nullptr, Json::object());
    };
    made.checked = [](const Json&) { return Json(true); };
    // Fails on purpose: an attempt to open the identity ends with this error, and no real identity
    // is touched.
    made.openPlayerIdentity = [](platform::UserDefaults) -> InternetSessionsEngine::PlayerIdentity {
      throw std::runtime_error("no player identity in these tests");
    };
    return made;
  }

  // Runs Qt's events until `done`, for 10 s at most: account builds and the
  // host's reads run on threads of their own.
  static bool waitFor(const std::function<bool()>& done) {
    // Limited by time and not by rounds as settle() is, because work on other threads needs real
    // time however many events run here. The steady clock is unaffected by changes to the system's
    // time.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= limit) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      // Leaves the processor to the worker threads for a moment instead of spinning on a queue
      // that may be empty.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static bool lists(const InternetClient& client, const std::string& id) {
    // Kept in a local so that begin() and end() belong to the same list; two separate reads could
    // fall on either side of an update.
    const auto devices = client.devices.current();
    return std::any_of(devices->begin(), devices->end(), [&](const InternetDevice& d) { return d.id == id; });
  }
  // The review window the coordinator keeps, once it shows.
  InternetConnectPanel* shownPanel() {
    InternetConnectPanel* shown = nullptr;
    // Searches among the main window's descendants alone, so a review opened without that window
    // as its parent is not found. The result stays null when the time runs out.
    waitFor([&] {
      for (auto* panel : app->mainWindow->findChildren<InternetConnectPanel*>())
        if (panel->isVisible()) shown = panel;
      return shown != nullptr;
    });
    return shown;
  }
  std::string detail() const { return *app->internetSessions->detail.current(); }

  // The two engines keep their files in separate folders, so the host's data and the player's do
  // not mix.
  std::shared_ptr<player::test::ScriptedEngine> hostScript =
      std::make_shared<player::test::ScriptedEngine>(folder.path() / "host-engine");
  std::shared_ptr<player::test::ScriptedEngine> playerScript =
      std::make_shared<player::test::ScriptedEngine>(folder.path() / "player-engine");
  platform::UniqueEvpPkey key{EVP_EC_gen("P-256")};
  int links = 0;
};

TEST_F(UnifiedWorkspaceReviewTest, AnIncomingInvitationsReviewIsASheetOnTheMainWindow) {
  const auto& hooks = app->internetSessions->reviewHooks;
  ASSERT_TRUE(hooks.intentParent);
  // std::any compares exact types: a QMainWindow* stored here could not be taken out as a
  // QWidget*, although the pointer converts anywhere else.
  const std::any parent = hooks.intentParent();
  ASSERT_EQ(parent.type(), typeid(QWidget*)) << "the panel takes exactly a QWidget*";
  EXPECT_EQ(std::any_cast<QWidget*>(parent), app->mainWindow);

  const Json intent{{"id", "intent"}, {"source", Json{{"name", "Display 1"}}}, {"input_devices", 3}};
  // The peer is a host, because an incoming invitation is one that another host sends. That has to
  // lead to the direction incomingHost below.
  app->internetSessions->reviewIntent(intent, device(kHostID, "host", false), parent);
  auto* panel = shownPanel();
  ASSERT_NE(panel, nullptr) << "no review window on the main window";
  // Window modality blocks the parent window and leaves the application's other windows usable,
  // which is what makes the review a sheet.
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  EXPECT_EQ(panel->review().opening().direction, StreamingRequestDirection::incomingHost);
  ASSERT_NE(app->internetSessions->panel, nullptr);
  EXPECT_TRUE(app->internetSessions->panel->visible());
}

TEST_F(UnifiedWorkspaceReviewTest, AnInternetComputersRowReviewsConnectingOnTheMainWindow) {
  app->internetPlayer->refresh();
  // The row is opened by id, so the host has to be in the client's list before the shell is asked
  // to review it.
  ASSERT_TRUE(waitFor([&] { return lists(*app->internetPlayer, kHostID); }));
  UnifiedShellContext shell(app);
  shell.reviewInternet(kHostID);
  auto* panel = shownPanel();
  ASSERT_NE(panel, nullptr) << "no review window on the main window; detail: " << detail();
  EXPECT_EQ(links, 1);
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  EXPECT_EQ(panel->review().opening().direction, StreamingRequestDirection::player);
  EXPECT_EQ(panel->review().opening().peer.id, kHostID);
  // The snapshot's pairings are an empty array, so the review opens without a pairing that it
  // could expect.
  EXPECT_FALSE(panel->review().opening().expectedPair);
  // No pairing in the snapshot: the review asks for a refresh and sends nothing.
  EXPECT_EQ(detail(), InternetSessions::text("pair_details_pending"));
}

TEST_F(UnifiedWorkspaceReviewTest, TheHostsRequestToAPlayerReviewsItOnTheMainWindow) {
  app->internetHost->refresh();
  ASSERT_TRUE(waitFor([&] { return lists(*app->internetHost, kPlayerID) && app->internetHost->acceptingRequests(); }));
  // The host's source is read by a worker of the coordinator's adapter.
  ASSERT_TRUE(waitFor([&] {
    // sourceSnapshot() throws as long as the worker has nothing to give. That counts as "not yet",
    // so the wait goes on instead of failing the test.
    try {
      app->internetSessions->host->sourceSnapshot();
      return true;
    } catch (...) {
      return false;
    }
  }));
  // Fetches the hook and runs it with the player's id, as the host's dashboard does with the
  // chosen device.
  app->host->startInternetRequest()(kPlayerID);
  auto* panel = shownPanel();
  ASSERT_NE(panel, nullptr) << "no review window on the main window; detail: " << detail();
  EXPECT_EQ(links, 1);
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  EXPECT_EQ(panel->review().opening().direction, StreamingRequestDirection::host);
  EXPECT_EQ(panel->review().opening().peer.id, kPlayerID);
}


// Two seconds short of two minutes ahead, as the service writes its dates.
std::string inTwoMinutes() {
  // 118 seconds ahead of now: called at 12:00:00 UTC, the function returns a time of 12:01:58.
  const auto at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::seconds(118));
  std::tm parts{};
  // Broken down as UTC, which the Z at the end of the text promises. Local time would shift the
  // expiry by the zone's offset.
  gmtime_r(&at, &parts);
  // The format gives 20 characters for a four-digit year, so 32 leaves room for the terminator.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

TEST_F(UnifiedWorkspaceReviewTest, TheAccessOverlayCreatesAPairingCodeAndTheTrustedDevicesListThePairing) {
  // The player is the requester and the host the target, so in the host's snapshot the other side
  // of this pairing is the device listed as "Laptop".
  const Json pairing{{"id", "99999999-8888-4777-8666-555555555555"}, {"requester_id", kPlayerID},
                     {"target_id", kHostID}, {"generation", 1}, {"revoked_at", nullptr},
                     {"internet_enabled", true}, {"input_devices", 3}, {"invitation_id", nullptr}};
  hostScript->change([&](player::test::ScriptedEngine& s) {
    // Answers the request for an invitation and gives an empty reply to other paths. The expiry is
    // worked out when the request arrives, so the code is still valid however long the test took
    // to get there.
    s.invokeHandler = [](const Json& command) {
      if (command.value("path", "") != "/v1/pairing/invitations") return player::test::ScriptedEngine::Reply{};
      return player::test::ScriptedEngine::Reply{
          Json{{"pairing_code", "ABCDEFGHJKLM"},
               {"invitation_id", "12345678-1234-4234-8234-123456789abc"},
               {"expires_at", inTwoMinutes()}},
          nullptr};
    };
  });
  app->internetHost->refresh();
  ASSERT_TRUE(waitFor([&] { return *app->internetHost->activated.current() && lists(*app->internetHost, kPlayerID); }));

  // The host dashboard's internet options.
  app->host->openInternetOptions()();
  auto* root = static_cast<UnifiedRoot*>(app->mainWindow->centralWidget());
  InternetAccessOverlay* overlay = nullptr;
  // The overlay appears on a later turn. The condition stores the result of the cast and is met
  // once it is not null, so the pointer can be used afterwards.
  ASSERT_TRUE(waitFor([&] { return (overlay = qobject_cast<InternetAccessOverlay*>(root->overlay())) != nullptr; }));
  EXPECT_EQ(overlay->geometry(), root->rect());
  EXPECT_EQ(static_cast<UnifiedRoot*>(app->settingsWindow->centralWidget())->overlay(), nullptr)
      << "never over the settings window";
  EXPECT_TRUE(overlay->createCode->isVisible());
  overlay->createCode->click();
  InternetPairingPanel* code = nullptr;
  // Watches for a pairing window that is visible, since one that exists but is hidden does not
  // count.
  ASSERT_TRUE(waitFor([&] {
    for (auto* panel : app->mainWindow->findChildren<InternetPairingPanel*>())
      if (panel->isVisible()) code = panel;
    return code != nullptr;
  })) << "no pairing window; detail: " << detail();
  EXPECT_FALSE(*app->internetDialog.current()) << "the overlay closed first";
  EXPECT_EQ(code->windowModality(), Qt::WindowModal);
  EXPECT_EQ(code->windowTitle().toStdString(), InternetSessions::text("create_code"));
  // Opening the window creates no code yet: the picture is missing until a new code is asked for.
  EXPECT_EQ(code->view().qrPicture(), nullptr);
  code->view().newCode()->click();
  // Waits for the picture and the text together, since the checks that follow and the saved
  // picture need both.
  ASSERT_TRUE(waitFor([&] { return code->view().qrPicture() && !code->view().codeText()->text().isEmpty(); })) << code->view().message()->text().toStdString();
  EXPECT_EQ(code->view().codeText()->text(), "ABCD EFGH JKLM") << "shown in three groups of four";
  EXPECT_TRUE(code->view().codeText()->isVisible());
  // The window follows the page's new height on a later turn.
  waitFor([&] { return code->height() == code->view().height(); });
  // Saving a picture does not create missing folders, so the directory is made first.
  std::filesystem::create_directories(ZYL_SCREENSHOT_DIR);
  code->grab().save(QString::fromStdString(std::string(ZYL_SCREENSHOT_DIR) + "/pairing-code-shown.png"));
  // The player redeems it: the pairing reaches the host's snapshot.
  hostScript->change([&](player::test::ScriptedEngine& s) { s.snapshot["pairings"] = Json::array({pairing}); });
  // Changing the script alone tells the client nothing. It has to fetch the snapshot again before
  // the page can report the pairing.
  app->internetHost->refresh();
  ASSERT_TRUE(waitFor([&] { return code->view().message()->text().toStdString() == InternetSessions::text("paired"); }))
      << code->view().message()->text().toStdString();
  EXPECT_FALSE(code->view().codeText()->isVisible()) << "a used code is taken away";
  code->view().button(PairingButton::close)->click();
  EXPECT_FALSE(code->isVisible());

  // The trusted devices command in internet mode opens the host's trusted list.
  app->setInternetMode(true);
  // The mode was set to internet first, since this command follows it in choosing which list to
  // open.
  app->showTrustedDevices(std::string("Host"));
  InternetPairingPanel* trusted = nullptr;
  ASSERT_TRUE(waitFor([&] {
    // The first pairing window is excluded by its pointer, so this can find just a second one. Its
    // list has to hold the single pairing before the wait ends.
    for (auto* panel : app->mainWindow->findChildren<InternetPairingPanel*>())
      if (panel->isVisible() && panel != code) trusted = panel;
    return trusted != nullptr && trusted->view().trustedList()->rows().size() == 1;
  })) << "detail: " << detail();
  EXPECT_EQ(trusted->width(), 840);
  // The pairing carries ids and no names: the requester's id is looked up among the host's
  // devices, where it belongs to "Laptop".
  EXPECT_EQ(trusted->view().trustedList()->rows()[0].name->text(), "Laptop");
}

}  // namespace
}  // namespace zyl::player
