// The internet access overlay over a window's content and the route
// selector, on Qt's offscreen platform, over an internet client whose state
// the test sets and a shell the test plays: the dimming that takes every
// click, the activate and pairing buttons, the draft and its save, the
// status box, and pictures in both appearances and languages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/window/internet_access_overlay.hpp"
#include "stream-player/window/internet_route_selector.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/shell_context.hpp"
#include "stream-player/window/tests/helpers/internet_window_fixture.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "tests/support/offscreen_application.hpp"

namespace zyl::player {
namespace {

using window_test::saveScreenshot;

// Puts the overlay over a plain button in a window, drives it through its widgets and through
// client state published by the tests, and checks what comes back: the requests the shell records,
// the counted closes and the client's invalidated callback. Published client changes reach the
// overlay when settle() runs the queues. The shell's fields announce nothing, so a change to them
// needs redraw(), or a client change settled after it. The route selector is tested by itself at
// the end, without the fixture.
QString text(const char* key) { return QString::fromStdString(internetText(key)); }

// The shell as the test plays it: what the overlay asks, in order.
class OverlayShell : public ShellContext {
 public:
  // Plain values that a test may change while the overlay is up; the overlay sees them when it
  // next asks.
  bool sessions = true;
  bool busy = false;
  std::string detail;
  std::vector<std::string> asked;

  bool hasInternetSessions() const override { return sessions; }
  bool internetBusy() const override { return busy; }
  std::string internetDetail() const override { return detail; }
  void activateInternet() override { asked.push_back("activate"); }
  // Folds mode and role into one string, so a single comparison of the list checks both along with
  // the order: code mode with the host role gives "code host".
  void internetPairing(InternetPairingModel::Mode mode, InternetRole role) override {
    const bool code = mode == InternetPairingModel::Mode::code;
    asked.push_back(std::string(code ? "code" : "trusted") + (role == InternetRole::host ? " host" : " player"));
  }
};

// The label doubles as the id, so devices in one list need different labels to count as different
// devices.
InternetDevice device(const std::string& label) {
  InternetDevice made;
  made.id = label;
  made.label = label;
  made.platform = "linux";
  made.kind = "player";
  return made;
}

// The shell and the client outlive the overlay in each test. The close callback just counts, so
// the overlay stays up after Save or a pairing button and can be clicked again.
class InternetAccessOverlayTest : public window_test::InternetWindowFixture {
 protected:
  void SetUp() override {
    // Runs first so that language, appearance and fonts are set before the widgets below take
    // their texts and sizes.
    InternetWindowFixture::SetUp();
    window.resize(1152, 648);
    under = new QPushButton("under", &window);
    // Its centre is (79, 39), which is also a window coordinate because the button is a direct
    // child of the window.
    under->setGeometry(20, 20, 120, 40);
    QObject::connect(under, &QPushButton::clicked, [this] { ++underClicks; });
    window.show();
    client = InternetClient::create(InternetRole::host, platform::UserDefaults("overlay", folder.path()), {}, false);
    client->publishStatusForTest(InternetStatus::connected);
    // The connected status needs a recent check beside it: with one 60 seconds old the status box
    // reads "unavailable".
    client->setCheckedForTest(platform::uptimeSeconds());
    client->invalidated = [this] { ++switchedOff; };
  }
  void TearDown() override {
    // Deletes the overlay while window, client and queue still exist, then lets settle() run what
    // is still posted before the base class switches the language back.
    overlay.reset();
    settle();
    InternetWindowFixture::TearDown();
  }
  InternetAccessOverlay& show() {
    // The new overlay is built before the assignment deletes the previous one, so a reference from
    // an earlier show() is dead after this line. The window is the parent, but the unique_ptr
    // deletes first and Qt then drops the child from its parent, so it is deleted once.
    overlay = std::make_unique<InternetAccessOverlay>(shell, client, [this] { ++closes; }, &window);
    overlay->show();
    settle();
    return *overlay;
  }
  // Needs a show() before it, since overlay is null until then.
  std::vector<std::string> lines() const {
    std::vector<std::string> shown;
    for (auto* line : overlay->statusLines()) shown.push_back(line->text().toStdString());
    return shown;
  }

  // The base class is constructed first, so the application it ensures exists before this widget,
  // as Qt requires.
  QWidget window;
  QPushButton* under = nullptr;
  int underClicks = 0;
  int closes = 0;
  int switchedOff = 0;
  std::shared_ptr<OverlayShell> shell = std::make_shared<OverlayShell>();
  std::shared_ptr<InternetClient> client;
  std::unique_ptr<InternetAccessOverlay> overlay;
};

TEST_F(InternetAccessOverlayTest, TheDimmingTakesEveryClick) {
  auto& shown = show();
  EXPECT_EQ(shown.geometry(), window.rect());
  EXPECT_EQ(shown.card->width(), 536);
  EXPECT_EQ(shown.title->text(), text("access"));
  // Through the window system, so the click lands on whatever is on top.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, under->geometry().center());
  settle();
  EXPECT_EQ(underClicks, 0);
  EXPECT_EQ(closes, 0) << "a click on the dimming does nothing";
  overlay.reset();
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, under->geometry().center());
  EXPECT_EQ(underClicks, 1) << "the control below works once the overlay is gone";
}

TEST_F(InternetAccessOverlayTest, ActivateUntilActivatedThenThePairingButtons) {
  auto& shown = show();
  EXPECT_TRUE(shown.activate->isVisible());
  EXPECT_FALSE(shown.createCode->isVisible());
  EXPECT_TRUE(shown.activate->isEnabled());
  shown.activate->click();
  EXPECT_EQ(shell->asked, std::vector<std::string>{"activate"});
  shell->busy = true;
  shown.redraw();
  EXPECT_FALSE(shown.activate->isEnabled()) << "while the coordinator is busy";
  // busy is still true here, so the enabled button shows that a missing coordinator outweighs the
  // busy flag.
  shell->sessions = false;
  shown.redraw();
  EXPECT_TRUE(shown.activate->isEnabled()) << "enabled without a coordinator";
  shown.activate->click();
  EXPECT_EQ(shell->asked.size(), 1u) << "and then it does nothing";

  shell->sessions = true;
  client->publishActivatedForTest(true);
  settle();
  EXPECT_FALSE(shown.activate->isVisible());
  EXPECT_EQ(shown.createCode->text(), text("create_code"));
  EXPECT_EQ(shown.trusted->text(), text("trusted"));
  // Each pairing button both asks the shell and closes, and does so although busy is still true.
  shown.createCode->click();
  EXPECT_EQ(closes, 1);
  shown.trusted->click();
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(shell->asked, (std::vector<std::string>{"activate", "code host", "trusted host"}));
}

TEST_F(InternetAccessOverlayTest, TheSwitchAndSaveNeedAConnectedClientThatIsNotBusy) {
  // The first two rows differ just in busy, and the last two are not busy, so each condition is
  // shown to disable the controls by itself.
  const struct {
    InternetStatus status;
    bool busy;
    bool enabled;
  } cases[] = {{InternetStatus::connected, false, true},
               {InternetStatus::connected, true, false},
               {InternetStatus::connecting, false, false},
               {InternetStatus::unavailable, false, false}};
  auto& shown = show();
  for (const auto& c : cases) {
    client->publishStatusForTest(c.status);
    client->publishBusyForTest(c.busy);
    settle();
    EXPECT_EQ(shown.allow->isEnabled(), c.enabled) << static_cast<int>(c.status) << c.busy;
    EXPECT_EQ(shown.save->isEnabled(), c.enabled) << static_cast<int>(c.status) << c.busy;
    EXPECT_TRUE(shown.cancel->isEnabled());
  }
  // A stale check reads "unavailable" while the status is still connected.
  client->publishStatusForTest(InternetStatus::connected);
  client->publishBusyForTest(false);
  // The box shows the aged status, while the switch goes by the published one and stays enabled.
  client->setCheckedForTest(platform::uptimeSeconds() - 60);
  shown.redraw();
  EXPECT_EQ(lines().front(), internetText("unavailable"));
  EXPECT_TRUE(shown.allow->isEnabled());
}

TEST_F(InternetAccessOverlayTest, SaveWritesTheDraftOnceThenCloses) {
  // Published before show(), because the draft is taken from the client when the overlay appears.
  client->publishEnabledForTest(true);
  auto& shown = show();
  EXPECT_TRUE(shown.allow->isChecked()) << "the draft starts from the client";
  shown.allow->click();
  EXPECT_FALSE(shown.draft());
  EXPECT_EQ(switchedOff, 0) << "nothing is written before save";
  shown.save->click();
  EXPECT_EQ(switchedOff, 1) << "availability off, once";
  EXPECT_EQ(closes, 1);

  // Shown again, the draft is the client's again, not the unsaved one.
  shown.hide();
  shown.allow->click();
  shown.show();
  settle();
  EXPECT_TRUE(shown.allow->isChecked());
  // QWidget::focusWidget() names the child last given the focus, so this holds even if the window
  // is not active.
  EXPECT_EQ(window.focusWidget(), shown.cancel);
  QTest::keyClick(&shown, Qt::Key_Escape);
  EXPECT_EQ(closes, 2) << "Escape is cancel";
  EXPECT_EQ(switchedOff, 1);
}

TEST_F(InternetAccessOverlayTest, TheStatusBoxListsAtMostTwoDevices) {
  client->publishDevicesForTest({device("Den"), device("Studio"), device("Attic")});
  shell->detail = "Service unavailable.";
  show();
  EXPECT_EQ(lines(), (std::vector<std::string>{internetText("connected"), "Den", "Studio", internetText("transport"),
                                               "Service unavailable."}));
  client->takeSupported(true);
  // Set before settle(), so the redraw that follows the client's change already finds no
  // coordinator. The detail text itself is still in the shell.
  shell->sessions = false;
  settle();
  EXPECT_EQ(lines(), (std::vector<std::string>{internetText("connected"), "Den", "Studio",
                                               internetText("transport_ready")}))
      << "no detail without a coordinator";
}

TEST_F(InternetAccessOverlayTest, PicturedInBothAppearancesAndLanguages) {
  client->publishDevicesForTest({device("Den"), device("Studio")});
  for (const bool activated : {false, true}) {
    client->publishActivatedForTest(activated);
    for (const bool dark : {false, true}) {
      for (const bool english : {true, false}) {
        // Comes before show(), which builds a new overlay in this look. text() reads the same
        // language, so one set of expectations serves both; the loops leave eight pictures, such
        // as "access-overlay-activated-dark-en".
        look(dark, english);
        auto& shown = show();
        EXPECT_EQ(shown.title->text(), text("access"));
        EXPECT_EQ(shown.cancel->text(), text("cancel"));
        EXPECT_EQ(shown.save->text(), text("save"));
        EXPECT_EQ(shown.allow->text(), text("allow"));
        saveScreenshot(window, std::string("access-overlay-") + (activated ? "activated" : "inactive") +
                                   (dark ? "-dark" : "-light") + (english ? "-en" : "-id"));
      }
    }
  }
}

TEST(InternetRouteSelectorTest, EachButtonReportsItsValueEvenWhenAlreadyChosen) {
  // Without the fixture, the test must ensure the application and choose the language itself, and
  // put Indonesian back at the end for the tests after it.
  zyl::test::OffscreenApplication::ensure();
  host::HostLocalization::select(host::HostLanguagePreference::english);
  std::vector<bool> chosen;
  // Starts on the internet route, so the first click below picks the current choice again and must
  // still report true.
  InternetRouteSelector selector(true, [&](bool value) { chosen.push_back(value); });
  EXPECT_EQ(selector.size(), QSize(190, 32));
  EXPECT_EQ(selector.local->size(), QSize(80, 32));
  EXPECT_EQ(selector.internet->size(), QSize(104, 32));
  EXPECT_EQ(selector.local->accessibleName(), "Local");
  EXPECT_EQ(selector.internet->accessibleName(), "Internet");
  selector.internet->click();
  selector.local->click();
  EXPECT_EQ(chosen, (std::vector<bool>{true, false}));
  // The current choice is the primary one: drawn in the accent, the other on the field.
  selector.show();
  // Row 3 of the 32 is near the top edge, above the middle where the label sits, so the fills are
  // compared. Just a difference is asked for, whichever button is current.
  const QImage picture = selector.grab().toImage();
  EXPECT_NE(picture.pixelColor(selector.internet->geometry().center().x(), 3),
            picture.pixelColor(selector.local->geometry().center().x(), 3));
  host::HostLocalization::select(host::HostLanguagePreference::indonesian);
}

}  // namespace
}  // namespace zyl::player
