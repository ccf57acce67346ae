// The internet pairing window over a real pairing model and an internet
// client whose snapshot the test sets, on Qt's offscreen platform: its
// width and title through the page moves, the code page before and during
// a request, the ways it closes, the trusted list's states, the page's
// reload on client changes, and pictures of each page in both appearances
// and languages.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "stream-player/window/internet_pairing_code_entry.hpp"
#include "stream-player/window/internet_pairing_panel.hpp"
#include "stream-player/window/internet_pairing_view.hpp"
#include "stream-player/window/internet_trusted_list.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/tests/helpers/internet_window_fixture.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "tests/support/offscreen_application.hpp"

namespace zyl::player {
namespace {

using Json = platform::Json;
using Mode = InternetPairingModel::Mode;
using window_test::saveScreenshot;
using window_test::showsText;
using window_test::tr;

const std::string kWindowsPair = "11111111-2222-4333-8444-555555555555";
// twoPairings gives this pairing the device "nobody", which client() does not publish, so its row
// stands for a pairing whose peer has no details.
const std::string kLostPair = "22222222-3333-4444-8555-666666666666";
const std::string kWindowsDevice = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// One device id fills both the requester and the target field, so the same record names its peer
// whether a host or a player client reads it. The inputs argument is a bit mask, one bit for each
// permission toggle.
Json pairingWith(const std::string& id, const std::string& device, Json inputs) {
  return Json{{"id", id},       {"requester_id", device}, {"target_id", device}, {"generation", 1},
              {"revoked_at", nullptr}, {"internet_enabled", true}, {"input_devices", std::move(inputs)}};
}

// The platform is lower case on purpose: the list's line shows it as it came, while the tile needs
// the capitalised word. The fingerprint is 64 equal characters, so a test can compare it whole
// after taking out the line breaks.
InternetDevice windowsDevice() {
  InternetDevice device;
  device.id = kWindowsDevice;
  device.label = "Den";
  device.platform = "windows";
  device.kind = "both";
  device.fingerprint = std::string(64, 'c');
  device.online = true;
  return device;
}

// The string is looked up at each call, not stored, so it follows the language in force at that
// moment.
QString text(const char* key) { return QString::fromStdString(internetText(key)); }

// Tests open panels through open(), act on the page or the model, and call settle() when queued
// work should run. Where a test checks the busy state it looks before settling, because settling
// would finish the request.
class InternetPairingPanelTest : public window_test::InternetWindowFixture {
 protected:
  void SetUp() override {
    InternetWindowFixture::SetUp();
    parent.resize(1000, 800);
    parent.show();
  }
  // The panels go first, and what they left queued runs while the base fixture is still up.
  // Clearing them here also means that no panel is left for its Qt parent to delete.
  void TearDown() override {
    panels.clear();
    settle();
    InternetWindowFixture::TearDown();
  }

  // A connected, fresh client of `role` listing `pairings` with the Windows device.
  std::shared_ptr<InternetClient> client(InternetRole role, Json pairings) {
    auto made = InternetClient::create(role, platform::UserDefaults("pairing-window", folder.path()), {}, false);
    made->setSnapshotForTest(Json{{"status", 2}, {"healthy", true}, {"pairings", std::move(pairings)}});
    made->publishStatusForTest(InternetStatus::connected);
    // Stamping the check with the present uptime is what makes the client count as fresh; the
    // status alone says that it is connected.
    made->setCheckedForTest(platform::uptimeSeconds());
    made->publishDevicesForTest({windowsDevice()});
    return made;
  }
  // The order matters: tests take rows()[0] as the known device, with inputs 3, and rows()[1] as
  // the one without a peer, with inputs 1.
  Json twoPairings() const {
    return Json::array({pairingWith(kWindowsPair, kWindowsDevice, 3), pairingWith(kLostPair, "nobody", 1)});
  }

  // The returned reference stays good while more panels are opened, since the vector holds
  // pointers and growing it moves those, not the panels. It ends when panels is cleared.
  InternetPairingPanel& open(Mode mode, std::shared_ptr<InternetClient> with, bool withParent = true) {
    auto model = InternetPairingModel::create(
        mode, std::move(with), std::weak_ptr<InternetSessions>(),
        InternetPairingModel::Engine{[](const Json& command) { return smart::ZYLSmartJSON::checked(command); },
                                     [](smart::ZYLSmartBroker&, const Json&) { return Json(); }});
    panels.push_back(std::make_unique<InternetPairingPanel>(model, withParent ? &parent : nullptr));
    settle();
    return *panels.back();
  }
  static InternetPairingView& page(InternetPairingPanel& panel) { return panel.view(); }
  // Reads the label on the page, which may differ from the window's title: the revoke page changes
  // the one and leaves the other.
  static std::string heading(InternetPairingPanel& panel) {
    return panel.view().heading()->title->text().toStdString();
  }

  // As a member this widget is built before SetUp runs, so the application object must exist by
  // the time the base fixture is constructed.
  QWidget parent;
  // Declared after parent and therefore destroyed before it. In the other order the parent would
  // delete its child panels first and these pointers would delete them again.
  std::vector<std::unique_ptr<InternetPairingPanel>> panels;
};

TEST_F(InternetPairingPanelTest, TheWindowTakesThePagesWidthAndKeepsItsFirstTitle) {
  // The trusted list is the one page here whose width depends on the role, 840 for a host and 680
  // for a player; the code and entry pages share 640.
  const struct {
    Mode mode;
    InternetRole role;
    int width;
  } cases[] = {{Mode::trusted, InternetRole::host, 840},
               {Mode::trusted, InternetRole::player, 680},
               {Mode::code, InternetRole::host, 640},
               {Mode::add, InternetRole::player, 640},
               {Mode::connectCode, InternetRole::player, 640}};
  for (const auto& c : cases) {
    auto& panel = open(c.mode, client(c.role, twoPairings()));
    EXPECT_EQ(panel.width(), c.width) << static_cast<int>(c.mode);
    EXPECT_EQ(panel.windowTitle().toStdString(), panel.model().title());
    EXPECT_EQ(panel.parentWidget(), &parent);
    EXPECT_EQ(panel.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(panel.isVisible());
  }

  auto& trusted = open(Mode::trusted, client(InternetRole::host, twoPairings()));
  const auto title = trusted.windowTitle();
  // An assertion that stops the test, because the next line indexes the rows.
  ASSERT_EQ(page(trusted).trustedList()->rows().size(), 2u);
  page(trusted).trustedList()->rows()[0].revoke->click();
  settle();
  EXPECT_EQ(*trusted.model().mode.current(), Mode::confirmRevoke);
  EXPECT_EQ(trusted.width(), 460);
  EXPECT_EQ(trusted.windowTitle(), title) << "never retitled";
  EXPECT_EQ(heading(trusted), internetText("revoke_pair")) << "the heading follows the page";
  EXPECT_EQ(page(trusted).peerName()->text().toStdString(), "Den");

  // Cancel on the confirmation goes back to the list instead of closing the window, and drops the
  // selected pairing, so the width returns from 460 to 840.
  page(trusted).button(PairingButton::cancel)->click();
  settle();
  EXPECT_EQ(trusted.width(), 840);
  EXPECT_EQ(*trusted.model().selected.current(), std::nullopt);
  // The action is triggered directly, without popping the menu up, which would bring in a popup's
  // own event handling.
  page(trusted).trustedList()->rows()[0].details->menu()->actions().front()->trigger();
  settle();
  EXPECT_EQ(*trusted.model().mode.current(), Mode::policy);
  EXPECT_EQ(trusted.width(), 460);
  EXPECT_EQ(trusted.windowTitle(), title);

  auto& alone = open(Mode::code, client(InternetRole::host, Json::array()), false);
  EXPECT_EQ(alone.parentWidget(), nullptr);
  EXPECT_TRUE(alone.isVisible());
}

TEST_F(InternetPairingPanelTest, NoCodeUntilAskedAndTheControlsLockWhileTheRequestRuns) {
  auto& panel = open(Mode::code, client(InternetRole::host, Json::array()));
  auto& view = page(panel);
  EXPECT_FALSE(view.codeText()->isVisible());
  EXPECT_EQ(view.qrPicture(), nullptr);
  EXPECT_FALSE(view.busyIndicator()->isVisible());
  EXPECT_TRUE(view.newCode()->isEnabled());
  EXPECT_EQ(view.newCode()->text(), text("new_code"));
  EXPECT_EQ(panel.model().pending(), "");
  EXPECT_EQ(panel.model().invitation(), "") << "the window never asks by itself";

  ASSERT_EQ(view.toggles().size(), 3u);
  view.toggles()[0]->click();
  view.toggles()[2]->click();
  // Each toggle is one bit: the first adds 1 and the third adds 4, so from 0 the two clicks give
  // 5. Clicking the first again takes 1 away and leaves 4.
  EXPECT_EQ(*panel.model().inputDevices.current(), 5);
  view.toggles()[0]->click();
  EXPECT_EQ(*panel.model().inputDevices.current(), 4);

  // No settle() follows the click, since that would run the request to its end. The page is
  // redrawn by hand instead, so that it shows the state in between.
  view.newCode()->click();
  // The model is busy until the queue runs its request.
  view.redraw();
  EXPECT_TRUE(*panel.model().busy.current());
  EXPECT_FALSE(view.newCode()->isEnabled());
  for (auto* toggle : view.toggles()) EXPECT_FALSE(toggle->isEnabled());
  EXPECT_TRUE(view.busyIndicator()->isVisibleTo(&panel));
  settle();
  EXPECT_FALSE(*panel.model().busy.current());
  EXPECT_TRUE(view.newCode()->isEnabled());
  EXPECT_EQ(view.message()->text(), text("unavailable")) << "a failed request says so in the message line";
  EXPECT_TRUE(view.message()->isVisible());
  EXPECT_EQ(view.qrPicture(), nullptr);
  // A lambda, so the palette is read afresh at each check; a stored colour would miss the change
  // made by the later message.
  const auto lineColour = [&] { return view.message()->palette().color(QPalette::WindowText); };
  EXPECT_EQ(lineColour(), PlayerStyle::color(PlayerToken::error, *view.message()));
  // A step or a success (here the page's own note) in the text colour.
  panel.model().setMessage(internetText("code_authorization"));
  settle();
  EXPECT_EQ(lineColour(), PlayerStyle::color(PlayerToken::text, *view.message()));
}

TEST_F(InternetPairingPanelTest, TheCloseBoxCancelsTheModelWhoseDismissalHidesTheWindow) {
  auto& panel = open(Mode::trusted, client(InternetRole::host, twoPairings()));
  // close() returns false when the widget refuses the close event. The window still disappears,
  // because the refusal goes with a cancel of the model, and the model's dismissal hides it.
  EXPECT_FALSE(panel.close()) << "the close box never closes the window itself";
  EXPECT_FALSE(panel.model().alive());
  EXPECT_FALSE(panel.isVisible());
  // Showing the window again after its model has ended separates the two steps: the close is
  // refused as before, but no dismissal comes from the dead model, so the window stays up.
  panel.show();
  panel.close();
  EXPECT_TRUE(panel.isVisible()) << "a second cancel dismisses nothing";

  auto& escaped = open(Mode::trusted, client(InternetRole::host, twoPairings()));
  QTest::keyClick(&escaped, Qt::Key_Escape);
  EXPECT_FALSE(escaped.model().alive()) << "Escape is the Close button";
  EXPECT_FALSE(escaped.isVisible());

  auto& policy = open(Mode::trusted, client(InternetRole::host, twoPairings()));
  // Selecting on the model leads to the policy page without a click on a row, as the details
  // action does.
  policy.model().select(pairingWith(kWindowsPair, kWindowsDevice, 3));
  settle();
  ASSERT_EQ(*policy.model().mode.current(), Mode::policy);
  QTest::keyClick(&policy, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(policy.isVisible()) << "the policy page's Cancel has no shortcut";
  EXPECT_EQ(*policy.model().mode.current(), Mode::policy);

  auto& outside = open(Mode::code, client(InternetRole::host, Json::array()));
  outside.closeFromOutside();
  EXPECT_FALSE(outside.model().alive());
  EXPECT_FALSE(outside.isVisible());
}

// Three states are checked for each role: no pairings, pairings that cannot be listed, and
// pairings with rows.
TEST_F(InternetPairingPanelTest, TheTrustedListsStates) {
  for (const auto role : {InternetRole::host, InternetRole::player}) {
    const bool host = role == InternetRole::host;
    auto& empty = open(Mode::trusted, client(role, Json::array()));
    auto* list = page(empty).trustedList();
    ASSERT_NE(list->emptyState(), nullptr);
    EXPECT_GE(list->emptyState()->height(), 300);
    EXPECT_TRUE(showsText(*list, tr("No trusted devices yet")));
    EXPECT_TRUE(showsText(*list, tr(host ? "Devices you pair with this PC will appear here."
                                         : "Hosts you pair with this Player will appear here.")));
    EXPECT_EQ(page(empty).countLine()->text(), "0 " + text("trusted"));
    EXPECT_EQ(page(empty).heading()->subtitle->text().toStdString(),
              tr(host ? "Manage devices paired with this PC." : "Manage Hosts paired with this Player."));

    // One record gets a number as its id and the other loses its id. Neither can become a row, yet
    // both are still counted: the line says 2 while rows() is empty. The empty state stays away
    // too, because it goes by the pairings and not by the rows.
    Json idless = Json::array({pairingWith("x", kWindowsDevice, 3), pairingWith("y", kWindowsDevice, 3)});
    idless[0]["id"] = 7;
    idless[1].erase("id");
    auto& nameless = open(Mode::trusted, client(role, idless));
    list = page(nameless).trustedList();
    EXPECT_EQ(list->emptyState(), nullptr);
    ASSERT_NE(list->scrollArea(), nullptr);
    // The scroll area keeps its 300 pixels even with no row inside, the same as the least height
    // of the empty state.
    EXPECT_EQ(list->scrollArea()->height(), 300);
    EXPECT_TRUE(list->rows().empty());
    EXPECT_EQ(page(nameless).countLine()->text(), "2 " + text("trusted"));

    auto& listed = open(Mode::trusted, client(role, twoPairings()));
    list = page(listed).trustedList();
    ASSERT_EQ(list->rows().size(), 2u);
    const auto& known = list->rows()[0];
    EXPECT_EQ(known.name->text(), "Den");
    EXPECT_EQ(known.line->text(), QString::fromUtf8("windows \u00B7 Internet"));
    // The Windows tile is the blue one: the word was capitalised for it.
    EXPECT_EQ(known.tile->grab().toImage().pixelColor(2, 20), QColor(36, 124, 255));
    const auto& lost = list->rows()[1];
    EXPECT_EQ(lost.name->text(), text("pair_details_pending"));
    // Without a device there is no platform word, so the line starts with the space before the
    // dot.
    EXPECT_EQ(lost.line->text(), QString::fromUtf8(" \u00B7 Internet"));
    EXPECT_EQ(known.revoke->text().toStdString(), tr("Revoke"));
    EXPECT_EQ(known.details != nullptr, host) << "only the host has the details menu";
    if (host) {
      EXPECT_EQ(known.details->width(), 32);
      EXPECT_EQ(known.details->menu()->actions().front()->text().toStdString(), tr("Detail dan kemampuan"));
    }
  }
}

// Both actions work from the pairing record alone, so a device that is no longer published does
// not leave its pairing stuck.
TEST_F(InternetPairingPanelTest, APairingWithoutAPeerCanStillBeSavedOrRevoked) {
  auto& panel = open(Mode::trusted, client(InternetRole::host, twoPairings()));
  auto& view = page(panel);
  view.trustedList()->rows()[1].details->menu()->actions().front()->trigger();
  settle();
  ASSERT_EQ(*panel.model().mode.current(), Mode::policy);
  EXPECT_EQ(view.peerName()->text(), text("pair_details_pending"));
  EXPECT_EQ(view.identityDisclosure(), nullptr) << "no identity without a peer";
  EXPECT_FALSE(view.button(PairingButton::save)->isEnabled()) << "nothing changed yet";
  // Save compares the mask with the stored one. This pairing starts at 1; the second toggle makes
  // it 3 and enables Save, and a second click brings back 1 and disables it. It is the value that
  // counts, not whether something was clicked.
  view.toggles()[1]->click();
  settle();
  EXPECT_TRUE(view.button(PairingButton::save)->isEnabled());
  view.toggles()[1]->click();
  settle();
  EXPECT_FALSE(view.button(PairingButton::save)->isEnabled()) << "put back";
  view.toggles()[1]->click();
  settle();
  view.button(PairingButton::save)->click();
  EXPECT_TRUE(*panel.model().busy.current()) << "the save runs on the record";
  settle();

  auto& revoke = open(Mode::trusted, client(InternetRole::player, twoPairings()));
  page(revoke).trustedList()->rows()[1].revoke->click();
  settle();
  ASSERT_EQ(*revoke.model().mode.current(), Mode::confirmRevoke);
  page(revoke).button(PairingButton::revoke)->click();
  // Checked before the queue runs, while the request is still waiting; TearDown settles what is
  // left.
  EXPECT_TRUE(*revoke.model().busy.current());
}

TEST_F(InternetPairingPanelTest, APlayersPolicyPageShowsThePermissionsButCannotChangeThem) {
  auto& panel = open(Mode::trusted, client(InternetRole::player, twoPairings()));
  panel.model().select(pairingWith(kWindowsPair, kWindowsDevice, 3));
  settle();
  auto& view = page(panel);
  ASSERT_EQ(view.toggles().size(), 3u);
  // Inputs 3 is 1 + 2, so the first two toggles are on and the third, worth 4, is off.
  EXPECT_TRUE(view.toggles()[0]->isChecked());
  EXPECT_TRUE(view.toggles()[1]->isChecked());
  EXPECT_FALSE(view.toggles()[2]->isChecked());
  for (auto* toggle : view.toggles()) EXPECT_FALSE(toggle->isEnabled());
  // A player's page has no Save button at all, so the lookup gives null, unlike the host's page,
  // where the button exists but may be disabled.
  EXPECT_EQ(view.button(PairingButton::save), nullptr);
  ASSERT_NE(view.identityDisclosure(), nullptr);
  EXPECT_FALSE(view.fingerprint()->isVisible());
  view.identityDisclosure()->click();
  EXPECT_TRUE(view.fingerprint()->isVisible());
  // The label breaks the fingerprint over several lines; with the newlines removed the 64
  // characters must be intact. The removal works on the returned copy, not on the label.
  EXPECT_EQ(view.fingerprint()->text().remove('\n').toStdString(), std::string(64, 'c'));
}

TEST_F(InternetPairingPanelTest, AClientChangeReloadsTheListOnlyOnTheTrustedPage) {
  auto made = client(InternetRole::host, Json::array({pairingWith(kWindowsPair, kWindowsDevice, 3)}));
  auto& panel = open(Mode::trusted, made);
  EXPECT_EQ(page(panel).trustedList()->rows().size(), 1u);
  // The snapshot is replaced before the devices are published, so a reload set off by the publish
  // already finds two pairings. Listing the same device twice makes the published list differ from
  // the one client() sent.
  made->setSnapshotForTest(Json{{"status", 2}, {"pairings", twoPairings()}});
  made->publishDevicesForTest({windowsDevice(), windowsDevice()});
  settle();
  EXPECT_EQ(page(panel).trustedList()->rows().size(), 2u) << "the list follows the client's snapshot";

  panel.model().select(pairingWith(kWindowsPair, kWindowsDevice, 3));
  settle();
  // The snapshot is emptied while the policy page is up. The model must keep its two old rows, or
  // the list would change underneath the pairing being edited.
  made->setSnapshotForTest(Json{{"status", 2}, {"pairings", Json::array()}});
  made->publishDevicesForTest({windowsDevice()});
  settle();
  EXPECT_EQ(panel.model().rows.current()->size(), 2u) << "not reloaded on the policy page";
}

TEST_F(InternetPairingPanelTest, TheSendButtonWaitsForACompleteCode) {
  auto& panel = open(Mode::add, client(InternetRole::player, Json::array()));
  auto& view = page(panel);
  ASSERT_NE(view.entry(), nullptr);
  EXPECT_FALSE(view.button(PairingButton::send)->isEnabled());
  // The whole twelve-character code arrives in a single edit, without separators, and that is
  // enough to complete the entry.
  view.entry()->edited(0, "ABCDEFGHJKLM", false);
  settle();
  EXPECT_EQ(*panel.model().entry.current(), "ABCDEFGHJKLM");
  EXPECT_TRUE(view.button(PairingButton::send)->isEnabled());
  EXPECT_EQ(view.button(PairingButton::send)->text(), text("send"));
}

// Not a fixture test, so it must make sure of the application itself before it creates a widget.
TEST(PairingQrPictureTest, ModulesStaySharpSquaresInsideAWhiteBorder) {
  zyl::test::OffscreenApplication::ensure();
  const auto qr = PairingQr::encode("ABCDEFGHJKLM");
  ASSERT_TRUE(qr);
  PairingQrPicture picture;
  picture.show(*qr);
  EXPECT_EQ(picture.size(), QSize(256, 256));
  const QImage shown = picture.grab().toImage();
  // The border is sampled along the middle row, over the 16 pixels at the left edge.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(shown.pixelColor(x, 128), QColor(Qt::white));
  std::set<QRgb> colours;
  // The inner area runs from 16 to 239 both ways, 224 pixels a side within the 256. Smoothed
  // scaling would leave greys where black meets white, so the set of colours must hold exactly
  // two. The mask drops the alpha byte, which would otherwise be part of each value.
  for (int y = 16; y < 240; ++y)
    for (int x = 16; x < 240; ++x) colours.insert(shown.pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(colours, (std::set<QRgb>{0x000000, 0xFFFFFF})) << "no smoothing between modules";
}

// Seven pictures are taken in each of four passes. The suffix, such as "-dark-id", keeps a pass
// from overwriting the pictures of another.
TEST_F(InternetPairingPanelTest, EachPagePicturedInBothAppearancesAndLanguages) {
  for (const bool dark : {false, true}) {
    for (const bool english : {true, false}) {
      // Set before the panels of this pass are opened, so they are built in the appearance and
      // language that their pictures are named for.
      look(dark, english);
      const std::string suffix = std::string(dark ? "-dark" : "-light") + (english ? "-en" : "-id");
      // Each picture checked for its title and its heading first.
      auto shoot = [&](InternetPairingPanel& panel, const std::string& name, const char* title, const char* heading) {
        settle();
        EXPECT_EQ(panel.windowTitle().toStdString(), internetText(title)) << name;
        EXPECT_EQ(page(panel).heading()->title->text().toStdString(), internetText(heading)) << name;
        saveScreenshot(panel, "pairing-" + name + suffix);
      };
      auto& hostList = open(Mode::trusted, client(InternetRole::host, twoPairings()));
      EXPECT_EQ(window_test::visibleButtons(*page(hostList).findChild<QWidget*>("pairingBar")),
                (std::vector<std::string>{"refresh", tr("Tutup")}));
      shoot(hostList, "trusted-host", "trusted", "trusted");
      auto& playerEmpty = open(Mode::trusted, client(InternetRole::player, Json::array()));
      shoot(playerEmpty, "trusted-player-empty", "trusted", "trusted");
      EXPECT_TRUE(showsText(playerEmpty, tr("No trusted devices yet")));
      auto& code = open(Mode::code, client(InternetRole::host, Json::array()));
      shoot(code, "code", "create_code", "create_code");
      EXPECT_TRUE(showsText(code, internetText("qr_instruction")));
      EXPECT_FALSE(showsText(code, internetText("code_detail"))) << "the player's instruction on the host's page";
      // No settle() is needed here: shoot() settles first, so the request has already failed when
      // the picture is taken.
      page(code).newCode()->click();
      shoot(code, "code-failed", "create_code", "create_code");
      EXPECT_TRUE(showsText(code, internetText("unavailable")));
      auto& add = open(Mode::add, client(InternetRole::player, Json::array()));
      shoot(add, "add", "add_pc", "add_pc");
      EXPECT_EQ(window_test::visibleButtons(*page(add).findChild<QWidget*>("pairingBar")),
                (std::vector<std::string>{tr("Tutup"), internetText("send")}));
      auto& policy = open(Mode::trusted, client(InternetRole::host, twoPairings()));
      policy.model().select(pairingWith(kWindowsPair, kWindowsDevice, 3));
      settle();
      // The identity is opened before the picture so that the fingerprint is in it.
      page(policy).identityDisclosure()->click();
      EXPECT_EQ(window_test::visibleButtons(*page(policy).findChild<QWidget*>("pairingBar")),
                (std::vector<std::string>{tr("Batal"), tr("Simpan")}));
      shoot(policy, "policy-host", "trusted", "trusted");
      EXPECT_TRUE(showsText(policy, "Den"));
      auto& revoke = open(Mode::trusted, client(InternetRole::host, twoPairings()));
      page(revoke).trustedList()->rows()[0].revoke->click();
      settle();
      EXPECT_EQ(window_test::visibleButtons(*page(revoke).findChild<QWidget*>("pairingBar")),
                (std::vector<std::string>{tr("Batal"), tr("Revoke")}));
      shoot(revoke, "revoke", "trusted", "revoke_pair");
      EXPECT_TRUE(showsText(revoke, internetText("revoke_detail")));
      // The panels of this pass are destroyed before the next one changes the appearance and
      // language.
      panels.clear();
      settle();
    }
  }
}

}  // namespace
}  // namespace zyl::player
