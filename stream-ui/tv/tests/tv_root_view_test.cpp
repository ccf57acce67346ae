/*
 * Drives the television root view as a whole: a presentation record goes in through build() or
 * publish(), and the tests look at the painted stage, at which dialogs exist and at the calls the
 * actions recorded. settle() runs after a change so that queued tasks, Qt events and deferred
 * deletions are done before anything is checked. take() hands over the recorded calls and empties
 * the list, so an expectation covers what happened since the previous take(). Several sheets open
 * on a change in the presentation, which is why some tests publish a cleared record between two
 * openings.
 */
#include "stream-ui/tv/tv_root_view.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/screens/launch_mode_sheet.hpp"
#include "stream-ui/screens/screen_sheet.hpp"
#include "stream-ui/screens/steam_library_view.hpp"  // the launch sheet header's inline accessor needs it
#include "stream-ui/screens/streaming_session_view.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/settings_root_view.hpp"
#include "stream-ui/settings/settings_sheet.hpp"
#include "stream-ui/sheets/notice_alert.hpp"
#include "stream-ui/sheets/pairing_sheet.hpp"
#include "stream-ui/sheets/sheet_button.hpp"
#include "stream-ui/tv/impl/tv_canvas.hpp"
#include "stream-ui/tv/impl/tv_focus_scope.hpp"
#include "stream-ui/tv/impl/tv_host_card.hpp"

namespace zyl::ui {
namespace {

using Calls = std::vector<std::string>;

ZYLDevicePresentation host(std::string id, std::string name, ZYLDevicePlatform platform, bool steam = false) {
  return {std::move(id), std::move(name), "192.168.1.50", platform, ZYLDeviceState::online, steam, false};
}

// The root screen as its own window on the test display, the test clock
// and main queue driving its tasks and the canvas's timers; every action
// records its call as "name" or "name:argument".
class TVRootViewTest : public test::LookFixture {
 protected:
  void TearDown() override {
    // The view goes first, then the widgets left to deleteLater, while the queue, the clock and
    // calls_ that they may still use exist.
    view_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The base state of the tests: idle, nothing selected, and two online hosts, w with Steam and l
  // without. Tests copy it and change the fields they need.
  static ZYLDashboardPresentation record() {
    auto presentation = test::PresentationFixture().record();
    presentation.deviceName = "Living Room TV";
    presentation.searching = false;
    presentation.devices = {host("w", "Studio PC", ZYLDevicePlatform::windows, true),
                            host("l", "Workshop Linux", ZYLDevicePlatform::linux)};
    presentation.selectedDeviceID.reset();
    return presentation;
  }
  ZYLTVRootActions recorded() {
    ZYLTVRootActions a;
    a.refresh = [this] { calls_.push_back("refresh"); };
    a.launch = [this](const ZYLDevicePresentation& d, ZYLLaunchMode mode,
                      const std::optional<ZYLSteamGamePresentation>& game) {
      calls_.push_back("launch:" + d.id() + ":" + (mode == ZYLLaunchMode::desktop ? "desktop" : "steam") + ":" +
                       (game ? game->id() : "none"));
    };
    a.loadSteamGames = [this](const ZYLDevicePresentation& d) { calls_.push_back("loadSteamGames:" + d.id()); };
    a.loadSteamArtwork = [this](const ZYLDevicePresentation& d, const ZYLSteamGamePresentation& g) {
      calls_.push_back("loadSteamArtwork:" + d.id() + ":" + g.id());
    };
    a.stop = [this] { calls_.push_back("stop"); };
    // The code is kept even when empty, so pairing without one is recorded as "pairDevice:w:" with
    // a trailing colon.
    a.pairDevice = [this](const ZYLDevicePresentation& d, const std::string& code) {
      calls_.push_back("pairDevice:" + d.id() + ":" + code);
    };
    a.cancelPairing = [this] { calls_.push_back("cancelPairing"); };
    a.applyStreamingSettings = [this](const ZYLStreamingSettingsDraft&) { calls_.push_back("apply"); };
    a.acceptConnectionNotice = [this](const ZYLConnectionNotice& n) { calls_.push_back("accept:" + n.id()); };
    a.rejectConnectionNotice = [this](const ZYLConnectionNotice& n) { calls_.push_back("reject:" + n.id()); };
    return a;
  }
  // At the default size the stage is scaled by 1024 / 1920, about 0.533, so tests using it also
  // cover the mapping between view and stage. The returned image is taken before settle(), so work
  // still queued by then does not show in it.
  QImage build(ZYLDashboardPresentation presentation, QSize size = {1024, 768}) {
    view_ = std::make_unique<ZYLTVRootView>(std::move(presentation), ZYLVideoDisplay::create(), recorded());
    QImage shot = test::showAndGrab(*view_, size);
    settle();
    return shot;
  }
  void publish(ZYLDashboardPresentation presentation) {
    view_->apply(std::move(presentation));
    settle();
  }
  void settle() {
    queue_.runPending();
    QApplication::processEvents();
    // processEvents() leaves deferred deletions alone, so they are sent explicitly, and last, to
    // cover widgets closed by the two calls before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A key as the remote gives it: to the focused widget of the active window.
  void key(QWidget* target, Qt::Key key) {
    QTest::keyClick(target, key);
    settle();
  }
  Calls take() { return std::exchange(calls_, {}); }

  // The queue and the clock are declared before view_, so they are in place when it is built and
  // outlive it when members are destroyed in reverse order.
  platform::TestMainQueue queue_;
  platform::ScopedTestClock clock_;
  std::unique_ptr<ZYLTVRootView> view_;
  Calls calls_;
};

TEST_F(TVRootViewTest, TheStageScalesIntoTheViewBetweenPanelColouredBands) {
  // The scale is the smaller of width / 1920 and height / 1080, and the bands share what is left.
  // For 1024 by 768 that is 0.533 against 0.711; the stage is then 576 high and (768 - 576) / 2 =
  // 96 remains above and below. For 2560 by 1080 the scale is 1 and (2560 - 1920) / 2 = 320
  // remains at the sides.
  const struct {
    QSize size;
    double scale;
    int bandX, bandY;
  } cases[] = {
      {{1920, 1080}, 1.0, 0, 0},           {{3840, 2160}, 2.0, 0, 0},  {{1280, 720}, 2.0 / 3.0, 0, 0},
      {{2560, 1080}, 1.0, 320, 0},         {{1024, 768}, 1024.0 / 1920.0, 0, 96},
  };
  const QColor panel = qtColor(ZYLDesign::panel);
  for (const auto& c : cases) {
    const QImage shot = build(record(), c.size);
    SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
    EXPECT_NEAR(view_->stageScale(), c.scale, 1e-9);
    ASSERT_EQ(shot.size(), c.size);
    // The stage's top-leading corner shows the gradient's first colour.
    const QPointF corner(c.bandX + 4, c.bandY + 4);
    EXPECT_TRUE(test::near(test::pixelAt(shot, corner), qtColor(ZYLDesign::backgroundStart), 6))
        << test::pixelAt(shot, corner).name().toStdString();
    // The receiver's connect text sits at the same stage point at every scale.
    const QPointF stageCentre(c.bandX + 960 * c.scale, c.bandY + 540 * c.scale);
    // The middle of the stage must map back to (960, 540): at 1024 by 768 it is found at x = 512,
    // y = 96 + 288 = 384.
    EXPECT_EQ(view_->mapToScene(stageCentre.toPoint()).toPoint(), QPoint(960, 540)) << "within a pixel";
    if (c.bandX > 0) {
      EXPECT_TRUE(test::near(test::pixelAt(shot, {c.bandX / 2.0, c.size.height() / 2.0}), panel));
      EXPECT_TRUE(test::near(test::pixelAt(shot, {c.size.width() - c.bandX / 2.0, c.size.height() / 2.0}), panel));
      EXPECT_TRUE(test::near(test::pixelAt(shot, {c.bandX - 1.0, 4}), panel)) << "the band ends at the stage";
    }
    if (c.bandY > 0) {
      EXPECT_TRUE(test::near(test::pixelAt(shot, {c.size.width() / 2.0, c.bandY / 2.0}), panel));
      EXPECT_TRUE(test::near(test::pixelAt(shot, {c.size.width() / 2.0, c.size.height() - c.bandY / 2.0}), panel));
      EXPECT_TRUE(test::near(test::pixelAt(shot, {4, c.bandY - 1.0}), panel));
    }
    // File names carry the width but not the height, so two sizes of equal width would write to
    // the same name.
    if (c.size != QSize(3840, 2160)) {
      test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "tv-root-" + std::to_string(c.size.width()) + suffix());
    }
  }
}

TEST_F(TVRootViewTest, DimmedButtonsAreDrawnAtEveryScale) {
  auto presentation = record();
  presentation.searching = true;  // Refresh is disabled while searching
  presentation.devices[1] = {"l", "Workshop Linux", "192.168.1.51", ZYLDevicePlatform::linux,
                             ZYLDeviceState::offline, false, false};
  for (const QSize size : {QSize(1920, 1080), QSize(1280, 720), QSize(3840, 2160)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    build(presentation, size);
    const QImage shot = view_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Goes from widget to canvas, whose coordinates serve as scene coordinates, and then through
    // the view's scaling to a pixel. Points can so be given in widget units at all three sizes.
    const auto onView = [&](const QWidget* widget, QPointF point) {
      return QPointF(view_->mapFromScene(widget->mapTo(view_->canvas(), point)));
    };
    const std::vector<const ZYLTVButton*> dimmed = {view_->canvas()->refreshButton(), view_->canvas()->cards()[1]};
    for (const auto* button : dimmed) {
      ASSERT_LT(button->paintedOpacity(), 0.5);
      // The plate near its bottom-right corner, clear of the content, and the
      // panel just outside the plate on that line.
      const QRectF plate = button->plateRect();
      const QPointF inside(plate.right() - 30, plate.bottom() - 8);
      const QPointF outside(plate.right() + 3, plate.bottom() - 8);
      // The colour under the plate cannot be read once the plate is painted, so it is taken 3
      // units to the right on the same row and used as the base of the blend.
      const QColor below = test::pixelAt(shot, onView(button, outside));
      const QColor top = qtColor(button->look().plate);
      const double a = button->paintedOpacity();
      const auto mix = [a](int over, int under) { return static_cast<int>(std::lround(over * a + under * (1 - a))); };
      const QColor expected(mix(top.red(), below.red()), mix(top.green(), below.green()),
                            mix(top.blue(), below.blue()));
      const QColor seen = test::pixelAt(shot, onView(button, inside));
      EXPECT_TRUE(test::near(seen, expected, 6))
          << seen.name().toStdString() << " instead of " << expected.name().toStdString();
      // The comparison above is not enough alone. If plate and panel differ by 20 in a channel, an
      // opacity of 0.264 moves it by about 5, inside the tolerance of 6, and a plate that was not
      // drawn would pass.
      EXPECT_FALSE(test::near(seen, below, 2)) << "the plate is drawn";
    }
    if (size == QSize(1280, 720)) test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "tv-root-dimmed-1280" + suffix());
  }
}

TEST_F(TVRootViewTest, AZeroSizedViewHasScaleZeroAndPaintsOnlyThePanel) {
  build(record());
  view_->resize(0, 0);
  settle();
  EXPECT_EQ(view_->stageScale(), 0.0);
  EXPECT_FALSE(view_->stage()->isVisible());
  // Width alone would give 640 / 1920, but the height of 0 is the smaller ratio and sets the
  // scale.
  view_->resize(640, 0);
  settle();
  EXPECT_EQ(view_->stageScale(), 0.0);
  // Recovery from zero: 640 / 1920 and 360 / 1080 are both one third, and the hidden stage has to
  // be shown again.
  view_->resize(640, 360);
  settle();
  EXPECT_NEAR(view_->stageScale(), 1.0 / 3.0, 1e-9);
  EXPECT_TRUE(view_->stage()->isVisible());
}

TEST_F(TVRootViewTest, KeysAndClicksOnTheScaledCanvasReachItsHostCards) {
  build(record());
  auto& scope = view_->canvas()->focusScope();
  // The scope starts on the settings button; from there Right leads to Refresh and Down to the
  // first card. The keys are sent to the view, so they must find their way to the canvas.
  ASSERT_EQ(scope.focused(), view_->canvas()->settingsButton());
  key(view_.get(), Qt::Key_Right);
  EXPECT_EQ(scope.focused(), view_->canvas()->refreshButton());
  key(view_.get(), Qt::Key_Down);
  ASSERT_EQ(scope.focused(), view_->canvas()->cards()[0]);
  key(view_.get(), Qt::Key_Return);
  EXPECT_EQ(take(), (Calls{"pairDevice:w:"})) << "an unselected host pairs with no code";
  EXPECT_EQ(view_->pairingDialog(), nullptr);

  // A click at the scaled place of the second card.
  auto* second = view_->canvas()->cards()[1];
  // The card's centre is in canvas units and has to be mapped to view pixels before the click,
  // which goes to the viewport because a graphics view takes its mouse events there.
  const QPointF onStage = second->mapTo(view_->canvas(), QPointF(second->width() / 2.0, second->height() / 2.0));
  const QPoint onView = view_->mapFromScene(onStage);
  EXPECT_LT(onView.x(), 1024);
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, onView);
  settle();
  EXPECT_EQ(take(), (Calls{"pairDevice:l:"}));
  EXPECT_EQ(scope.focused(), second);
}

TEST_F(TVRootViewTest, TheSelectedHostLoadsItsGamesAndOpensTheLaunchSheetWhichLaunches) {
  auto presentation = record();
  presentation.selectedDeviceID = "l";
  build(presentation);
  auto& scope = view_->canvas()->focusScope();
  // Card 1 belongs to host l, the selected one, so Return opens the launch sheet where an
  // unselected card would start pairing.
  scope.focus(view_->canvas()->cards()[1]);
  key(view_.get(), Qt::Key_Return);
  EXPECT_EQ(take(), (Calls{"loadSteamGames:l"})) << "also for a host without Steam";
  ASSERT_NE(view_->launchSheet(), nullptr);
  EXPECT_TRUE(view_->launchDialog()->isVisible());
  EXPECT_EQ(view_->launchDialog()->size(), ZYLScreenSheet::kSize) << "sheets keep their own size";
  QTest::mouseClick(view_->launchSheet()->desktopRow(), Qt::LeftButton);
  settle();
  EXPECT_EQ(take(), (Calls{"launch:l:desktop:none"}));
  EXPECT_EQ(view_->launchSheet(), nullptr);
  EXPECT_FALSE(view_->model().launchDevice());
}

TEST_F(TVRootViewTest, ThePairingSheetFollowsTheCodeIDAndEscapeOnlyClosesIt) {
  build(record());
  auto asking = record();
  asking.pairingCodeDeviceID = "w";
  publish(asking);
  ASSERT_NE(view_->pairingSheet(), nullptr);
  EXPECT_EQ(view_->pairingDialog()->size(), ZYLTVRootView::kPairingSheetSize);
  // The typed code goes to the coordinator with the sheet's host.
  QTest::keyClicks(view_->pairingSheet()->field(), "K7QX");
  QTest::mouseClick(view_->pairingSheet()->connectButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(take(), (Calls{"pairDevice:w:K7QX"}));
  publish(record());
  EXPECT_EQ(view_->pairingDialog(), nullptr) << "the coordinator cleared the id";

  // The id was empty in between, so the same host's id counts as a change and opens the sheet
  // again.
  publish(asking);
  ASSERT_NE(view_->pairingDialog(), nullptr);
  key(view_->pairingDialog(), Qt::Key_Escape);
  EXPECT_EQ(view_->pairingDialog(), nullptr);
  EXPECT_FALSE(view_->model().pairingDevice());
  EXPECT_TRUE(take().empty()) << "no cancelPairing";
  // Escape closed the sheet with the id still set in the presentation. A record that changes just
  // the error message must not bring it back.
  auto refused = asking;
  refused.pairingErrorMessage = "Wrong code";
  publish(refused);
  EXPECT_EQ(view_->pairingDialog(), nullptr) << "no reopen until the id changes";

  // Cancel in the sheet clears, then cancels.
  publish(record());
  publish(asking);
  ASSERT_NE(view_->pairingSheet(), nullptr);
  QTest::mouseClick(view_->pairingSheet()->cancelButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(take(), (Calls{"cancelPairing"}));
  EXPECT_EQ(view_->pairingDialog(), nullptr);
}

TEST_F(TVRootViewTest, TheSessionOpensWithStreamingAndEscapeNeitherStopsNorReopensIt) {
  auto streaming = record();
  streaming.selectedDeviceID = "w";
  streaming.streaming = true;
  build(streaming);
  ASSERT_NE(view_->sessionView(), nullptr) << "already streaming when first shown";
  key(view_->sessionDialog(), Qt::Key_Escape);
  EXPECT_EQ(view_->sessionView(), nullptr);
  // Fresh statistics arrive with streaming still true. That is no new start, so the session closed
  // by Escape stays closed.
  streaming.streamStatistics = test::PresentationFixture::sampleStatistics();
  publish(streaming);
  EXPECT_EQ(view_->sessionView(), nullptr);
  EXPECT_TRUE(take().empty()) << "no stop";

  auto stopped = streaming;
  stopped.streaming = false;
  publish(stopped);
  publish(streaming);
  ASSERT_NE(view_->sessionView(), nullptr);
  publish(stopped);
  EXPECT_EQ(view_->sessionView(), nullptr) << "closed when streaming ends";
  publish(streaming);
  ASSERT_NE(view_->sessionView(), nullptr);
  QTest::mouseClick(view_->sessionView()->stopButton(), Qt::LeftButton);
  settle();
  // Nothing was taken since the check after Escape, so a single stop also shows that the close by
  // publish(stopped) recorded none. The session then closes although the last published record
  // still says streaming.
  EXPECT_EQ(take(), (Calls{"stop"}));
  EXPECT_EQ(view_->sessionView(), nullptr);
}

TEST_F(TVRootViewTest, TheSettingsSheetRefusesEscapeWhileChangesAreUnapplied) {
  build(record());
  key(view_.get(), Qt::Key_Return);  // the settings button has focus first
  ASSERT_NE(view_->settingsSheet(), nullptr);
  EXPECT_EQ(view_->settingsSheet()->size(), ZYLSettingsSheet::kSize);
  // The binding reads and writes the draft of the open sheet; a draft that differs from applied()
  // is what blocks closing.
  auto draft = view_->settingsSheet()->view()->root().draftBinding();
  auto changed = draft.get();
  changed.showLatency = !changed.showLatency;
  draft.set(changed);
  key(view_->settingsSheet()->view()->stack(), Qt::Key_Escape);
  ASSERT_NE(view_->settingsSheet(), nullptr);
  EXPECT_TRUE(view_->settingsSheet()->isVisible());
  EXPECT_TRUE(view_->model().settingsPresented());

  // Putting the applied settings back leaves no difference, so the same Escape now closes the
  // sheet, and no apply call is made.
  draft.set(view_->settingsSheet()->view()->root().applied());
  key(view_->settingsSheet()->view()->stack(), Qt::Key_Escape);
  EXPECT_EQ(view_->settingsSheet(), nullptr);
  EXPECT_FALSE(view_->model().settingsPresented());
  EXPECT_TRUE(take().empty());
}

TEST_F(TVRootViewTest, TheNoticeAlertAnswersWithItsOwnNoticeAndAWithdrawnOneClosesQuietly) {
  auto presentation = record();
  presentation.connectionNotice = ZYLConnectionNotice("n-1", ZYLConnectionNoticeKind::connecting, "Connecting",
                                                      "Connecting to Studio PC…");
  build(presentation);
  ASSERT_NE(view_->noticeAlert(), nullptr) << "the construction's notice, at once";
  auto changed = presentation;
  // The id decides whether a notice is new. With n-1 unchanged, the other kind and texts are
  // ignored, and the title stays that of the first record.
  changed.connectionNotice = ZYLConnectionNotice("n-1", ZYLConnectionNoticeKind::failed, "Other", "Changed");
  publish(changed);
  ASSERT_NE(view_->noticeAlert(), nullptr);
  EXPECT_EQ(view_->noticeAlert()->notice().title(), "Connecting") << "the same id keeps the alert's text";
  ASSERT_EQ(view_->noticeAlert()->buttonWidgets().size(), 1U);
  EXPECT_EQ(view_->noticeAlert()->buttonWidgets()[0]->text(), "Cancel");

  publish(record());
  EXPECT_EQ(view_->noticeAlert(), nullptr) << "withdrawn";
  EXPECT_TRUE(take().empty()) << "with no action";

  auto approval = record();
  approval.connectionNotice = ZYLConnectionNotice("n-2", ZYLConnectionNoticeKind::pairingApproval, "Pair?", "Code");
  publish(approval);
  ASSERT_NE(view_->noticeAlert(), nullptr);
  ASSERT_EQ(view_->noticeAlert()->buttonWidgets().size(), 2U);
  QTest::mouseClick(view_->noticeAlert()->buttonWidgets()[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(take(), (Calls{"accept:n-2"}));
  EXPECT_EQ(view_->noticeAlert(), nullptr);
  // The answered notice is still in the record. Its id has been dealt with, so publishing it once
  // more must not open a second alert.
  publish(approval);
  EXPECT_EQ(view_->noticeAlert(), nullptr) << "the same id is not shown again";
}

}  // namespace
}  // namespace zyl::ui
