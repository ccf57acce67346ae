// The manager's header, footer and network panel on Qt's offscreen platform
// over a real workspace and a shell the test plays, in both appearances and
// languages, with screenshots of each main state.
#include <gtest/gtest.h>

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/records/tests/support/paired_snapshot.hpp"
#include "stream-player/window/desktop_manager_footer.hpp"
#include "stream-player/window/desktop_manager_header.hpp"
#include "stream-player/window/desktop_network_panel.hpp"
#include "stream-player/window/manager_chrome_parts.hpp"
#include "stream-player/window/manager_icon.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/shell_context.hpp"
#include "stream-player/window/tests/helpers/player_view_fixture.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using host::HostAppearancePreference;
using host::HostLanguagePreference;
using window_test::saveScreenshot;
using window_test::showsText;
using window_test::tr;

// The shell as the test plays it: each request recorded in order.
class ChromeShell : public ShellContext {
 public:
  // What the shell answers when a widget asks. Tests write these fields directly, and a write
  // alone signals nothing, so a widget already built needs announce() and settle() before it can
  // be expected to show the new value.
  std::string shownRole = "Host";
  std::string shownSection = "Umum";
  bool quit = false;
  bool sharing = false;
  // Null unless internetShell() fills it, so the header tests run with a shell that has no client
  // at all.
  std::shared_ptr<InternetClient> client;
  bool sessions = false;
  bool busy = false;
  std::string detail;
  // Only requests land here, not the const queries. Comparing the whole vector therefore checks
  // the order and also that nothing extra was asked.
  std::vector<std::string> asked;
  // Starts with a real value instead of null because announce() dereferences the current one to
  // count on from it.
  platform::Published<std::uint64_t> changed{std::make_shared<const std::uint64_t>(0)};

  std::string role() const override { return shownRole; }
  // Records the request and also keeps the role, so that a header told to look again reads back
  // what was clicked. It doesn't announce by itself; the test decides when that happens.
  void setRole(const std::string& value) override {
    asked.push_back("role " + value);
    shownRole = value;
  }
  std::string section() const override { return shownSection; }
  bool quitting() const override { return quit; }
  bool hostActive() const override { return sharing; }
  void showRole() override { asked.push_back("showRole"); }
  void showTrustedDevices() override { asked.push_back("trusted"); }
  void refreshToolbars() override { asked.push_back("toolbars"); }
  void refreshHostSettings() override { asked.push_back("refreshSettings"); }
  void layoutHost() override { asked.push_back("layout"); }
  void showAbout() override { asked.push_back("about"); }
  void showDiagnostics() override { asked.push_back("diagnostics"); }
  void presentSettings() override { asked.push_back("present"); }
  std::shared_ptr<InternetClient> internetPlayer() const override { return client; }
  bool hasInternetSessions() const override { return sessions; }
  bool internetBusy() const override { return busy; }
  std::string internetDetail() const override { return detail; }
  void activateInternet() override { asked.push_back("activate"); }
  // Two outcomes are enough here: trusted mode together with the player role gives "pairing
  // trusted", and any other combination gives a string that no test expects, so a wrong argument
  // fails the comparison.
  void internetPairing(InternetPairingModel::Mode mode, InternetRole role) override {
    asked.push_back(mode == InternetPairingModel::Mode::trusted && role == InternetRole::player ? "pairing trusted"
                                                                                                : "pairing other");
  }
  // Points into the shell, so it is good only while the shell lives. The tests declare the shell
  // before the widget that uses it, which destroys the widget first.
  platform::Published<std::uint64_t>* changes() override { return &changed; }
  // Publishes the number after the current one, 0 then 1 then 2, so that each announcement carries
  // a value different from the last.
  void announce() { changed.publish(std::make_shared<const std::uint64_t>(*changed.current() + 1)); }
};

// Only the id and the kind vary: device("a", "host") is an online Linux device labelled "Device
// a". The kind is what the panel's count of computers depends on.
InternetDevice device(std::string id, std::string kind) {
  InternetDevice value;
  value.id = std::move(id);
  value.label = "Device " + value.id;
  value.platform = "Linux";
  value.kind = std::move(kind);
  value.online = true;
  return value;
}

// Both names go into the screenshot names, where they keep the pictures of one widget in different
// looks apart.
const char* appearanceName(bool dark) { return dark ? "dark" : "light"; }
const char* languageName(bool english) { return english ? "en" : "id"; }

class ManagerChromeQtTest : public window_test::PlayerViewFixture<test::WorkspaceFixture> {
 protected:
  // Neither call names a widget, so the choice applies to whatever is built next. The tests call
  // this before constructing the widget they examine, and again on each pass of their loops.
  void look(bool dark, bool english) {
    host::apply(dark ? HostAppearancePreference::dark : HostAppearancePreference::light);
    host::HostLocalization::select(english ? HostLanguagePreference::english : HostLanguagePreference::indonesian);
  }
  // For example, dark and English give "-dark-en", and light and Indonesian give "-light-id".
  std::string suffix(bool dark, bool english) {
    return std::string("-") + appearanceName(dark) + "-" + languageName(english);
  }
  // A shell whose client is connected, knows three paired devices and was last checked either just
  // now or 45 seconds ago. Everything is in place before the shell is returned, so a panel built
  // on it starts from the finished state and needs no announcement.
  std::shared_ptr<ChromeShell> internetShell(bool fresh, bool activated) {
    auto shell = std::make_shared<ChromeShell>();
    shell->client = InternetClient::create(InternetRole::player,
                                           platform::UserDefaults("chrome-client", folder.path()), {}, false);
    // One device of each kind. Those that can host are "a" and "c", which is where the expected
    // count of 2 comes from; "b" only plays.
    std::vector<InternetDevice> devices{device("a", "host"), device("b", "player"), device("c", "both")};
    // The paired snapshot has to be made from the list before the next statement moves the list
    // away; in the other order it could be built from an emptied vector.
    shell->client->setSnapshotForTest(zyl::test::pairedWithEach(devices));
    shell->client->publishDevicesForTest(std::move(devices));
    shell->client->publishStatusForTest(InternetStatus::connected);
    // The time is on the uptime clock, not the calendar. The tests expect an age of 0 to count as
    // fresh and 45 seconds as stale.
    shell->client->setCheckedForTest(platform::uptimeSeconds() - (fresh ? 0 : 45));
    shell->client->publishActivatedForTest(activated);
    // Says that a coordinator exists. Without it the panel's button is expected to do nothing,
    // whatever the client reports.
    shell->sessions = true;
    return shell;
  }
};

using DesktopManagerHeaderTest = ManagerChromeQtTest;
using DesktopManagerFooterTest = ManagerChromeQtTest;
using DesktopNetworkPanelTest = ManagerChromeQtTest;

TEST_F(DesktopManagerHeaderTest, TabsSetTheRoleAndShowItAlsoWhenAlreadySelected) {
  auto shell = std::make_shared<ChromeShell>();
  DesktopManagerHeader header(make(), shell);
  showAt(header, 1152, 70);
  EXPECT_EQ(header.hostTab->size(), QSize(148, 48));
  EXPECT_EQ(header.sessions->size(), QSize(90, 48));
  EXPECT_EQ(header.settings->size(), QSize(48, 48));
  EXPECT_EQ(header.shownRole(), "Host");
  // This tab is already the selected one, and the click must still send both requests, the role
  // first and then showRole.
  header.hostTab->click();
  header.playerTab->click();
  EXPECT_EQ(shell->asked, (std::vector<std::string>{"role Host", "showRole", "role Player", "showRole"}));
  // The shell took the new role during the click but told nobody. The announcement is what makes
  // the header read it again, and settle() lets that happen before the check.
  shell->announce();
  settle();
  EXPECT_EQ(header.shownRole(), "Player");
}

TEST_F(DesktopManagerHeaderTest, TheSelectedTabStaysBlackOnAccentInBothAppearances) {
  auto shell = std::make_shared<ChromeShell>();
  for (const bool dark : {false, true}) {
    look(dark, false);
    DesktopManagerHeader header(make(), shell);
    showAt(header, 1152, 70);
    const QImage picture = header.grab().toImage();
    auto* selectedText = header.hostTab->findChild<QLabel*>();
    auto* otherText = header.playerTab->findChild<QLabel*>();
    EXPECT_EQ(selectedText->palette().color(QPalette::WindowText), QColor(Qt::black)) << appearanceName(dark);
    // The tab that isn't selected takes the normal text colour, which is looked up per appearance,
    // while the selected one is compared with a fixed black in both.
    EXPECT_EQ(otherText->palette().color(QPalette::WindowText), PlayerStyle::color(PlayerToken::text, dark));
    // The tab's corner inside its rounding is the accent fill.
    const QPoint inside = header.hostTab->mapTo(&header, QPoint(74, 2));
    // mapTo() gives logical coordinates while the grabbed image counts device pixels, hence the
    // factor: at a ratio of 2, a point at (100, 10) is pixel (200, 20). The 74 is half of the
    // tab's width of 148, and 2 is just below its top edge.
    EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()), PlayerStyle::color(PlayerToken::accent, dark));
  }
}

TEST_F(DesktopManagerHeaderTest, SettingsDoesNothingWhileQuittingAndRefreshesOnlyTheHostSection) {
  auto shell = std::make_shared<ChromeShell>();
  DesktopManagerHeader header(make(), shell);
  // Each row gives the shell's state and the exact requests one click must cause. Refreshing the
  // host settings comes first where it happens at all, and presenting comes last, after layout and
  // toolbars.
  const struct {
    bool quitting;
    std::string section;
    std::vector<std::string> asked;
  } cases[] = {
      {true, "Host", {}},
      {false, "Host", {"refreshSettings", "layout", "toolbars", "present"}},
      {false, "Umum", {"layout", "toolbars", "present"}},
      {false, "Player", {"layout", "toolbars", "present"}},
  };
  for (const auto& c : cases) {
    // All rows share one shell and one header, so the requests of the previous row have to go
    // before the next click.
    shell->asked.clear();
    shell->quit = c.quitting;
    shell->shownSection = c.section;
    header.settings->click();
    EXPECT_EQ(shell->asked, c.asked) << c.section << c.quitting;
  }
}

TEST_F(DesktopManagerHeaderTest, BothTrustedButtonsOpenTheWindowAndTheMenusCallTheirActions) {
  auto shell = std::make_shared<ChromeShell>();
  DesktopManagerHeader header(make(), shell);
  EXPECT_EQ(header.trusted->toolTip().toStdString(), tr("Trusted devices"));
  EXPECT_EQ(header.trusted->accessibleName().toStdString(), tr("Trusted devices"));
  // Compared with the plain string and not with tr(), unlike the first button: this tooltip is
  // expected to stay as it is in either language.
  EXPECT_EQ(header.trustedAgain->toolTip().toStdString(), "Trusted devices");
  EXPECT_TRUE(header.trustedAgain->accessibleName().isEmpty());
  header.trusted->click();
  header.trustedAgain->click();
  const auto items = header.moreMenu->actions();
  // An assertion and not an expectation, because the lines below index into the list and must not
  // run on a shorter one.
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text().toStdString(), "Tentang ZYL Stream");
  EXPECT_EQ(items[1]->text().toStdString(), "Diagnostik");
  items[0]->trigger();
  items[1]->trigger();
  header.more->click();  // pops the menu up; no action by itself
  // Closes the popup again so that it isn't left open while the rest of the test runs and the
  // header is destroyed.
  header.moreMenu->hide();
  // The list ends with "diagnostics", which also shows that clicking the more button and hiding
  // its menu asked the shell for nothing.
  EXPECT_EQ(shell->asked, (std::vector<std::string>{"trusted", "trusted", "about", "diagnostics"}));
}

TEST_F(DesktopManagerHeaderTest, TheSessionsMenuCountsTheHostAndKeepsThePlaceholder) {
  auto shell = std::make_shared<ChromeShell>();
  for (const bool english : {false, true}) {
    look(false, english);
    // The shell outlives each pass and the first one leaves sharing on, so without this the second
    // language would start at 1 instead of 0.
    shell->sharing = false;
    DesktopManagerHeader header(make(), shell);
    settle();
    const std::string word = english ? "Session" : "Sesi";
    EXPECT_EQ(header.sessions->findChild<QLabel*>()->text().toStdString(), "0 " + word);
    shell->sharing = true;
    shell->announce();
    settle();
    EXPECT_EQ(header.sessions->findChild<QLabel*>()->text().toStdString(), "1 " + word);
    const auto items = header.sessionsMenu->actions();
    ASSERT_EQ(items.size(), 1);
    // The same Indonesian text is expected in both languages and even while the button counts 1:
    // the count follows the host, the menu entry doesn't.
    EXPECT_EQ(items[0]->text().toStdString(), "Tidak ada sesi aktif");
  }
}

TEST_F(DesktopManagerHeaderTest, ScreenshotsWithEachTabInBothAppearancesAndLanguages) {
  auto shell = std::make_shared<ChromeShell>();
  auto workspace = make();
  for (const bool dark : {false, true}) {
    for (const bool english : {false, true}) {
      look(dark, english);
      for (const char* role : {"Host", "Player"}) {
        shell->shownRole = role;
        // A new header for each role picks up the role as it is built, so no announcement is
        // needed between the pictures.
        DesktopManagerHeader header(workspace, shell);
        showAt(header, 1152, 70);
        EXPECT_TRUE(showsText(header, "Host"));
        EXPECT_TRUE(showsText(header, "Player"));
        EXPECT_TRUE(showsText(header, english ? "0 Session" : "0 Sesi"));
        // An icon that failed to load would leave only a gap in the picture, which no text check
        // would notice. The icon's name is printed to tell which one it was.
        for (auto* icon : header.findChildren<ManagerIcon*>()) EXPECT_TRUE(icon->loaded()) << icon->name();
        saveScreenshot(header, std::string("manager-header-") + role + suffix(dark, english));
      }
    }
  }
}

TEST_F(DesktopManagerFooterTest, OnlyAboutActsAndOnlyWithAnActionTheOthersAreDrawnFaded) {
  int abouts = 0;
  // The action counts its calls through a reference, so the footer must not outlive the counter;
  // being declared after it, it doesn't.
  DesktopManagerFooter with([&] { ++abouts; }, std::string("2.3.4"));
  DesktopManagerFooter without;
  for (auto* footer : {&with, &without}) showAt(*footer, 1128, 48);
  EXPECT_EQ(with.title->text().toStdString(), "ZYL Stream \u00B7 2.3.4");
  // Without a version the separator and its trailing space remain, with nothing after them.
  EXPECT_EQ(without.title->text().toStdString(), "ZYL Stream \u00B7 ");
  EXPECT_TRUE(with.aboutButton->isEnabled());
  EXPECT_FALSE(without.aboutButton->isEnabled());
  with.aboutButton->click();
  // Qt ignores click() on a disabled button, so the count has to stay at 1.
  without.aboutButton->click();
  EXPECT_EQ(abouts, 1);
  // The fading is expected on the button's direct child, not on the button itself, so the search
  // doesn't go deeper. A child without an effect counts as fully opaque, which is how the enabled
  // About button comes to 1.0.
  auto opacity = [](QPushButton* button) {
    auto* label = button->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
  };
  for (auto* footer : {&with, &without}) {
    // These three are disabled and faded in both footers, so having an About action must not bring
    // them to life.
    for (auto* button : {footer->android, footer->camera, footer->help}) {
      EXPECT_FALSE(button->isEnabled());
      EXPECT_DOUBLE_EQ(opacity(button), 0.45);
    }
  }
  EXPECT_DOUBLE_EQ(opacity(with.aboutButton), 1.0);
  EXPECT_DOUBLE_EQ(opacity(without.aboutButton), 0.45);
}

TEST_F(DesktopManagerFooterTest, TheBadgeKeepsItsColoursWhileTheOtherIconsTakeTheForeground) {
  DesktopManagerFooter footer([] {});
  showAt(footer, 1128, 48);
  ManagerIcon* badge = nullptr;
  ManagerIcon* camera = nullptr;
  // The icons are found by name, and a name that isn't there leaves its pointer null. The
  // assertions below stop the test before such a pointer is used.
  for (auto* icon : footer.findChildren<ManagerIcon*>()) {
    if (icon->name() == "android-quon") badge = icon;
    if (icon->name() == "camera") camera = icon;
  }
  ASSERT_NE(badge, nullptr);
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(badge->loaded());
  ASSERT_TRUE(camera->loaded());
  EXPECT_EQ(badge->sizeHint(), QSize(42, 22));
  EXPECT_EQ(camera->sizeHint(), QSize(24, 24));
  const QColor foreground = camera->palette().color(QPalette::WindowText);
  // The badge's own green field between its bars, whatever the foreground.
  const QImage drawnBadge = badge->image().rendered(QSizeF(42, 22), 1, foreground);
  // Drawn at 42 by 22 with a scale of 1, so (21, 11) is the middle of the badge. The foreground
  // was passed in as for the camera, yet it must not show here.
  EXPECT_EQ(drawnBadge.pixelColor(21, 11), QColor(0x1f, 0x7a, 0x4d));
  const QImage drawnCamera = camera->image().rendered(QSizeF(24, 24), 1, foreground);
  int opaque = 0;
  for (int y = 0; y < drawnCamera.height(); ++y) {
    for (int x = 0; x < drawnCamera.width(); ++x) {
      const QColor pixel = drawnCamera.pixelColor(x, y);
      // Pixels at the edge of a stroke are partly transparent, and their colour can be off through
      // rounding. Only fully opaque ones are compared with the foreground.
      if (pixel.alpha() < 255) continue;
      ++opaque;
      EXPECT_EQ(pixel.rgb(), foreground.rgb());
    }
  }
  // Guards the loop above: an empty picture has no opaque pixel and would otherwise pass without a
  // single comparison.
  EXPECT_GT(opaque, 0);
}

TEST_F(DesktopManagerFooterTest, ScreenshotsWithAndWithoutAboutInBothAppearances) {
  for (const bool dark : {false, true}) {
    look(dark, false);
    DesktopManagerFooter with([] {}, std::string("1.0.0"));
    showAt(with, 1128, 48);
    EXPECT_TRUE(showsText(with, "ZYL Stream \u00B7 1.0.0"));
    // The language is Indonesian here, so these labels are expected as written and not looked up.
    for (const char* text : {"android", "Camera", "About", "Help"}) EXPECT_TRUE(showsText(with, text)) << text;
    saveScreenshot(with, std::string("manager-footer-about-") + appearanceName(dark));
    DesktopManagerFooter without;
    showAt(without, 1128, 48);
    saveScreenshot(without, std::string("manager-footer-no-about-") + appearanceName(dark));
  }
}

TEST_F(DesktopNetworkPanelTest, LocalModeShowsTheScanTheFoundComputersOrNone) {
  for (const bool english : {false, true}) {
    for (const bool dark : {false, true}) {
      look(dark, english);
      auto workspace = make();
      {
        // A null shell is valid in local mode. Each panel sits in its own block, so it is gone
        // before the next state is set up.
        DesktopNetworkPanel panel(workspace, nullptr, false);
        showAt(panel, 448, 462);
        EXPECT_EQ(panel.size(), QSize(448, 462));
        EXPECT_FALSE(panel.internet());
        // Visibility is asked relative to the panel, so the answer depends on what is hidden
        // inside it and not on whether the panel itself is on screen.
        EXPECT_FALSE(panel.action->isVisibleTo(&panel));
        EXPECT_TRUE(showsText(panel, "Local Network"));
        EXPECT_TRUE(showsText(panel, english ? "No computers detected" : "Belum ada komputer terdeteksi"));
        EXPECT_TRUE(showsText(panel, "PCs found"));
        EXPECT_TRUE(showsText(panel, "0"));
        // A value too wide for its card shrinks, then is cut with the whole text as its tooltip.
        const QString second = panel.secondValue->toolTip().isEmpty() ? panel.secondValue->text()
                                                                       : panel.secondValue->toolTip();
        EXPECT_EQ(second.toStdString(), english ? "Not connected" : "Belum terhubung");
        EXPECT_TRUE(panel.pictureFrame->isVisibleTo(&panel));
        EXPECT_EQ(panel.shown().statusColor, PlayerToken::secondary);
        saveScreenshot(panel, "network-panel-none" + suffix(dark, english));
      }
      auto found = make(true);  // review mode's sample computers, some online
      {
        DesktopNetworkPanel panel(found, nullptr, false);
        showAt(panel, 448, 462);
        EXPECT_TRUE(showsText(panel, "Network detected"));
        EXPECT_EQ(panel.shown().statusColor, PlayerToken::ok);
        saveScreenshot(panel, "network-panel-found" + suffix(dark, english));
      }
      // The hold has to be in place before the search starts. Otherwise the search could finish
      // before the panel is built, and the searching text would never be seen.
      scripted.hold.emplace();
      workspace->search();
      {
        DesktopNetworkPanel panel(workspace, nullptr, false);
        showAt(panel, 448, 462);
        EXPECT_TRUE(showsText(panel, english ? "Finding computers\u2026" : "Mencari komputer\u2026"));
        saveScreenshot(panel, "network-panel-searching" + suffix(dark, english));
      }
      // Release the search, wait until the workspace reports it over, and only then drop the hold,
      // which the search may still be using until that moment. The next pass then starts without
      // one.
      scripted.hold->give(true);
      runUntil([&] { return !*workspace->searching.current(); });
      scripted.hold.reset();
    }
  }
}

TEST_F(DesktopNetworkPanelTest, InternetModeFollowsFreshnessActivationAndTheCoordinator) {
  for (const bool english : {false, true}) {
    for (const bool dark : {false, true}) {
      look(dark, english);
      auto workspace = make();
      // Freshness, activation and being busy are varied so that each can be tied to its own part
      // of the panel: the status colour, the button's label, and the button's state with the
      // detail below it.
      const struct {
        const char* name;
        bool fresh;
        bool activated;
        bool busy;
        const char* detail;
      } cases[] = {
          {"fresh-activated", true, true, false, ""},
          {"stale", false, true, false, ""},
          {"not-activated", true, false, false, ""},
          {"busy", true, false, true, "activating"},
      };
      for (const auto& c : cases) {
        // A new shell for every case, so that no requests, detail or busy flag carry over.
        auto shell = internetShell(c.fresh, c.activated);
        shell->busy = c.busy;
        shell->detail = c.detail[0] ? internetText(c.detail) : "";
        DesktopNetworkPanel panel(workspace, shell, true);
        showAt(panel, 448, 462);
        EXPECT_TRUE(panel.internet());
        EXPECT_TRUE(showsText(panel, "Internet"));
        EXPECT_TRUE(showsText(panel, "2")) << "host and both, not the player";
        EXPECT_TRUE(showsText(panel, internetText("trusted")));
        // The colour follows freshness alone: a fresh client that isn't activated, or is busy, is
        // still shown as ok.
        EXPECT_EQ(panel.shown().statusColor, c.fresh ? PlayerToken::ok : PlayerToken::secondary) << c.name;
        // The label follows activation and not the busy flag, so the busy case shows "activate" on
        // a disabled button.
        EXPECT_EQ(panel.action->text().toStdString(), internetText(c.activated ? "trusted" : "activate"));
        EXPECT_EQ(panel.action->isEnabled(), !c.busy) << c.name;
        EXPECT_EQ(panel.actionDetail->isVisibleTo(&panel), c.busy) << c.name;
        if (c.busy) {
          EXPECT_TRUE(showsText(panel, internetText("activating")));
        }
        saveScreenshot(panel, std::string("network-panel-internet-") + c.name + suffix(dark, english));
        // Drops whatever was asked while the panel was built and shown, so that only the click is
        // compared. In the busy case the button is disabled and the list must stay empty.
        shell->asked.clear();
        panel.action->click();
        const std::vector<std::string> expected =
            c.busy ? std::vector<std::string>{}
                   : std::vector<std::string>{c.activated ? "pairing trusted" : "activate"};
        EXPECT_EQ(shell->asked, expected) << c.name;
      }
    }
  }
}

// The client isn't activated, so with a coordinator this click would ask for "activate". Without
// one, the button still looks usable but asks nothing, and a detail the shell still holds is not
// shown.
TEST_F(DesktopNetworkPanelTest, WithoutACoordinatorTheButtonIsEnabledAndInertAndNoDetailShows) {
  auto shell = internetShell(true, false);
  shell->sessions = false;
  shell->busy = false;
  shell->detail = "left over";
  DesktopNetworkPanel panel(make(), shell, true);
  showAt(panel, 448, 462);
  EXPECT_TRUE(panel.action->isEnabled());
  EXPECT_FALSE(panel.actionDetail->isVisibleTo(&panel));
  panel.action->click();
  EXPECT_TRUE(shell->asked.empty());
}

TEST_F(DesktopNetworkPanelTest, AnUnreadableBundlePictureLeavesNoPictureAndNoSecondTry) {
  zyl::test::TempFolder bundle;
  // Writing a file creates no folders, so the whole path has to exist first.
  std::filesystem::create_directories(bundle.path() / "share" / "zyl-stream" / "Manager");
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // panel looks for it.
  std::ofstream(bundle.path() / "share" / "zyl-stream" / "Manager" / "network-picture.svg") << "not a picture";
  // Set before the panel is built so that its picture is looked for here. It is declared after the
  // folder and so is undone first, which means the variable never names a folder already removed.
  zyl::test::ScopedEnvironment root{"ZYL_BUNDLE_ROOT", bundle.path().string()};
  DesktopNetworkPanel panel(make(), nullptr, false);
  showAt(panel, 448, 462);
  EXPECT_FALSE(panel.picture->loaded());
  // The frame goes too, so that a missing picture doesn't leave an empty box.
  EXPECT_FALSE(panel.pictureFrame->isVisibleTo(&panel));
  saveScreenshot(panel, "network-panel-no-picture");
}

TEST_F(DesktopNetworkPanelTest, ItRedrawsWhenTheWorkspaceOrTheShellChanges) {
  auto workspace = make();
  auto shell = internetShell(true, false);
  DesktopNetworkPanel panel(workspace, shell, true);
  showAt(panel, 448, 462);
  EXPECT_EQ(panel.shown().first.value, "2");
  // Replaces the whole list: "c" is gone with "b", so the count falls from 2 to 1, although the
  // paired snapshot still holds all three.
  shell->client->publishDevicesForTest({device("a", "host")});
  shell->announce();
  settle();
  EXPECT_EQ(panel.shown().first.value, "1");
  // Only the age of the last check changes here. The client stays connected with the same device,
  // so the colour turns to secondary because of the age alone.
  shell->client->setCheckedForTest(platform::uptimeSeconds() - 60);
  shell->announce();
  settle();
  EXPECT_EQ(panel.shown().statusColor, PlayerToken::secondary);
}

}  // namespace
}  // namespace zyl::player
