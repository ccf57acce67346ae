// The computer list page, its rows, actions menu, add sheet, platform tile
// and action buttons on Qt's offscreen platform over a real workspace (its
// windows recorded, its main queue driven by the test), with screenshots
// of the list in review mode, empty, and in internet mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/records/tests/support/paired_snapshot.hpp"
#include "stream-player/window/action_buttons.hpp"
#include "stream-player/window/add_computer_view.hpp"
#include "stream-player/window/computer_actions.hpp"
#include "stream-player/window/computer_list_view.hpp"
#include "stream-player/window/internet_route_selector.hpp"
#include "stream-player/window/computer_row.hpp"
#include "stream-player/window/platform_tile.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/shell_context.hpp"
#include "stream-player/window/tests/helpers/player_view_fixture.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

using host::HostAppearancePreference;
using window_test::saveScreenshot;
using window_test::showsText;
using window_test::tr;

// The shell as a test sets it: an internet client and a coordinator that
// records what it is asked.
class FakeShell : public ShellContext {
 public:
  std::shared_ptr<InternetClient> client;
  bool sessions = false;
  bool busy = false;
  std::vector<std::string> asked;
  // The counter starts at a real value because announce() dereferences current() to work out the
  // next one.
  platform::Published<std::uint64_t> changed{std::make_shared<const std::uint64_t>(0)};

  std::shared_ptr<InternetClient> internetPlayer() const override { return client; }
  bool hasInternetSessions() const override { return sessions; }
  bool internetBusy() const override { return busy; }
  void reviewInternet(const std::string& deviceID) override { asked.push_back("review " + deviceID); }
  void pairInternet(InternetPairingMode mode) override {
    // A mode other than add is recorded as "pair code", so the log tells apart just these two
    // outcomes.
    asked.push_back(mode == InternetPairingMode::add ? "pair add" : "pair code");
  }
  platform::Published<std::uint64_t>* changes() override { return &changed; }
  // Publishes the current count plus one, so successive announcements carry different values: 0,
  // then 1, then 2. Setting client, sessions or busy publishes nothing by itself; a test changes
  // the field first and announces afterwards.
  void announce() { changed.publish(std::make_shared<const std::uint64_t>(*changed.current() + 1)); }
};

// The label is built from the id, so "studio" becomes "Device studio", the text the internet
// screenshot test looks for.
InternetDevice device(std::string id, std::string kind, bool online, std::string platform = "Linux") {
  InternetDevice value;
  value.id = std::move(id);
  value.label = "Device " + value.id;
  value.platform = std::move(platform);
  value.kind = std::move(kind);
  value.online = online;
  return value;
}

class ComputerViewsQtTest : public window_test::PlayerViewFixture<test::WorkspaceFixture> {
 protected:
  // Builds a shell whose client is connected, paired with each given device and checked just now.
  // Tests start from this fresh state and then spoil one part of it, such as the check time or the
  // busy flag.
  std::shared_ptr<FakeShell> internetShell(std::vector<InternetDevice> devices) {
    auto shell = std::make_shared<FakeShell>();
    shell->client = InternetClient::create(InternetRole::player,
                                           platform::UserDefaults("views-qt-client", folder.path()), {}, false);
    // The snapshot has to be made before the next line moves the devices away; in the other order
    // it would be built from a moved-from vector.
    shell->client->setSnapshotForTest(zyl::test::pairedWithEach(devices));
    shell->client->publishDevicesForTest(std::move(devices));
    shell->client->publishStatusForTest(InternetStatus::connected);
    // The check time is on the uptime clock, not the wall clock, so a test makes it old by
    // subtracting seconds from uptimeSeconds().
    shell->client->setCheckedForTest(platform::uptimeSeconds());
    shell->sessions = true;
    return shell;
  }
};

using ComputerListViewTest = ComputerViewsQtTest;

TEST_F(ComputerListViewTest, ThePageKeepsItsSizesWithAndWithoutTheRouteSelector) {
  auto workspace = make();
  ComputerListView plain(workspace, nullptr);
  showAt(plain, 1100, 600);
  EXPECT_EQ(plain.routeSelector, nullptr);
  EXPECT_EQ(plain.heading->height(), 40);
  EXPECT_EQ(plain.card->size(), QSize(656, 462));
  EXPECT_EQ(plain.card->findChild<QWidget*>("toolbar")->height(), 48);
  EXPECT_EQ(plain.networkPanel->size(), QSize(448, 462));
  // x() plus width() is the first column after the card, so the difference is the bare gap between
  // the two panels, with no off-by-one correction.
  EXPECT_EQ(plain.networkPanel->x() - (plain.card->x() + plain.card->width()), 24);

  std::vector<bool> chosen;
  ComputerListView routed(workspace, nullptr, {}, false, [&](bool internet) { chosen.push_back(internet); });
  showAt(routed, 1100, 600);
  ASSERT_NE(routed.routeSelector, nullptr);
  EXPECT_EQ(routed.heading->height(), 40);
  // The selector's own origin is mapped into the heading's coordinates, so the checks below hold
  // however deeply it is nested there.
  const QRect corner(routed.routeSelector->mapTo(routed.heading, QPoint(0, 0)), routed.routeSelector->size());
  // QRect::right() is left + width - 1, so a selector flush with the trailing edge ends at the
  // heading's width minus one.
  EXPECT_EQ(corner.right(), routed.heading->width() - 1);
  EXPECT_EQ(corner.top(), 4);
  // The selector at the frame's trailing end reports each choice.
  auto* selector = routed.routeSelector->findChild<InternetRouteSelector*>();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->geometry().right(), routed.routeSelector->width() - 1);
  selector->internet->click();
  selector->local->click();
  // True stands for internet and false for local, in the order of the two clicks. One entry per
  // click also shows that building and showing the page reported no choice.
  EXPECT_EQ(chosen, (std::vector<bool>{true, false}));
}

TEST_F(ComputerListViewTest, RowsFollowTheWorkspaceAndTheToolbarItsScan) {
  auto workspace = make();
  ComputerListView page(workspace, nullptr);
  page.show();
  settle();
  EXPECT_TRUE(page.rows().empty());
  EXPECT_TRUE(page.emptyTitle->isVisibleTo(&page));
  EXPECT_EQ(page.emptyTitle->text().toStdString(), tr("Belum ada komputer"));
  EXPECT_FALSE(page.connectCode->isVisibleTo(&page));
  const std::string first = workspace->addComputer("Desk", "192.0.2.9");
  workspace->addComputer("Lab", "192.0.2.10");
  // The page catches up with the workspace when its queued work runs, so each change needs a
  // settle() before the rows are read.
  settle();
  ASSERT_EQ(page.rows().size(), 2u);
  EXPECT_EQ(page.rows()[0]->computer().id, first);
  EXPECT_FALSE(page.emptyTitle->isVisibleTo(&page));
  // The pointer is kept to compare identity after the removal. Equal names would not tell a
  // surviving row from one that was rebuilt.
  ComputerRow* kept = page.rows()[1];
  workspace->removeComputer(first);
  settle();
  ASSERT_EQ(page.rows().size(), 1u);
  EXPECT_EQ(page.rows()[0], kept);  // the same row, redrawn

  // The hold is put in place before the click, so the scan stays pending and the state in between
  // can be checked. Without it the scan could be over before the button is looked at.
  scripted.hold.emplace();
  page.refresh->click();
  settle();
  EXPECT_TRUE(*workspace->searching.current());
  EXPECT_FALSE(page.refresh->isEnabled());
  scripted.hold->give(true);
  // Waits for the workspace's own flag to fall; the settle() after it lets the page take over that
  // change and enable the button again.
  runUntil([&] { return !*workspace->searching.current(); });
  settle();
  EXPECT_TRUE(page.refresh->isEnabled());
}

TEST_F(ComputerListViewTest, InternetModeListsTheAccountsHostsAndAsksTheShellToPair) {
  auto workspace = make();
  // One device of each kind: "b" is only a player and gets no row, while "c" is offline but can
  // host and is still listed. That leaves two rows, with "a" first.
  auto shell = internetShell({device("a", "host", true), device("b", "player", true), device("c", "both", false)});
  ComputerListView page(workspace, shell, {}, true);
  page.show();
  settle();
  EXPECT_EQ(page.title->text().toStdString(), internetText("trusted"));
  ASSERT_EQ(page.rows().size(), 2u);
  // Row ids of internet devices carry the prefix "internet:", which keeps them apart from the ids
  // of the workspace's own computers.
  EXPECT_EQ(page.rows()[0]->computer().id, "internet:a");
  EXPECT_TRUE(page.connectCode->isVisibleTo(&page));
  EXPECT_TRUE(page.add->isEnabled());
  page.add->click();
  page.connectCode->click();
  EXPECT_EQ(shell->asked, (std::vector<std::string>{"pair add", "pair code"}));
  // Moves the last check 45 seconds into the past, then announces so that the page reads it again.
  // The rows stay, but their status becomes unknown and both pairing buttons are disabled,
  // although the client was published as connected.
  shell->client->setCheckedForTest(platform::uptimeSeconds() - 45);
  shell->announce();
  settle();
  EXPECT_FALSE(page.add->isEnabled());
  EXPECT_FALSE(page.connectCode->isEnabled());
  EXPECT_EQ(page.rows()[0]->shown().status, internetText("unknown"));
}

TEST_F(ComputerListViewTest, ScreenshotsOfReviewEmptyAndInternetInBothAppearances) {
  auto review = make(true);
  auto empty = make();
  auto shell = internetShell({device("studio", "host", true, "macOS"), device("den", "both", false, "Windows")});
  // The two workspaces and the shell serve both rounds, but each page is built inside the loop
  // after the appearance is applied. Three pages in two appearances give six pictures, such as
  // "computer-list-review-dark".
  for (const bool dark : {false, true}) {
    host::apply(dark ? HostAppearancePreference::dark : HostAppearancePreference::light);
    const std::string suffix = dark ? "-dark" : "-light";
    {
      ComputerListView page(review, nullptr);
      showAt(page, 1180, 620);
      ASSERT_EQ(page.rows().size(), 3u);
      EXPECT_TRUE(showsText(page, "WINDOWS-LAB"));
      EXPECT_TRUE(showsText(page, "MAC-STUDIO"));
      saveScreenshot(page, "computer-list-review" + suffix);
    }
    {
      ComputerListView page(empty, nullptr);
      showAt(page, 1180, 620);
      EXPECT_TRUE(showsText(page, tr("Cari komputer di jaringan lokal atau tambahkan alamat Host.")));
      saveScreenshot(page, "computer-list-empty" + suffix);
    }
    {
      // The workspace has no computers, so the devices shown come from the shell alone. The empty
      // callback is passed because the page has a route selector only when it is given one.
      ComputerListView page(empty, shell, {}, true, [](bool) {});
      showAt(page, 1180, 620);
      EXPECT_TRUE(showsText(page, "Device studio"));
      saveScreenshot(page, "computer-list-internet" + suffix);
    }
  }
}

TEST_F(ComputerListViewTest, TheQuitGuardDisablesThePageWhileTheWorkspaceQuits) {
  auto workspace = make();
  PlayerQuitGuard guard(workspace, new ComputerListView(workspace, nullptr));
  EXPECT_TRUE(guard.content->isEnabled());
  // Quitting is switched on and off again, since the guard has to undo its own disabling when the
  // workspace stops quitting.
  workspace->setQuitting(true);
  settle();
  EXPECT_FALSE(guard.content->isEnabled());
  workspace->setQuitting(false);
  settle();
  EXPECT_TRUE(guard.content->isEnabled());
}

using ComputerRowTest = ComputerViewsQtTest;

TEST_F(ComputerRowTest, AManualOfflineRowConnectsAndSelects) {
  auto workspace = make();
  workspace->addComputer("Other", "192.0.2.10");
  const std::string id = workspace->addComputer("Desk", "192.0.2.9", "macos");
  // Selects the other computer first; otherwise the check after the click could pass without the
  // click having selected anything.
  workspace->select(workspace->computers.current()->front().id);
  ComputerRow row(workspace, nullptr, workspace->computer(id));
  row.show();
  settle();
  EXPECT_EQ(row.height(), 124);
  EXPECT_EQ(row.status->text().toStdString(), tr("Offline"));
  EXPECT_TRUE(row.main->isEnabled());
  EXPECT_EQ(row.mainTitle->text().toStdString(), tr("Hubungkan"));
  EXPECT_EQ(row.capabilities[0]->toolTip().toStdString(), "Layar & audio · Belum diketahui");
  EXPECT_FALSE(row.autoJoin->isEnabled());
  auto* tile = row.findChild<PlatformTile*>();
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->showsMonitor());  // "macos" is not "macOS"
  // One click does two things: it selects this row's computer and creates a peer under the same
  // id.
  row.main->click();
  EXPECT_EQ(*workspace->selected.current(), id);
  EXPECT_TRUE(workspace->peers.contains(id));
}

TEST_F(ComputerRowTest, AnInternetRowKeepsItsContextMenuButNotItsActionsButton) {
  auto workspace = make();
  auto shell = internetShell({device("a", "host", true)});
  shell->client->takeSupported(true);
  ComputerListView page(workspace, shell, {}, true);
  settle();
  ASSERT_EQ(page.rows().size(), 1u);
  ComputerRow& row = *page.rows()[0];
  EXPECT_FALSE(row.actions->isEnabled());
  for (auto* button : row.capabilities) EXPECT_FALSE(button->isEnabled());
  // Emitting the signal by hand fills the menu without opening a popup, which would need a user to
  // close it. The actions have to be read after this line.
  Q_EMIT row.contextMenu()->aboutToShow();
  const auto items = row.contextMenu()->actions();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0]->text().toStdString(), tr("Edit komputer…"));
  EXPECT_TRUE(items[0]->isEnabled());
  EXPECT_EQ(items[1]->text().toStdString(), "Hubungkan");
  row.identity->click();
  // Clicking the identity of an internet row must not select it, since its id names no computer of
  // the workspace.
  EXPECT_NE(*workspace->selected.current(), "internet:a");
  ASSERT_TRUE(row.main->isEnabled());
  row.main->click();
  // The shell is asked about the bare device id: the row "internet:a" gives "review a", with the
  // prefix removed.
  EXPECT_EQ(shell->asked, (std::vector<std::string>{"review a"}));
  // The fake's busy flag notifies nobody, so the row is refreshed directly to make it read the new
  // value.
  shell->busy = true;
  row.refresh();
  EXPECT_FALSE(row.main->isEnabled());
}

using ComputerActionsMenuTest = ComputerViewsQtTest;

TEST_F(ComputerActionsMenuTest, TheMenuIsFilledOnShowAndRemovalAsksOnTheManagerWindow) {
  auto workspace = make();
  const std::string id = workspace->addComputer("Desk", "192.0.2.9");
  // The removal question is asked on the manager window, so that window has to exist before the
  // action is triggered.
  workspace->showManager();
  QMenu menu;
  ComputerActions::attach(menu, workspace, id);
  Q_EMIT menu.aboutToShow();
  std::vector<std::string> titles;
  // As drawn: a doubled ampersand is one, a single one marks a mnemonic.
  for (QAction* action : menu.actions())
    titles.push_back(action->isSeparator() ? "-" : QAction(action->text()).iconText().toStdString());
  // Separators count as actions here, and positions 6 and 7 are two in a row. QMenu collapses
  // neighbouring separators when it draws them, but they still take up two indexes.
  EXPECT_EQ(titles, (std::vector<std::string>{"Hubungkan", "Pause", "-", tr("Detail & kemampuan"), tr("Diagnostik"),
                                              tr("Izin sesi"), "-", "-", tr("Stop sesi…"), tr("Hapus dari daftar…")}));
  EXPECT_FALSE(menu.actions()[1]->isEnabled());
  // Index 9 is the removal entry with the three separators before it counted. Triggering it only
  // raises the question; the computer is removed after the answer below.
  menu.actions()[9]->trigger();
  settle();
  ASSERT_EQ(windows->alerts.size(), 1u);
  EXPECT_EQ(windows->alerts.back().message, "Hapus Desk dari daftar?");
  windows->answer(1);
  EXPECT_TRUE(workspace->computers.current()->empty());
}

using AddComputerViewTest = ComputerViewsQtTest;

TEST_F(AddComputerViewTest, TypingChecksTheAddressAndEscapeCancels) {
  auto workspace = make();
  int dismissed = 0;
  AddComputerView view(workspace, std::nullopt, [&] { ++dismissed; });
  view.show();
  EXPECT_EQ(view.width(), 512);
  std::vector<std::string> options;
  for (int index = 0; index < view.platform->count(); ++index) options.push_back(view.platform->itemText(index).toStdString());
  EXPECT_EQ(options, (std::vector<std::string>{"Linux", "Windows", "macOS"}));
  EXPECT_FALSE(view.addressNote->isVisibleTo(&view));
  // Types part of an address and empties the field again: an empty field is not reported as an
  // error, even after typing.
  QTest::keyClicks(view.address, "10.0");
  view.address->clear();
  EXPECT_FALSE(view.error->isVisibleTo(&view));
  QTest::keyClicks(view.name, "Studio");
  // The last part, 256, is one above the largest value an IPv4 octet can hold, so the address is
  // complete in form but invalid.
  QTest::keyClicks(view.address, "192.168.1.256");
  EXPECT_TRUE(view.error->isVisibleTo(&view));
  EXPECT_EQ(view.error->text().toStdString(), kInvalidAddress);
  EXPECT_FALSE(view.save->isEnabled());
  // Return must not get round the disabled save button: the sheet stays open and nothing is saved.
  // Escape then dismisses it exactly once.
  QTest::keyClick(view.address, Qt::Key_Return);
  EXPECT_EQ(dismissed, 0);
  QTest::keyClick(view.address, Qt::Key_Escape);
  EXPECT_EQ(dismissed, 1);
  EXPECT_TRUE(workspace->computers.current()->empty());
}

TEST_F(AddComputerViewTest, ReturnSavesTheTrimmedComputer) {
  auto workspace = make();
  int dismissed = 0;
  AddComputerView view(workspace, std::nullopt, [&] { ++dismissed; });
  view.show();
  // Blanks on both sides of the name and address test the trimming: "  Studio " is stored as
  // "Studio".
  QTest::keyClicks(view.name, "  Studio ");
  QTest::keyClicks(view.address, " 192.0.2.44 ");
  view.platform->setCurrentText("Linux");
  EXPECT_TRUE(view.save->isEnabled());
  // Return is pressed in the name field, not in the address typed last, so saving does not depend
  // on which of the two has the focus.
  QTest::keyClick(view.name, Qt::Key_Return);
  EXPECT_EQ(dismissed, 1);
  ASSERT_EQ(workspace->computers.current()->size(), 1u);
  EXPECT_EQ(workspace->computers.current()->front().name, "Studio");
  EXPECT_EQ(workspace->computers.current()->front().address, "192.0.2.44");
  EXPECT_EQ(workspace->computers.current()->front().platform, "Linux");
}

TEST_F(AddComputerViewTest, EditingFixesTheAddressAndIsRefusedWhileASessionWindowIsOpen) {
  auto workspace = make();
  // "freebsd" is not among the three platforms offered for a new computer. The editor adds it as a
  // fourth choice and keeps it selected, so editing another field does not change the platform.
  const std::string id = workspace->addComputer("Desk", "192.0.2.9", "freebsd");
  ReviewSessionState state;
  state.open(id, false);
  // The open session is in place before the editor is made. The form can still be filled in; it is
  // the save that is refused, with the stored name unchanged and the sheet not dismissed.
  workspace->setStateForTest(state);
  int dismissed = 0;
  AddComputerView view(workspace, workspace->computer(id), [&] { ++dismissed; });
  view.show();
  EXPECT_FALSE(view.address->isEnabled());
  EXPECT_TRUE(view.addressNote->isVisibleTo(&view));
  EXPECT_EQ(view.platform->count(), 4);
  EXPECT_EQ(view.platform->currentText().toStdString(), "freebsd");
  view.name->setText("Renamed");
  view.save->click();
  EXPECT_EQ(dismissed, 0);
  EXPECT_EQ(view.error->text().toStdString(), kComputerInUse);
  EXPECT_EQ(workspace->computer(id).name, "Desk");
  saveScreenshot(view, "add-computer-edit-refused");
}

TEST_F(AddComputerViewTest, TheSheetGoesWithItsView) {
  auto workspace = make();
  QWidget owner;
  owner.show();
  // QPointer becomes null when the widget is destroyed, which lets the last line test for deletion
  // without touching freed memory.
  QPointer<QWidget> sheet = AddComputerView::presentSheet(owner, workspace);
  ASSERT_TRUE(sheet);
  auto* view = sheet->findChild<AddComputerView*>();
  ASSERT_NE(view, nullptr);
  view->cancel->click();
  settle();
  // Qt can hold back deferred deletes when no event loop is running, so they are delivered
  // explicitly here. After this, the view pointer must not be used either.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sheet.isNull());
}

using PlatformTileTable = ComputerViewsQtTest;

TEST_F(PlatformTileTable, TheFillAndContentFollowThePlatformExactly) {
  QWidget shown;
  EXPECT_EQ(PlatformTile::fill("Windows", shown), QColor(36, 124, 255));
  // The name is matched with its case: "Windows" has a fixed colour, while "windows" counts as
  // unknown and falls back to the accent colour.
  EXPECT_EQ(PlatformTile::fill("windows", shown), PlayerStyle::color(PlayerToken::accent, shown));
  EXPECT_EQ(PlatformTile::imageName("macOS"), "tv_apple.png");
  // An unmatched name yields no image name at all, so the caller has to handle the empty optional.
  EXPECT_EQ(PlatformTile::imageName("macos"), std::nullopt);
  PlatformTile windows("Windows");
  EXPECT_FALSE(windows.showsMonitor());
  EXPECT_FALSE(windows.showsImage());  // no artwork shipped: the square alone
  EXPECT_EQ(windows.accessibleName(), "Windows");
}

using ActionButtonsTest = ComputerViewsQtTest;

TEST_F(ActionButtonsTest, AnIconActionShowsNoTextAndNamesItselfByItsTitle) {
  int pressed = 0;
  IconAction icon("Layar penuh", "maximize", [&] { ++pressed; });
  EXPECT_TRUE(icon.text().isEmpty());
  EXPECT_EQ(icon.toolTip(), "Layar penuh");
  EXPECT_EQ(icon.accessibleName(), "Layar penuh");
  icon.click();
  ActionButton button("Stop", "square", true, false, [&] { ++pressed; });
  EXPECT_TRUE(showsText(button, "Stop"));
  button.click();
  // Both buttons share the counter, so 2 means that each handler ran once for its click.
  EXPECT_EQ(pressed, 2);
}

}  // namespace
}  // namespace zyl::player
