/*
 * Builds the player and host dashboards as real Qt widgets and checks what they show and which
 * callbacks their buttons reach. A test starts from the idle presentation, hands it to player() or
 * host(), which place the new dashboard in a dark page held by `root_`, and then calls show() to
 * lay it out and render it. Later states go through apply() on the same dashboard, so the tests
 * also see that buttons and the trusted-devices widget are kept and not recreated. Callbacks only
 * count or record names in the fixture, which the tests compare after simulated clicks. The last
 * test saves pictures of both dashboards over state, language and layout.
 */
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/dashboards/adaptive_dashboard.hpp"
#include "stream-ui/dashboards/device_list.hpp"
#include "stream-ui/dashboards/host_dashboard.hpp"
#include "stream-ui/dashboards/mobile_action.hpp"
#include "stream-ui/dashboards/player_dashboard.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/code_boxes.hpp"
#include "stream-ui/look/promotion.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/running_text.hpp"
#include "stream-ui/look/section_header.hpp"
#include "stream-ui/look/status_pill.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"

namespace zyl::ui {
namespace {

// The two dashboards as the root screen holds them: a plain button stands
// for the trusted-devices button; the banner's timing runs on a test main
// queue and clock that the tests never move, so nothing rotates.
class DashboardScreens : public test::LookFixture {
 protected:
  // The object name matters: the tests find this button by it, and it appears in the expected
  // lists of column children. Each dashboard gets a new button, as a widget can have just one
  // parent.
  static QPushButton* trustedButton() {
    auto* button = new QPushButton("Trusted devices");
    button->setObjectName("zyl.trusted-devices");
    return button;
  }
  // The common starting point: devices listed, both capabilities present and no code required.
  // Tests change single fields from here, so a difference on screen can be traced to the field
  // that was changed.
  static ZYLDashboardPresentation idle() {
    auto presentation = test::PresentationFixture().withDevices().record();
    presentation.capabilities.supportsScreenBroadcast = true;
    presentation.capabilities.supportsVideoImport = true;
    presentation.requiresConnectionCode = false;
    return presentation;
  }
  // Builds a player dashboard whose callbacks write into the fixture, and puts it in a new page.
  // The returned pointer stays valid only until the next player() or host() call, because
  // replacing `root_` destroys the page that holds the dashboard.
  ZYLPlayerDashboard* player(const ZYLDashboardPresentation& presentation, bool landscape) {
    auto* dashboard = new ZYLPlayerDashboard(
        presentation, landscape, [this] { ++refreshes_; },
        [this](const ZYLDevicePresentation& device) { picked_.push_back(device.id()); }, [this] { ++sessions_; },
        trustedButton());
    root_ = test::darkPage(dashboard, 0);
    return dashboard;
  }
  ZYLHostDashboard* host(const ZYLDashboardPresentation& presentation, bool landscape) {
    // The four action callbacks write their names into one list, so a test can check which button
    // fired and also in which order.
    auto* dashboard = new ZYLHostDashboard(
        presentation, landscape, [this] { ++refreshes_; },
        [this](const ZYLDevicePresentation& device) { picked_.push_back(device.id()); },
        [this] { calls_.push_back("share"); }, [this] { calls_.push_back("play"); },
        [this] { calls_.push_back("stop"); }, trustedButton(), [this] { calls_.push_back("session"); });
    root_ = test::darkPage(dashboard, 0);
    return dashboard;
  }
  // Needs a page in `root_`, so player() or host() has to come first. The picture is taken before
  // the pending queue work runs, so whatever that work changes is not in the returned image.
  QImage show(QSize size) {
    const QImage shot = test::showAndGrab(*root_, size);
    queue_.runPending();
    return shot;
  }
  static std::vector<std::string> names(const std::vector<QWidget*>& widgets) {
    std::vector<std::string> out;
    for (const auto* widget : widgets) out.push_back(widget->objectName().toStdString());
    return out;
  }

  // The queue, the clock and the recorders' `this` must outlive the widgets that use them. Members
  // are destroyed in reverse order, so `root_`, declared after the queue and the clock, takes its
  // dashboard down while both still exist.
  platform::TestMainQueue queue_;
  platform::ScopedTestClock clock_;
  std::unique_ptr<QWidget> root_;
  int refreshes_ = 0;
  int sessions_ = 0;
  std::vector<std::string> picked_;
  std::vector<std::string> calls_;
};

using Names = std::vector<std::string>;

TEST_F(DashboardScreens, PlayerColumnChildrenFollowCodeAndStreaming) {
  // The code label and boxes come before the promotion and the session action after it, so each
  // optional part has its own place and does not just join the end of the column.
  const struct {
    const char* name;
    bool code;
    bool streaming;
    Names children;
  } cases[] = {
      {"idle", false, false,
       {"zyl.player.title", "zyl.player.status", "zyl.trusted-devices", "zyl.player.gap", "zyl.player.promotion"}},
      {"code required", true, false,
       {"zyl.player.title", "zyl.player.status", "zyl.trusted-devices", "zyl.player.gap", "zyl.player.code-label",
        "zyl.player.code", "zyl.player.promotion"}},
      {"streaming", false, true,
       {"zyl.player.title", "zyl.player.status", "zyl.trusted-devices", "zyl.player.gap", "zyl.player.promotion",
        "zyl.player.session"}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    auto presentation = idle();
    presentation.requiresConnectionCode = entry.code;
    presentation.streaming = entry.streaming;
    // A new dashboard for each row, so the children listed come from that row's flags and not from
    // an earlier apply().
    auto* dashboard = player(presentation, true);
    show(QSize(1280, 800));
    EXPECT_EQ(names(dashboard->leftChildren()), entry.children);
    // Leading alignment, 8 apart, in that order down the column.
    const auto children = dashboard->leftChildren();
    for (std::size_t index = 1; index < children.size(); ++index) {
      // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below it
      // and + 8 adds the spacing. A child at y 0 with height 20 has bottom 19, and the next one
      // starts at 28.
      EXPECT_EQ(children[index]->y(), children[index - 1]->geometry().bottom() + 1 + 8) << index;
      EXPECT_EQ(children[index]->x(), 0);
    }
    // The player's pill reads the same in the three cases: neither a required code nor streaming
    // changes it.
    EXPECT_EQ(dashboard->statusPill()->look().text, "READY TO RECEIVE STREAM");
    EXPECT_EQ(dashboard->deviceList()->cards().size(), 3U);
  }
}

TEST_F(DashboardScreens, AnEmptyCodeStillShowsTheLabelAndFourDashes) {
  auto presentation = idle();
  presentation.requiresConnectionCode = true;
  // The code is required but still empty, which must not hide the label or the boxes: each tile
  // then shows a dash in place of a character.
  presentation.connectionCode = "";
  auto* dashboard = player(presentation, false);
  show(QSize(600, 900));
  EXPECT_TRUE(dashboard->codeLabel()->isVisible());
  EXPECT_EQ(dashboard->codeLabel()->text(), "DEVICE CODE");
  EXPECT_EQ(dashboard->codeLabel()->font().pixelSize(), 10);
  ASSERT_TRUE(dashboard->codeBoxes()->isVisible());
  for (const auto& character : dashboard->codeBoxes()->tiles().characters) EXPECT_EQ(character, "\u2014");
}

TEST_F(DashboardScreens, TheSessionActionComesAndGoesWithStreaming) {
  auto presentation = idle();
  auto* dashboard = player(presentation, true);
  show(QSize(1280, 800));
  // isVisible() is true only for a widget whose ancestors are shown as well, so these checks
  // depend on the show() call above.
  EXPECT_FALSE(dashboard->sessionAction()->isVisible());
  presentation.streaming = true;
  // The running dashboard is updated in place: the session action appears without a new dashboard
  // or another show().
  dashboard->apply(presentation, true);
  ASSERT_TRUE(dashboard->sessionAction()->isVisible());
  EXPECT_EQ(dashboard->sessionAction()->text(), "Streaming session");
  EXPECT_TRUE(dashboard->sessionAction()->available());
  EXPECT_EQ(sessions_, 0);  // nothing is called while building
  QTest::mouseClick(dashboard->sessionAction(), Qt::LeftButton);
  EXPECT_EQ(sessions_, 1);
  const auto children = dashboard->leftChildren();
  // Streaming puts the action last, directly after the promotion, which keeps its place.
  EXPECT_EQ(children.back(), dashboard->sessionAction());
  EXPECT_EQ(children[children.size() - 2], dashboard->promotion());
  presentation.streaming = false;
  dashboard->apply(presentation, true);
  EXPECT_FALSE(dashboard->sessionAction()->isVisible());
  // A hidden action is also left out of leftChildren(), so the promotion is the last child again.
  EXPECT_EQ(names(dashboard->leftChildren()).back(), "zyl.player.promotion");
}

TEST_F(DashboardScreens, TheGapUnderTheTrustedButtonIsSixSideBySideAndFourteenStacked) {
  auto* dashboard = player(idle(), true);
  show(QSize(1280, 800));
  // Kept across the layout change below, to prove that the widget is moved and not replaced.
  auto* trusted = test::findByObjectName(*root_, "zyl.trusted-devices");
  ASSERT_NE(trusted, nullptr);
  EXPECT_EQ(dashboard->gap()->height(), 6);
  // The gap is a child of its own, so the column's spacing of 8 falls on both sides of it: 8 + 6 +
  // 8 = 22 between the button and the promotion.
  EXPECT_EQ(dashboard->promotion()->y() - (trusted->geometry().bottom() + 1), 8 + 6 + 8);
  // Passing false for landscape switches the arrangement within apply(), so the stacked column can
  // be measured after the next show().
  dashboard->apply(idle(), false);
  show(QSize(600, 900));
  EXPECT_FALSE(dashboard->columns()->landscape());
  // The same trusted-devices widget, moved into the new column.
  EXPECT_EQ(test::findByObjectName(*root_, "zyl.trusted-devices"), trusted);
  EXPECT_EQ(trusted->parentWidget(), dashboard->leftColumn());
  EXPECT_EQ(dashboard->gap()->height(), 14);
  // The same sum with the taller gap: 8 + 14 + 8 = 30.
  EXPECT_EQ(dashboard->promotion()->y() - (trusted->geometry().bottom() + 1), 8 + 14 + 8);
  EXPECT_EQ(dashboard->promotion()->height(), 36);
}

TEST_F(DashboardScreens, HostButtonsIgnoreClicksUntilAReceiverIsSelected) {
  auto presentation = idle();
  presentation.selectedDeviceID.reset();
  auto* dashboard = host(presentation, true);
  show(QSize(1280, 800));
  // These pointers are used to the end of the test, across several apply() calls, which works only
  // because the dashboard keeps its two buttons.
  const auto actions = dashboard->actions();
  // Both look available (gold), yet the row takes no taps.
  EXPECT_TRUE(actions[0]->available());
  EXPECT_TRUE(actions[1]->available());
  QTest::mouseClick(actions[0], Qt::LeftButton);
  QTest::mouseClick(actions[1], Qt::LeftButton);
  EXPECT_TRUE(calls_.empty());

  presentation.selectedDeviceID = "desk-1";
  // Selecting a device changes nothing about the buttons' availability, only whether the row
  // accepts clicks, so the same two clicks now reach their callbacks.
  dashboard->apply(presentation, true);
  QTest::mouseClick(actions[0], Qt::LeftButton);
  QTest::mouseClick(actions[1], Qt::LeftButton);
  EXPECT_EQ(calls_, (Names{"share", "play"}));

  // Streaming: the same two buttons become Session and Stop.
  presentation.streaming = true;
  dashboard->apply(presentation, true);
  // The buttons change text and callback but not identity, so the clicks below go through the
  // pointers taken before streaming began.
  EXPECT_EQ(dashboard->actions(), actions);
  EXPECT_EQ(actions[0]->text(), "Session");
  EXPECT_EQ(actions[1]->text(), "Stop");
  QTest::mouseClick(actions[0], Qt::LeftButton);
  QTest::mouseClick(actions[1], Qt::LeftButton);
  // The list is never cleared, so it holds the earlier two calls followed by the two made while
  // streaming.
  EXPECT_EQ(calls_, (Names{"share", "play", "session", "stop"}));
  EXPECT_EQ(dashboard->statusPill()->look().text, "STREAMING");

  // A capability missing: that idle button shows unavailable and ignores taps.
  presentation.streaming = false;
  presentation.capabilities.supportsScreenBroadcast = false;
  dashboard->apply(presentation, true);
  EXPECT_FALSE(actions[0]->available());
  QTest::mouseClick(actions[0], Qt::LeftButton);
  // Still the four calls from before: the click on the unavailable button added none, although a
  // device is selected.
  EXPECT_EQ(calls_.size(), 4U);
}

TEST_F(DashboardScreens, TheRequirementNoteShowsOnlyWithoutScreenSharing) {
  auto presentation = idle();
  presentation.capabilities.supportsScreenBroadcast = false;
  auto* dashboard = host(presentation, true);
  show(QSize(1280, 800));
  auto* note = qobject_cast<QLabel*>(test::findByObjectName(*root_, "zyl.host.screen-sharing-requirement"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "Full-screen sharing is unavailable on this device.");
  EXPECT_EQ(note->font().pixelSize(), 12);
  EXPECT_EQ(note->palette().color(QPalette::WindowText), qtColor(ZYLDesign::mist));
  // Comparing the note with the device list shows that it takes the same width, and the next line
  // that the action row starts below it.
  EXPECT_EQ(note->width(), dashboard->deviceList()->width());
  EXPECT_GT(dashboard->actionRow()->y(), note->geometry().bottom());
  // The capability decides the pill too: without screen broadcast the idle host reads READY TO
  // SHARE, and with it AVAILABLE TO TV.
  EXPECT_EQ(dashboard->statusPill()->look().text, "READY TO SHARE");
  presentation.capabilities.supportsScreenBroadcast = true;
  dashboard->apply(presentation, true);
  EXPECT_FALSE(note->isVisible());
  EXPECT_EQ(dashboard->statusPill()->look().text, "AVAILABLE TO TV");
}

TEST_F(DashboardScreens, AnAccessibilityTextSizeStacksTheSameHostButtons) {
  auto* dashboard = host(idle(), true);
  show(QSize(1280, 800));
  // The buttons of the first layout, compared again after each text size to show that only their
  // arrangement changes.
  const auto actions = dashboard->actions();
  EXPECT_EQ(actions[0]->y(), actions[1]->y());
  EXPECT_LT(actions[0]->x(), actions[1]->x());
  EXPECT_NEAR(actions[0]->width(), actions[1]->width(), 1);  // the width shared equally
  // The order goes stacked, side by side, stacked, so the row has to switch in both directions. It
  // also marks the border: xxxLarge still keeps the buttons side by side, while accessibility1
  // stacks them.
  for (const auto& [size, stacked] : {std::pair{ZYLTextSize::accessibility1, true},
                                      std::pair{ZYLTextSize::xxxLarge, false},
                                      std::pair{ZYLTextSize::accessibility5, true}}) {
    // The text size is set on the page and not on the dashboard itself; the apply() that follows
    // uses an unchanged presentation, so a new direction can come only from the environment.
    setClientEnvironment(root_.get(), {size, false});
    dashboard->apply(idle(), true);
    show(QSize(1280, 800));
    SCOPED_TRACE(static_cast<int>(size));
    EXPECT_EQ(dashboard->actions(), actions);
    EXPECT_EQ(actions[0]->parentWidget(), dashboard->actionRow());
    EXPECT_EQ(dashboard->actionLayout()->direction(), stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (stacked) {
      EXPECT_GT(actions[1]->y(), actions[0]->geometry().bottom());
      EXPECT_EQ(actions[0]->x(), actions[1]->x());
    } else {
      EXPECT_EQ(actions[0]->y(), actions[1]->y());
    }
  }
}

TEST_F(DashboardScreens, ALanguageSwitchShowsEveryTextOfBothColumnsInIndonesian) {
  // A required code together with streaming brings out the optional parts of the player column, so
  // their texts can be checked in one pass.
  auto presentation = idle();
  presentation.requiresConnectionCode = true;
  presentation.streaming = true;
  auto* playerDashboard = player(presentation, true);
  show(QSize(1280, 800));
  language(true);
  // The dashboard was built in English, and the presentation is the same as before. The new texts
  // therefore come from apply() asking for them again, not from a changed field.
  playerDashboard->apply(presentation, true);
  EXPECT_EQ(playerDashboard->title()->text(), "Hubungkan dari Host");
  EXPECT_EQ(playerDashboard->codeLabel()->text(), "KODE PERANGKAT");
  EXPECT_EQ(playerDashboard->promotion()->message(), "Kerja, bermain, dan kendalikan PC dari jaringan yang sama.");
  EXPECT_EQ(playerDashboard->sessionAction()->text(), "Sesi streaming");
  EXPECT_EQ(playerDashboard->deviceList()->header()->heading()->text(), "PERANGKAT AKTIF DI JARINGAN");
  EXPECT_EQ(playerDashboard->statusPill()->look().text, "SIAP MENERIMA STREAM");

  // Back to English before the host is built, so that its Indonesian texts also have to come from
  // a switch and not from construction. Broadcast is turned off to make the requirement note
  // appear.
  language(false);
  presentation.capabilities.supportsScreenBroadcast = false;
  auto* hostDashboard = host(presentation, true);
  show(QSize(1280, 800));
  language(true);
  hostDashboard->apply(presentation, true);
  EXPECT_EQ(hostDashboard->title()->text(), "Kirim langsung");
  EXPECT_EQ(hostDashboard->codeLabel()->text(), "KODE PERANGKAT");
  // The streaming label is the same word in both languages, so the pill proves its translation
  // only further down, once streaming has ended.
  EXPECT_EQ(hostDashboard->statusPill()->look().text, "STREAMING");
  EXPECT_EQ(hostDashboard->deviceList()->header()->heading()->text(), "RECEIVER DI JARINGAN");
  EXPECT_EQ(hostDashboard->requirementNote()->text(), "Berbagi seluruh layar tidak tersedia di perangkat ini.");
  EXPECT_EQ(hostDashboard->actions()[0]->text(), "Sesi");
  EXPECT_EQ(hostDashboard->actions()[1]->text(), "Hentikan");
  // Leaving the stream gives the two buttons their idle titles, and the pill falls to its last row
  // because broadcast is off.
  presentation.streaming = false;
  hostDashboard->apply(presentation, true);
  EXPECT_EQ(hostDashboard->actions()[0]->text(), "Bagikan layar");
  EXPECT_EQ(hostDashboard->actions()[1]->text(), "Putar video");
  EXPECT_EQ(hostDashboard->statusPill()->look().text, "SIAP MEMBAGIKAN");
}

// Runs 3 states in 2 languages and 2 layouts, with a picture of each dashboard: 24 pictures in
// all. The name ending carries state, layout and language, which keeps the files apart.
TEST_F(DashboardScreens, Screenshots) {
  const struct {
    const char* name;
    bool streaming;
    bool code;
  } states[] = {{"idle", false, false}, {"streaming", true, false}, {"code", false, true}};
  for (const bool indonesianText : {false, true}) {
    language(indonesianText);
    for (const auto& state : states) {
      for (const bool landscape : {true, false}) {
        auto presentation = test::PresentationFixture().withDevices().selecting("desk-1").record();
        presentation.streaming = state.streaming;
        presentation.requiresConnectionCode = state.code;
        presentation.connectionCode = "K7QM";
        presentation.capabilities.supportsScreenBroadcast = false;
        presentation.capabilities.supportsVideoImport = true;
        const QSize size = landscape ? QSize(1280, 800) : QSize(600, 900);
        const std::string ending =
            std::string("-") + state.name + (landscape ? "-side-by-side" : "-stacked") + suffix();
        // Each picture shows the status pill's dot in the colour of the state it names.
        const auto showsItsState = [&](const QImage& shot, const ZYLStatusPill& pill) {
          return test::near(test::pixelAt(shot, test::dotCentreIn(*root_, pill)), qtColor(pill.look().color), 8);
        };
        const ZYLStatusPill* pill = player(presentation, landscape)->statusPill();
        QImage shot = show(size);
        EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "player-dashboard" + ending));
        EXPECT_TRUE(showsItsState(shot, *pill)) << "player" << ending;
        // Building the host destroys the player page along with the pill that `pill` pointed to,
        // so the pointer is replaced before it is used again.
        pill = host(presentation, landscape)->statusPill();
        shot = show(size);
        EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "host-dashboard" + ending));
        EXPECT_TRUE(showsItsState(shot, *pill)) << "host" << ending;
      }
    }
  }
}

}  // namespace
}  // namespace zyl::ui
