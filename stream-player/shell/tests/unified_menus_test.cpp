// The workspace's menu bar, status item, settings toolbar, host stop and
// internet panel over the host role on the scripted host service, in an
// application on the test's own Xvfb; pictures of the status menu and the
// settings window with its toolbar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolButton>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/domain_error.hpp"
#include "platform/log.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/window/host_dashboard_view.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/shell/settings_toolbar.hpp"
#include "stream-player/shell/shell_menu_bar.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

// Pumps Qt for at most 500 rounds of about 10 ms each, then asks one last time. With a predicate
// that is always false it drains the queue; the tests use this before they assert that something
// did not happen.
bool settle(const std::function<bool()>& done) {
  for (int round = 0; round < 500; ++round) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

// Compares the whole title and looks only at the menu's own entries, not into submenus. Null when
// nothing matches, which reads as "not yet" inside a `settle` predicate; elsewhere the tests
// dereference the result directly and rely on the item being there.
QAction* find(const QMenu& menu, const QString& title) {
  for (auto* action : menu.actions()) {
    if (action->text() == title) return action;
  }
  return nullptr;
}

// Separators become "-", so one list comparison covers wording, order and grouping.
QStringList titles(const QMenu& menu) {
  QStringList listed;
  for (const auto* action : menu.actions()) listed << (action->isSeparator() ? "-" : action->text());
  return listed;
}

// `folder` is declared before `standard`, whose initialiser needs its path. `app` comes last, so
// it would be destroyed first even without the teardown.
class UnifiedMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::test::testApplication();
    // The host's language belongs to the process, not to the workspace. It is remembered here and
    // put back in the teardown, so that a test which switches it does not affect the next.
    language = host::ZYLHostRole::language();
  }
  void TearDown() override {
    app.reset();
    // Runs what the released workspace left in the queue while the members its callbacks refer to
    // are still alive.
    settle([] { return false; });
    host::ZYLHostRoleText::setLanguage(language);
  }

  // Builds the workspace over the scripted service. The callbacks read `loginItem` and
  // `startFailure` when they are called, so a test may change them after this returns.
  std::shared_ptr<UnifiedWorkspace> make(bool review = false) {
    UnifiedWorkspace::Dependencies made;
    made.makeHost = [this](bool inReview) {
      host::ZYLHostRole::Dependencies role;
      role.service = service;
      role.prepareCodecs = [] {};
      role.loadIdentity = [] {};
      role.log = [](const std::string&) {};
      return std::make_unique<host::ZYLHostRole>(inReview, std::move(role));
    };
    made.standard = standard;
    made.playerSuite = PlayerWorkspace::suite(false, folder.path());
    made.scanner = [] { return scan(); };
    made.startInspection = [] {};
    made.loginItem = [this] { return loginItem; };
    made.exit = [this](int status) { exits.push_back(status); };
    // Records the arguments in place of starting a process. An empty `startFailure` means the
    // start succeeded.
    made.startOwnExecutable = [this](const std::vector<std::string>& arguments) {
      started.push_back(arguments);
      return startFailure;
    };
    // Review builds both internet clients, inert, and no coordinator.
    made.internet = review;
    app = UnifiedWorkspace::create(review, std::move(made));
    return app;
  }
  static PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> scan() { co_return core::ZYLDiscoverySnapshot{}; }

  // Asked anew on each use rather than kept in a variable, because the tests wait for the menu to
  // change. Null while there is no status item.
  QMenu* statusMenu() const { return app->statusItem ? app->statusItem->menu() : nullptr; }
  // Takes the first visible message box under the main window. Boxes that are already hidden but
  // not yet deleted are passed over.
  QMessageBox* sheet() const {
    for (auto* box : app->mainWindow->findChildren<QMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }
  // Publishes a snapshot in which the activity is the sole thing set; the rest keeps its defaults.
  void publishActivity(std::string id, std::string name) {
    host::HostServiceSnapshot snapshot;
    snapshot.activity = host::HostServiceSnapshot::Activity{std::move(id), std::move(name), "10.0.0.2"};
    service->publish(snapshot);
  }

  zyl::test::TempFolder folder;
  platform::UserDefaults standard{"standard", folder.path()};
  std::shared_ptr<host::test::ScriptedHostService> service = std::make_shared<host::test::ScriptedHostService>();
  LoginItemReading loginItem = LoginItemReading::notRegistered;
  std::vector<int> exits;
  std::vector<std::vector<std::string>> started;
  std::optional<platform::DomainError> startFailure;
  std::string language;
  std::shared_ptr<UnifiedWorkspace> app;
};

// Each window has a menu bar of its own, so the checks run on both. The shortcuts can then stay
// limited to their window and still work in either.
TEST_F(UnifiedMenusTest, BothWindowsCarryTheMenuBarWithShortcutsOfTheirOwn) {
  make();
  app->startFrontend();
  for (auto* window : {app->mainWindow, app->settingsWindow}) {
    QStringList menus;
    for (auto* action : window->menuBar()->actions()) menus << action->text();
    EXPECT_EQ(menus, (QStringList{"ZYL Stream", "Edit", "Jendela"}));
    auto* shell = window->menuBar()->findChild<QMenu*>("ZYL Stream");
    ASSERT_NE(shell, nullptr);
    // `find` is dereferenced without a check: a missing item would crash here instead of failing
    // an expectation.
    EXPECT_EQ(find(*shell, "Pengaturan…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(find(*shell, "Keluar dari ZYL Stream…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    auto* windows = window->menuBar()->findChild<QMenu*>("Jendela");
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(find(*windows, "Buka ZYL Stream")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
  }
  // No shortcut of the application's reaches past its window: a session
  // window's Control keys go to the host.
  for (auto* widget : QApplication::allWidgets()) {
    for (const auto* action : widget->actions()) {
      if (!action->shortcut().isEmpty()) {
        // With an application-wide context the key would be taken even while a session window has
        // the focus.
        EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut) << action->text().toStdString();
      }
    }
  }
}

TEST_F(UnifiedMenusTest, TheWindowsMenuListsTheOpenWindowsAndItsItemsAct) {
  make();
  app->startFrontend();
  // Hidden on purpose, so that the list can show it leaves out windows that are not visible.
  app->mainWindow->hide();
  QWidget session;
  session.setWindowTitle("Studio — ZYL Stream Session");
  session.show();
  app->showSettings();
  auto* windows = app->settingsWindow->menuBar()->findChild<QMenu*>("Jendela");
  ASSERT_NE(windows, nullptr);
  // The list of open windows is filled when the menu is about to show. Emitting the signal does
  // that without popping the menu up.
  Q_EMIT windows->aboutToShow();
  const auto listed = titles(*windows);
  // The first five entries are fixed; the open windows follow the separator and are checked by
  // title, not by position.
  EXPECT_EQ(listed.mid(0, 5), (QStringList{"Buka ZYL Stream", "Pengaturan ZYL Stream", "Buka Klien Seluler",
                                           "Buka Klien TV", "-"}));
  EXPECT_TRUE(listed.contains("Studio — ZYL Stream Session"));
  EXPECT_TRUE(listed.contains(app->settingsWindow->windowTitle()));
  EXPECT_FALSE(listed.contains("ZYL Stream")) << "the hidden main window is not open";
  // A second showing must rebuild the list. If entries were merely appended, the size would grow.
  Q_EMIT windows->aboutToShow();
  EXPECT_EQ(titles(*windows).size(), listed.size()) << "listed anew, not twice";

  find(*windows, "Buka ZYL Stream")->trigger();
  EXPECT_TRUE(app->mainWindow->isVisible());
}

// The client must run in another process, so the test checks the recorded arguments and that no
// top-level widget was added to this one.
TEST_F(UnifiedMenusTest, TheTelevisionClientItemStartsItsOwnFormInASecondProcess) {
  make();
  app->startFrontend();
  auto* windows = app->mainWindow->menuBar()->findChild<QMenu*>("Jendela");
  ASSERT_NE(windows, nullptr);
  Q_EMIT windows->aboutToShow();
  auto* item = find(*windows, "Buka Klien TV");
  ASSERT_NE(item, nullptr);
  const auto before = QApplication::topLevelWidgets().size();
  item->trigger();
  // Compares the whole list: one start, with one argument.
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"--tv-client"}}));
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
  EXPECT_TRUE(exits.empty());
}

TEST_F(UnifiedMenusTest, TheMobileClientItemStartsASecondProcessAndAFailureOnlyLogs) {
  make();
  app->startFrontend();
  auto* windows = app->mainWindow->menuBar()->findChild<QMenu*>("Jendela");
  ASSERT_NE(windows, nullptr);
  Q_EMIT windows->aboutToShow();
  auto* item = find(*windows, "Buka Klien Seluler");
  ASSERT_NE(item, nullptr);
  const auto before = QApplication::topLevelWidgets().size();
  item->trigger();
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"--mobile-client"}}));
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before) << "the client opens in its own process only";

  // Declared before the capture that writes into it, so it is destroyed after it.
  std::vector<std::string> logged;
  const platform::log::ScopedCapture capture([&](platform::log::Level, std::string_view, std::string_view message) {
    logged.emplace_back(message);
  });
  // Set after the first, successful start; the next trigger returns it to the workspace.
  startFailure = platform::DomainError{"ZYLLauncher", ENOENT, "Cannot start zyl-stream: No such file or directory"};
  item->trigger();
  EXPECT_EQ(started.size(), 2u);
  // One failure gives one log entry, and the check below shows that the entry carries the error's
  // message.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("Cannot start zyl-stream"), std::string::npos);
  EXPECT_TRUE(exits.empty());
}

TEST_F(UnifiedMenusTest, TheStatusMenuFollowsSessionsTheHostAndTheLoginItem) {
  // Set before the workspace exists, so that the first menu already shows the item as checked.
  loginItem = LoginItemReading::enabled;
  make();
  app->startFrontend();
  ASSERT_NE(statusMenu(), nullptr) << "the menu is kept with or without a tray";
  // Both the wording and the order are fixed here. The count in "Sesi Player (0)" is part of the
  // title, so later lookups have to use the new number.
  EXPECT_EQ(titles(*statusMenu()),
            (QStringList{"Buka ZYL Stream", "Host", "Sesi Player (0)", "-", "Pengaturan…", "Diagnostik…",
                         "Mulai saat login", "Tentang ZYL Stream…", "-", "Keluar dari ZYL Stream…"}));
  EXPECT_TRUE(find(*statusMenu(), "Mulai saat login")->isChecked());
  EXPECT_TRUE(find(*statusMenu(), "Sesi Player (0)")->menu()->actions().isEmpty());

  app->player->addComputer("Zebra", "10.0.0.8");
  app->player->addComputer("Aardvark", "10.0.0.9");
  const auto computers = *app->player->computers.current();
  ReviewSessionState state;
  // One session per computer, so the title must change from 0 to 2.
  for (const auto& computer : computers) state.sessions[computer.id] = ReviewSession{};
  app->player->setStateForTest(state);
  publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
  // The menu itself is checked first, since the wait may meet a moment without one.
  ASSERT_TRUE(settle([&] { return statusMenu() && find(*statusMenu(), "Sesi Player (2)"); }));
  ASSERT_TRUE(settle([&] { return find(*find(*statusMenu(), "Host")->menu(), "Hentikan berbagi… · Ruang tamu"); }));
  // Sorted by id in the test as well, because the ids are not chosen here; the names alone would
  // not tell the expected order.
  auto sorted = computers;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(titles(*find(*statusMenu(), "Sesi Player (2)")->menu()),
            (QStringList{QString::fromStdString(sorted[0].name), QString::fromStdString(sorted[1].name)}))
      << "in ascending order of the ids";

  // A session item opens its window.
  find(*find(*statusMenu(), "Sesi Player (2)")->menu(), QString::fromStdString(sorted[1].name))->trigger();
  EXPECT_TRUE(settle([&] { return app->player->windows->isOpen("session:" + sorted[1].id); }));
}

// Covers the whole stop: payloads that are ignored, the question, a confirmed and an unconfirmed
// answer, the refusal, and the quitting state. Each step has to leave no sheet behind, because an
// open sheet blocks the next question.
TEST_F(UnifiedMenusTest, StoppingTheHostAsksFirstAndReportsAnUnconfirmedStop) {
  make();
  app->startFrontend();
  publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
  const auto activity = app->host->activity();
  ASSERT_TRUE(activity);

  // Payloads of another kind do nothing.
  app->stopHost(MenuPayload(std::string("6f1c")));
  app->stopHost(MenuPayload());
  EXPECT_EQ(sheet(), nullptr);

  for (const bool answers : {true, false}) {
    // The scripted answer decides the round: true confirms the stop, false leaves its outcome
    // unknown.
    service->quitAnswers = answers;
    app->stopHost(*activity);
    auto* asked = sheet();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->text(), "Hentikan berbagi ke Ruang tamu?");
    EXPECT_EQ(asked->informativeText(), "Ruang tamu");
    ASSERT_EQ(asked->buttons().size(), 2);
    app->stopHost(*activity);
    // This count includes hidden boxes, so it also needs the previous round's box to be gone by
    // now.
    EXPECT_EQ(app->mainWindow->findChildren<QMessageBox*>().size(), 1) << "not while a sheet shows";
    QAbstractButton* stop = nullptr;
    for (auto* button : asked->buttons()) {
      if (button->text() == "Stop") stop = button;
    }
    ASSERT_NE(stop, nullptr);
    // The service's count runs on across rounds, so the test looks for one more call and not for a
    // fixed number.
    const int before = service->count("stopForQuit");
    stop->click();
    ASSERT_TRUE(settle([&] { return service->count("stopForQuit") == before + 1; }));
    EXPECT_EQ(service->stoppedID, "6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21");
    if (answers) {
      // The call was seen, but its answer may still be on the way. Draining first keeps the check
      // from passing too early.
      settle([] { return false; });
      EXPECT_EQ(sheet(), nullptr) << "a confirmed stop says nothing more";
    } else {
      // Without confirmation a second sheet names the state as unknown and offers a single button
      // to close it.
      ASSERT_TRUE(settle([&] { return sheet() && sheet()->text() == "Status belum diketahui"; }));
      EXPECT_EQ(sheet()->informativeText(), "Ruang tamu");
      ASSERT_EQ(sheet()->buttons().size(), 1);
      EXPECT_EQ(sheet()->buttons().front()->text(), "Batal");
      sheet()->buttons().front()->click();
      // Waits until the sheet is gone, or the next question would not be asked.
      ASSERT_TRUE(settle([&] { return sheet() == nullptr; }));
    }
  }

  // "Batal" stops nothing; while quitting nothing is asked.
  const int stops = service->count("stopForQuit");
  app->stopHost(*activity);
  ASSERT_NE(sheet(), nullptr);
  for (auto* button : sheet()->buttons()) {
    if (button->text() == "Batal") button->click();
  }
  // Gives a wrongly sent stop time to reach the service before the counts are compared.
  settle([] { return false; });
  EXPECT_EQ(service->count("stopForQuit"), stops);
  app->quitting = true;
  app->stopHost(*activity);
  EXPECT_EQ(sheet(), nullptr);
  // Taken back before the teardown releases the workspace.
  app->quitting = false;
}

TEST_F(UnifiedMenusTest, WhileQuittingTheWindowAndSessionItemsDoNothingButAboutStillWorks) {
  make();
  app->startFrontend();
  app->mainWindow->hide();
  app->quitting = true;
  // The flag is written directly, so the menu has to be brought up to date by hand.
  app->updateStatusMenu();
  for (const char* title : {"Buka ZYL Stream", "Pengaturan…", "Diagnostik…", "Mulai saat login"}) {
    EXPECT_FALSE(find(*statusMenu(), title)->isEnabled()) << title;
  }
  EXPECT_TRUE(find(*statusMenu(), "Tentang ZYL Stream…")->isEnabled());
  app->openMain();
  app->openHost();
  app->openSession(std::string("a"));
  // The reopen request is still answered with true although the main window stays hidden, as the
  // next check shows.
  EXPECT_TRUE(app->applicationShouldHandleReopen());
  EXPECT_FALSE(app->mainWindow->isVisible());
  EXPECT_FALSE(app->player->windows->isOpen("session:a"));
  app->quitting = false;
}

// Some labels follow the language and some keep what they were built with; the test pins down both
// groups. It then checks the fallback for an unknown section and how stopping locks the controls
// and unlocks them again.
TEST_F(UnifiedMenusTest, TheToolbarRelabelsOnALanguageSwitchAndFollowsTheQuitRun) {
  // The language is set before `make`, because several labels are read once, when the toolbar is
  // built.
  ASSERT_TRUE(host::ZYLHostRoleText::setLanguage("id"));
  make();
  auto* toolbar = app->settingsToolbar.data();
  ASSERT_NE(toolbar, nullptr);
  ASSERT_TRUE(app->settingsWindow->findChildren<SettingsToolbar*>().contains(toolbar));
  EXPECT_FALSE(toolbar->isMovable());
  EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_EQ(app->settingsWindow->windowTitle(), "Pengaturan ZYL Stream");
  EXPECT_EQ(toolbar->segment(0)->text(), "Umum");
  EXPECT_TRUE(toolbar->segment(0)->isChecked());
  EXPECT_EQ(toolbar->mainAction()->toolTip(), "Jendela utama \u00b7 Ctrl+0");
  EXPECT_EQ(toolbar->mainAction()->text(), "Jendela utama");
  EXPECT_EQ(toolbar->toolsButton()->text(), "Alat");
  EXPECT_EQ(toolbar->brand()->accessibleName(), "ZYL Stream");
  EXPECT_EQ(toolbar->navigation()->accessibleName(), "Bagian pengaturan");
  EXPECT_EQ(titles(*toolbar->toolsMenu()), (QStringList{"Diagnostik", "Tentang ZYL Stream", "Keluar"}));

  // The switch goes through the host role; the call after it makes the toolbar and the window
  // title read the new language.
  ASSERT_TRUE(app->host->setLanguage("en"));
  app->refreshToolbars();
  EXPECT_EQ(app->settingsWindow->windowTitle(), "ZYL Stream Settings");
  EXPECT_EQ(toolbar->segment(0)->text(), "General");
  EXPECT_EQ(titles(*toolbar->toolsMenu()).front(), "Diagnostics");
  EXPECT_EQ(titles(*toolbar->toolsMenu()).at(1), "Tentang ZYL Stream") << "no row for it";
  // The items keep what they were built with.
  EXPECT_EQ(toolbar->mainAction()->text(), "Jendela utama");
  EXPECT_EQ(toolbar->mainAction()->toolTip(), "Jendela utama \u00b7 Ctrl+0");
  EXPECT_EQ(toolbar->toolsButton()->text(), "Alat");
  EXPECT_EQ(toolbar->navigation()->accessibleName(), "Bagian pengaturan");

  // The unknown name is kept as the section and only its display falls back, which is why the
  // later check still finds "x".
  app->setSection("x");
  app->refreshToolbars();
  EXPECT_TRUE(toolbar->segment(0)->isChecked()) << "an unknown section shows segment 0";

  app->setStopping(true);
  EXPECT_FALSE(toolbar->navigation()->isEnabled());
  EXPECT_FALSE(toolbar->mainAction()->isEnabled());
  EXPECT_FALSE(toolbar->toolsButton()->isEnabled());
  // Called directly, since the disabled control would not deliver a click. The handler itself has
  // to refuse while stopping.
  app->settingsSectionSelected(2);
  EXPECT_EQ(*app->section.current(), "x") << "no section is chosen while stopping";
  app->setStopping(false);
  EXPECT_TRUE(toolbar->navigation()->isEnabled());
  EXPECT_TRUE(toolbar->mainAction()->isEnabled());
  EXPECT_TRUE(toolbar->toolsButton()->isEnabled());
}

// The rows build on one another: segment 7 lies outside the range, so "Player" is expected because
// the row before it chose that section.
TEST_F(UnifiedMenusTest, ChoosingASegmentSetsItsSection) {
  make();
  const struct {
    int segment;
    const char* section;
  } cases[] = {{1, "Host"}, {0, "Umum"}, {2, "Player"}, {7, "Player"}};
  for (const auto& c : cases) {
    app->settingsSectionSelected(c.segment);
    EXPECT_EQ(*app->section.current(), c.section) << c.segment << ": outside 0 to 2 nothing changes";
    // Maps the section back to its segment, so the toolbar's checked button is compared with the
    // section and not with the number passed in.
    EXPECT_TRUE(app->settingsToolbar->segment(settingsSegment(c.section))->isChecked()) << c.segment;
  }
  // The segment's own click goes the same way.
  app->settingsToolbar->segment(1)->click();
  EXPECT_EQ(*app->section.current(), "Host");
}

TEST_F(UnifiedMenusTest, TheToolbarsDiagnosticsOpenThePlayersToolWithTheSelectedComputer) {
  make();
  app->setRole("Player");
  app->toolbarDiagnostics();
  // The window's key ends in the computer's id. With none selected it ends at the colon, and the
  // tool still opens.
  EXPECT_TRUE(settle([&] { return app->player->windows->isOpen("tool:Diagnostik/Laporan:"); }))
      << "an empty id when no computer is selected";
  // Set before the computer is added, so the next call is the first one with a selection and has
  // to be ignored.
  app->setStopping(true);
  app->player->addComputer("Studio", "10.0.0.9");
  // Adding the computer also selected it; its id completes the key of the window to look for.
  const auto id = *app->player->selected.current();
  app->toolbarDiagnostics();
  // Time for a window that should not open to do so, before its absence is checked.
  settle([] { return false; });
  EXPECT_FALSE(app->player->windows->isOpen("tool:Diagnostik/Laporan:" + id));
  app->setStopping(false);
  // The same call succeeds once stopping is over, so the refusal came from that state and not from
  // the computer.
  app->toolbarDiagnostics();
  EXPECT_TRUE(settle([&] { return app->player->windows->isOpen("tool:Diagnostik/Laporan:" + id); }));
}

// The mark keeps its size without a logo, so the toolbar's layout does not depend on the file.
TEST_F(UnifiedMenusTest, AMissingLogoLeavesAnEmptyMark) {
  make();
  const auto pixmap = app->settingsToolbar->brand()->pixmap();
  EXPECT_EQ(app->settingsToolbar->brand()->size(), QSize(24, 24));
  // A pixmap's size is in device pixels. Dividing by its ratio gives the logical size: 48 by 48 at
  // ratio 2 is 24 by 24.
  EXPECT_EQ(pixmap.size() / pixmap.devicePixelRatio(), QSize(24, 24));
}

TEST_F(UnifiedMenusTest, TheMarkShowsTheLogoTheBuildRendered) {
  // The build tree as the installation: its share/zyl-stream holds the logo.
  ::setenv("ZYL_BUNDLE_ROOT", ZYL_BUILD_ROOT, 1);
  // The variable is set just around the building of the workspace, so the later checks and tests
  // do not see it.
  make();
  ::unsetenv("ZYL_BUNDLE_ROOT");
  const auto mark = app->settingsToolbar->brand()->pixmap().toImage();
  EXPECT_EQ(mark.size() / mark.devicePixelRatio(), QSize(24, 24));
  // Alpha runs from 0 to 255. A nearly opaque centre shows that something was drawn, whereas a
  // transparent mark would give 0.
  EXPECT_GT(qAlpha(mark.pixel(mark.width() / 2, mark.height() / 2)), 200) << "the logo, not the empty mark";
}

// Review mode supplies a client whose devices and status the test can publish itself. The panel
// must then list the one player that meets the conditions, and both requests made before
// activation must lead to the options.
TEST_F(UnifiedMenusTest, TheHostPanelListsPlayersThatTakeHostStartedStreams) {
  make(true);
  ASSERT_NE(app->internetHost, nullptr);
  // Builds a device whose capabilities stay absent unless asked for, which is different from being
  // present and false.
  auto device = [](std::string id, std::string kind, bool online, bool capabilities) {
    InternetDevice made;
    made.id = id;
    made.label = "Label " + id;
    made.kind = std::move(kind);
    made.online = online;
    if (capabilities) {
      made.nativeCapabilities.emplace();
      made.nativeCapabilities->hostInitiatedRequests = true;
    }
    return made;
  };
  // One device qualifies. Each of the others misses a single condition: "off" is offline, "bare"
  // has no capabilities and "host" is of the wrong kind.
  app->internetHost->publishDevicesForTest({device("both", "both", true, true), device("off", "both", false, true),
                                            device("bare", "both", true, false), device("host", "host", true, true)});
  app->internetHost->publishStatusForTest(InternetStatus::connected);
  // Marks the list as checked just now, on the same uptime scale.
  app->internetHost->setCheckedForTest(platform::uptimeSeconds());
  app->setInternetMode(true);
  auto* dashboard = app->mainWindow->findChild<host::HostDashboardView*>();
  ASSERT_NE(dashboard, nullptr);
  EXPECT_TRUE(dashboard->internetActive);
  ASSERT_EQ(dashboard->internetDestination->count(), 1);
  EXPECT_EQ(dashboard->internetDestination->itemText(0), "Label both");

  // A code before activation opens the internet options instead.
  EXPECT_FALSE(*app->internetHost->activated.current());
  // The first call returns the action and the second pair of parentheses runs it.
  app->host->createInternetCode()();
  EXPECT_TRUE(*app->internetDialog.current());
  // Closed again, so that the next check can only pass if the availability switch opens the
  // options too.
  app->setInternetDialog(false);
  app->host->setInternetAvailability()(true);
  EXPECT_TRUE(*app->internetDialog.current());

  app->setInternetMode(false);
  EXPECT_FALSE(dashboard->internetActive);
}

// Goes through two languages and two appearances with a fresh workspace each time, and saves three
// pictures per pair, twelve in all. Apart from the checks on the way, the pictures are for looking
// at; they are not compared with anything.
TEST_F(UnifiedMenusTest, PicturesOfTheStatusMenuAndTheSettingsToolbar) {
  ::setenv("ZYL_BUNDLE_ROOT", ZYL_BUILD_ROOT, 1);
  for (const std::string language : {"id", "en"}) {
    // Comes before `make`, so that labels read when the workspace is built are in this language as
    // well.
    ASSERT_TRUE(host::ZYLHostRoleText::setLanguage(language));
    for (const std::string appearance : {"light", "dark"}) {
      make();
      app->startFrontend();
      app->setAppearance(appearance);
      app->applyAppearance();
      publishActivity("6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu");
      app->player->addComputer("Studio", "10.0.0.9");
      ReviewSessionState state;
      // Only the first computer gets a session, so the title says 1 however many computers the
      // list holds.
      state.sessions[app->player->computers.current()->front().id] = ReviewSession{};
      app->player->setStateForTest(state);
      // The same title is awaited in both languages; the session entry reads alike under "en".
      ASSERT_TRUE(settle([&] { return statusMenu() && find(*statusMenu(), "Sesi Player (1)"); }));
      app->showSettings(std::string("Host"));
      // Lets layout and painting finish before the pictures are taken.
      settle([] { return false; });
      const auto suffix = "-" + language + "-" + appearance;
      auto* menu = statusMenu();
      // The menu was never popped up, so it has to be given its size before it can be grabbed.
      menu->adjustSize();
      host::test::saveScreenshot(menu->grab().toImage(), "status-menu" + suffix);
      auto* hostMenu = find(*menu, "Host")->menu();
      hostMenu->adjustSize();
      host::test::saveScreenshot(hostMenu->grab().toImage(), "status-menu-host" + suffix);
      const auto picture = app->settingsWindow->grab().toImage();
      EXPECT_FALSE(picture.isNull());
      host::test::saveScreenshot(picture, "settings-toolbar" + suffix);
      // Released and drained within the loop, so the next pair does not start with this
      // workspace's windows or queued work.
      app.reset();
      settle([] { return false; });
    }
  }
  ::unsetenv("ZYL_BUNDLE_ROOT");
}

}  // namespace
}  // namespace zyl::player
