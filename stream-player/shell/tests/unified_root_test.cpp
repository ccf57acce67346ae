// The root of both shell windows and the host's viewport, with pictures of
// the main window in both roles (light and dark) and of the settings
// window's "Host" section.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include <memory>
#include <string>
#include <utility>

#include "stream-host/window/host_role.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/shell/host_viewport.hpp"
#include "stream-player/shell/unified_root.hpp"
#include "stream-player/shell/unified_shell_context.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/window/computer_list_view.hpp"
#include "stream-player/window/internet_route_selector.hpp"
#include "stream-player/window/player_settings_view.hpp"
#include "stream-player/window/desktop_manager_footer.hpp"
#include "stream-player/window/desktop_manager_header.hpp"
#include "stream-player/window/manager_chrome_parts.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

// Runs twenty rounds with no condition to stop on, so that an event queued while another is
// handled still gets its turn. A round returns early once nothing is pending and is capped at
// about 5 ms, so a quiet call is quick and a busy one takes roughly 100 ms.
void settle() {
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Holds one workspace made in review mode over a scripted host service. The tests change the
// workspace's state or click its widgets, settle, and then read what the two windows' roots hold.
class UnifiedRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: Qt needs its application object before a widget is created, and create()
    // below builds both windows.
    host::test::testApplication();
    UnifiedWorkspace::Dependencies dependencies;
    // The hook hands the role the fixture's own service, with empty functions for codecs, identity
    // and log, so making a host here prepares no codecs and loads no identity.
    dependencies.makeHost = [this](bool review) {
      host::ZYLHostRole::Dependencies role;
      role.service = service;
      role.prepareCodecs = [] {};
      role.loadIdentity = [] {};
      role.log = [](const std::string&) {};
      return std::make_unique<host::ZYLHostRole>(review, std::move(role));
    };
    // These defaults and the player's suite both lie in the temporary folder, so the workspace
    // starts without stored settings and leaves none behind.
    dependencies.standard = platform::UserDefaults("standard", folder.path());
    dependencies.playerSuite = PlayerWorkspace::suite(true, folder.path());
    dependencies.exit = [](int) {};
    app = UnifiedWorkspace::create(true, std::move(dependencies));
    // The cast checks nothing at run time and relies on both windows having a UnifiedRoot as
    // central widget. The pointers are borrowed from the windows and are stale once the workspace
    // is released.
    main = static_cast<UnifiedRoot*>(app->mainWindow->centralWidget());
    settings = static_cast<UnifiedRoot*>(app->settingsWindow->centralWidget());
  }
  void TearDown() override {
    // The workspace goes first and the queue is drained after it, while the service and the folder
    // that its hooks use are still alive.
    app.reset();
    settle();
  }

  // The icons the build copied, for the pictures.
  test::ScopedEnvironment bundle{"ZYL_BUNDLE_ROOT", std::string(ZYL_BUILD_ROOT)};
  // Declared ahead of the service and the workspace, so it is destroyed after them: members go in
  // reverse order.
  test::TempFolder folder;
  std::shared_ptr<host::test::ScriptedHostService> service = std::make_shared<host::test::ScriptedHostService>();
  std::shared_ptr<UnifiedWorkspace> app;
  UnifiedRoot* main = nullptr;
  UnifiedRoot* settings = nullptr;
};

TEST_F(UnifiedRootTest, TheMainWindowShowsTheHostForHostAndThePlayersListForAnyOtherWord) {
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->settings);
  ASSERT_NE(main->content(), nullptr);
  auto* viewport = main->content()->findChild<HostViewport*>();
  ASSERT_NE(viewport, nullptr);
  // Compares pointers: the viewport has to hold the host's very own view, not a second one built
  // like it.
  EXPECT_EQ(viewport->role, app->host->mainView());
  EXPECT_EQ(viewport->height(), kHostViewHeight);
  EXPECT_NE(main->content()->findChild<QWidget*>("routeSelector"), nullptr);
  EXPECT_EQ(main->header->shownRole(), "Host");
  auto* footer = main->content()->findChild<DesktopManagerFooter*>();
  ASSERT_NE(footer, nullptr);
  EXPECT_TRUE(footer->aboutButton->isEnabled());
  const auto version = UnifiedShellContext(app).version();
  ASSERT_TRUE(version.has_value());
  EXPECT_FALSE(version->empty());
  EXPECT_EQ(footer->title->text().toStdString(), "ZYL Stream \u00B7 " + *version);

  for (const std::string role : {"Player", "", "Guest"}) {
    // Each word starts from the host's page. Otherwise the list left by the previous word would
    // satisfy the checks even if the new word changed nothing.
    app->setRole("Host");
    settle();
    app->setRole(role);
    settle();
    auto* guard = qobject_cast<PlayerQuitGuard*>(main->content());
    ASSERT_NE(guard, nullptr) << role;
    EXPECT_NE(qobject_cast<ComputerListView*>(guard->content), nullptr) << role;
    // The page and the switch treat unknown words differently: "" and "Guest" both show the
    // computer list, yet the header then reports an empty role instead of "Player".
    EXPECT_EQ(main->header->shownRole(), role == "Player" ? "Player" : "") << role;
  }
}

// The dashboard fills the host's whole view: its status line shows in the
// footer, in its colour, and its own card below the dashboard stays hidden.
TEST_F(UnifiedRootTest, TheHostsStatusShowsInTheFooter) {
  // isVisible() is true just when the window and the ancestors of a widget are shown too, so the
  // visibility checks below need the window on screen.
  app->mainWindow->show();
  settle();
  auto* footer = main->content()->findChild<DesktopManagerFooter*>();
  ASSERT_NE(footer, nullptr);
  auto& controller = app->host->controller();
  EXPECT_EQ(footer->status->text(), controller.statusLabel->text());
  controller.displayStatus("Discovery failed");
  // No events run between this check and displayStatus(), so the footer has to follow the host's
  // status within that call.
  EXPECT_EQ(footer->status->text(), "Discovery failed");
  EXPECT_EQ(footer->status->palette().color(QPalette::WindowText),
            controller.statusLabel->palette().color(QPalette::WindowText));
  EXPECT_FALSE(controller.statusLabel->isVisible());
  EXPECT_TRUE(footer->status->isVisible());
  // The footer's buttons hold their labels whole.
  for (auto* button : {footer->android, footer->camera, footer->aboutButton, footer->help}) {
    // A label narrower than its size hint would cut its text, so the width is held against the
    // hint of each label inside the button.
    for (auto* part : button->findChildren<QLabel*>()) {
      EXPECT_GE(part->width(), part->sizeHint().width()) << part->text().toStdString();
    }
  }
}

TEST_F(UnifiedRootTest, TheRoleSwitchShowsTheChosenRole) {
  // Goes through the header's tab instead of setRole(), so the check covers the path from the
  // click to the workspace's role and on to the page.
  main->header->playerTab->click();
  settle();
  EXPECT_EQ(*app->role.current(), "Player");
  EXPECT_NE(qobject_cast<PlayerQuitGuard*>(main->content()), nullptr);
  main->header->hostTab->click();
  settle();
  EXPECT_EQ(*app->role.current(), "Host");
  EXPECT_NE(main->content()->findChild<HostViewport*>(), nullptr);
  EXPECT_TRUE(main->content()->isAncestorOf(app->host->mainView())) << "taken back from the earlier viewport";
}

TEST_F(UnifiedRootTest, TheSettingsWindowShowsItsSectionOrTheGeneralPage) {
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->header, nullptr);
  ASSERT_NE(settings->footer, nullptr);
  EXPECT_EQ(settings->footer->height(), kSettingsFooterHeight);
  // "Host" and "Player" have pages of their own. "Umum" names the general page, and an unknown
  // word such as "Jaringan" or an empty one falls back to it.
  const struct {
    std::string section;
    const char* shown;
  } cases[] = {{"Host", "host"}, {"Player", "player"}, {"Umum", "general"}, {"Jaringan", "general"}, {"", "general"}};
  for (const auto& c : cases) {
    // Returns to the general page first, so the host's and the player's pages have to be brought
    // up by the change that follows.
    app->setSection("Umum");
    settle();
    app->setSection(c.section);
    settle();
    QWidget* content = settings->content();
    ASSERT_NE(content, nullptr) << c.section;
    const std::string shown = c.shown;
    if (shown == "host") {
      auto* viewport = qobject_cast<HostViewport*>(content);
      ASSERT_NE(viewport, nullptr);
      EXPECT_EQ(viewport->role, app->host->settingsView());
    } else if (shown == "player") {
      auto* guard = qobject_cast<PlayerQuitGuard*>(content);
      ASSERT_NE(guard, nullptr) << c.section;
      // The player's settings sit inside a quit guard, as its computer list does in the main
      // window, so the page is reached through guard->content.
      auto* player = qobject_cast<PlayerSettingsView*>(guard->content);
      ASSERT_NE(player, nullptr) << "the player's settings, embedded";
      EXPECT_TRUE(player->unified);
      EXPECT_EQ(player->footer, nullptr) << "the shell's footer applies";
    } else {
      EXPECT_EQ(content->objectName(), "generalSettings") << c.section;
    }
  }
}

TEST_F(UnifiedRootTest, TheViewportKeepsTheViewFillingItAndLaysItOutOncePerResize) {
  QWidget view;
  view.resize(100, 50);
  int layouts = 0;
  HostViewport viewport(&view, [&] { ++layouts; });
  EXPECT_EQ(view.parentWidget(), &viewport);
  EXPECT_EQ(viewport.size(), QSize(100, 50));
  viewport.show();
  settle();
  // Showing the viewport may already have laid the view out, so the count starts again here and
  // covers just the three resizes.
  layouts = 0;
  // Each size differs from the one before, starting from 100 by 50, because Qt sends no resize
  // event for an unchanged size. Three events then have to give three layouts.
  for (const QSize size : {QSize(400, 300), QSize(640, 508), QSize(200, 100)}) {
    viewport.resize(size);
    settle();
    EXPECT_EQ(view.geometry(), QRect(QPoint(0, 0), size));
  }
  EXPECT_EQ(layouts, 3);
  // A viewport made later takes the view over.
  HostViewport later(&view, [] {});
  EXPECT_EQ(view.parentWidget(), &later);
  // Qt deletes a widget's children along with it, and this view lives on the stack and outlives
  // both viewports. Detaching it keeps the later viewport from deleting it at the end of the
  // scope.
  view.setParent(nullptr);
}

TEST_F(UnifiedRootTest, TheHostsRouteSelectorSetsTheModeAndNoOverlayShowsWithoutAHostClient) {
  auto* selector = main->content()->findChild<InternetRouteSelector*>();
  ASSERT_NE(selector, nullptr);
  // Inset 12 from the trailing edge and 4 from the top of the host's view.
  const QRect place(selector->mapTo(main, QPoint(0, 0)), selector->size());
  // QRect::right() is left plus width minus one, hence the extra 1: in a root 1152 wide the last
  // column of the selector is 1152 - 12 - 1 = 1139.
  EXPECT_EQ(place.right(), kMainWindow.width - 12 - 1);
  EXPECT_EQ(selector->parentWidget()->y(), 4);
  // The current choice is drawn in the accent: the top middle of each button.
  const auto tops = [&selector] {
    // The selector is captured by reference, so a later call pictures whichever widget the pointer
    // names by then, including the one looked up again after the click.
    const QImage picture = selector->grab().toImage();
    const auto top = [&](QPushButton* button) { return picture.pixelColor(button->geometry().center().x(), 3); };
    return std::pair{top(selector->local), top(selector->internet)};
  };
  // Local is the choice at the start, so the first colour is the accent and the second the plain
  // field. They have to differ, or the swapped pair expected below would prove nothing.
  const auto [accent, field] = tops();
  ASSERT_NE(accent, field);
  selector->internet->click();
  EXPECT_TRUE(*app->internetMode.current());
  settle();
  // Looked up again because the change of mode may have rebuilt the page and replaced the
  // selector.
  selector = main->content()->findChild<InternetRouteSelector*>();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(tops(), std::pair(field, accent)) << "Internet is lit, Local no longer";
  selector->internet->click();
  EXPECT_TRUE(*app->internetMode.current()) << "the same choice again keeps it";

  ASSERT_EQ(app->internetHost, nullptr);
  app->setInternetDialog(true);
  settle();
  EXPECT_EQ(main->overlay(), nullptr) << "no overlay without the host's internet client";
  EXPECT_EQ(settings->overlay(), nullptr);
}

TEST_F(UnifiedRootTest, PicturesOfBothRolesAndTheHostSettings) {
  for (const std::string appearance : {"light", "dark"}) {
    app->setAppearance(appearance);
    app->applyAppearance();
    for (const std::string role : {"Host", "Player"}) {
      app->setRole(role);
      UnifiedWorkspace::present(app->mainWindow);
      settle();
      const auto picture = app->mainWindow->grab().toImage();
      // The picture is measured in device pixels and the window in logical ones: at a ratio of 2,
      // a picture of 2304 by 1296 stands for a window of 1152 by 648.
      EXPECT_EQ(picture.size() / picture.devicePixelRatio(), app->mainWindow->size());
      host::test::saveScreenshot(picture, "unified-main-" + role + "-" + appearance);
    }
  }
  // Taken after the loops, so this picture shows the appearance applied last, which is dark.
  app->showSettings(std::string("Host"));
  settle();
  host::test::saveScreenshot(app->settingsWindow->grab().toImage(), "unified-settings-host");
  EXPECT_TRUE(app->settingsWindow->isVisible());
}

}  // namespace
}  // namespace zyl::player
