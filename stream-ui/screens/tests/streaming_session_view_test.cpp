/*
 * Runs the streaming session view as a shown widget, clicks it with synthetic mouse events and
 * checks which widgets exist and which callbacks fire. A test takes the fixture's inputs, changes
 * some fields and hands the whole value to make(), then to apply() for later states, with settle()
 * before the widget tree is read again. Callbacks leave their traces in events_ and touches_, so
 * exact comparisons of these lists prove order and count as well as presence. The letterbox test
 * builds the touch surface directly, because it needs a known size to calculate fractions from.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "stream-ui/screens/streaming_session_view.hpp"
#include "stream-ui/screens/tests/screens_fixture.hpp"
#include "stream-ui/screens/touch_video_surface.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/sheets/windows_sign_in_panel.hpp"

namespace zyl::ui {
namespace {

using Phase = core::ZYLRemoteTouchPhase;

// The two ids differ in their first byte alone (1 against 9), which is enough to make them
// different sessions.
const core::UUID kFirstSession{{1, 2, 3, 4, 5, 6, 0x47, 8, 0x89, 10, 11, 12, 13, 14, 15, 16}};
const core::UUID kSecondSession{{9, 2, 3, 4, 5, 6, 0x47, 8, 0x89, 10, 11, 12, 13, 14, 15, 16}};

// Holds the view in the derived fixture, so it is destroyed before the base fixture's members,
// among them the lists that its callbacks write to.
class StreamingSessionView : public test::ScreensFixture {
 protected:
  // Builds the view, gives it its dismissal callback before it is shown, and returns a reference
  // into view_. A second call in the same test would destroy the earlier view and leave its
  // reference dangling. Later states therefore go through apply() on the same view.
  ZYLStreamingSessionView& make(ZYLStreamingSessionInputs inputs) {
    view_ = std::make_unique<ZYLStreamingSessionView>(std::move(inputs));
    view_->setDismiss(dismissal());
    test::showAndGrab(*view_, {430, 780});
    settle();
    return *view_;
  }
  std::unique_ptr<ZYLStreamingSessionView> view_;
};

TEST_F(StreamingSessionView, StopCallsStopOnceThenDismissesAndDoneOnlyDismisses) {
  auto& view = make(sessionInputs());
  ASSERT_NE(view.stopButton(), nullptr);
  QTest::mouseClick(view.stopButton(), Qt::LeftButton);
  // Comparing the whole list fails on a repeated "stop" as well as on a "dismiss" that comes
  // first.
  EXPECT_EQ(events_, (std::vector<std::string>{"stop", "dismiss"}));
  // Emptied so that the next comparison sees what Done adds and nothing from Stop. The fixture
  // still owns the view after its dismissal, so the same instance can take the second click.
  events_.clear();
  QTest::mouseClick(view.doneButton(), Qt::LeftButton);
  EXPECT_EQ(events_, (std::vector<std::string>{"dismiss"}));
}

// Walks one view through the sign-in states: no session, a session, none again, the same session
// back, and a different one. Opening the keyboard swaps the button for the panel, so at each stage
// with a session exactly one of the two is expected.
TEST_F(StreamingSessionView, AnyChangeOfTheSignInSessionClosesTheKeyboard) {
  auto inputs = sessionInputs();
  EXPECT_EQ(make(inputs).keyboardButton(), nullptr) << "no sign-in screen, no keyboard";

  inputs.windowsSignInSession = kFirstSession;
  view_->apply(inputs);
  settle();
  // Fatal rather than an expectation, because the next line clicks through this pointer.
  ASSERT_NE(view_->keyboardButton(), nullptr);
  QTest::mouseClick(view_->keyboardButton(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(view_->keyboardOpen());
  ASSERT_NE(view_->signInPanel(), nullptr);
  EXPECT_EQ(view_->keyboardButton(), nullptr);

  // The host leaves its sign-in screen: panel and button both go.
  inputs.windowsSignInSession.reset();
  view_->apply(inputs);
  settle();
  EXPECT_FALSE(view_->keyboardOpen());
  EXPECT_EQ(view_->signInPanel(), nullptr);
  EXPECT_EQ(view_->keyboardButton(), nullptr);

  // It comes back: the button, not the panel.
  inputs.windowsSignInSession = kFirstSession;
  // The id is the one for which the keyboard was open before. Finding the button here shows that
  // the open state is not remembered per session: the step through an empty session has already
  // closed it.
  view_->apply(inputs);
  settle();
  EXPECT_NE(view_->keyboardButton(), nullptr);
  EXPECT_EQ(view_->signInPanel(), nullptr);

  // Open, then another session: closed again.
  QTest::mouseClick(view_->keyboardButton(), Qt::LeftButton);
  settle();
  ASSERT_NE(view_->signInPanel(), nullptr);
  // Goes straight from one id to the other with no empty state between, so the view has to compare
  // the ids themselves and not just whether there is one.
  inputs.windowsSignInSession = kSecondSession;
  view_->apply(inputs);
  settle();
  EXPECT_EQ(view_->signInPanel(), nullptr);
  EXPECT_NE(view_->keyboardButton(), nullptr);

  // The panel's own Close hides it.
  QTest::mouseClick(view_->keyboardButton(), Qt::LeftButton);
  settle();
  ASSERT_NE(view_->signInPanel(), nullptr);
  QTest::mouseClick(view_->signInPanel()->closeButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(view_->signInPanel(), nullptr);
  EXPECT_NE(view_->keyboardButton(), nullptr);
  EXPECT_TRUE(events_.empty()) << "the keyboard never stops or dismisses";
}

// Takes one view through the card's branches in order: host settings, waiting, then video. The
// inputs carry over from step to step, so a field set early, such as the loss statistics, still
// applies later unless it is reset.
TEST_F(StreamingSessionView, TheCardTakesItsBranchAndTheVideoItsBadge) {
  auto inputs = sessionInputs();
  inputs.hostSettings = ZYLHostSettingsPresentation("720p · 30 FPS", "Device audio", "Balanced");
  // Host settings and a format are both set on purpose: the host settings branch must win, and no
  // video surface may exist beside it.
  inputs.format = ZYLVideoFormat{1920, 1080, 0, false};
  auto& view = make(inputs);
  EXPECT_EQ(view.card()->branch(), ZYLStreamingCardBranch::hostSettings);
  EXPECT_EQ(view.findChild<QWidget*>("zyl.streaming.video"), nullptr);
  EXPECT_EQ(view.card()->titleLabel()->text().toStdString(), "Streaming to Studio PC");
  EXPECT_EQ(view.card()->firstChild()->findChildren<QLabel*>().size(), 9u) << "three metrics of icon, label, value";

  inputs.hostSettings.reset();
  inputs.format.reset();
  // The statistics and the switch for them are both on while there is no format, so the missing
  // video alone has to keep the badge away.
  inputs.statistics = test::statisticsWithLoss(30);
  inputs.performanceStatistics = true;
  view.apply(inputs);
  settle();
  EXPECT_EQ(view.card()->branch(), ZYLStreamingCardBranch::waiting);
  EXPECT_EQ(view.findChild<QWidget*>("zyl.streaming.statistics"), nullptr) << "no badge without video";
  EXPECT_EQ(view.card()->captionLabel()->text().toStdString(),
            "Waiting for the first decoded frame from the streaming engine.");

  // Adding the format turns waiting into video. Both badges now have a reason to show, the switch
  // and the loss of 30, and the performance statistics take precedence.
  inputs.format = ZYLVideoFormat{1920, 1080, 0, false};
  view.apply(inputs);
  settle();
  ASSERT_NE(view.card()->videoArea(), nullptr);
  // Kept to compare identity after the next apply(): a rebuilt surface would have another address,
  // even if it looked the same.
  auto* surface = view.card()->videoArea()->surface();
  EXPECT_EQ(view.findChild<QWidget*>("zyl.streaming.video"), surface);
  ASSERT_NE(view.card()->videoArea()->badge(), nullptr);
  EXPECT_EQ(view.card()->videoArea()->badge()->objectName(), "zyl.streaming.statistics");
  EXPECT_EQ(view.findChild<QWidget*>("zyl.streaming.warning"), nullptr) << "never both badges";

  // With the statistics switched off, the same loss of 30 now brings up the warning in their
  // place.
  inputs.performanceStatistics = false;
  view.apply(inputs);
  settle();
  EXPECT_EQ(view.card()->videoArea()->surface(), surface) << "the surface stays while video shows";
  ASSERT_NE(view.card()->videoArea()->badge(), nullptr);
  EXPECT_EQ(view.card()->videoArea()->badge()->objectName(), "zyl.streaming.warning");

  inputs.hideConnectionWarnings = true;
  view.apply(inputs);
  settle();
  EXPECT_EQ(view.card()->videoArea()->badge(), nullptr);

  // Another display: the video is shown from it.
  const auto other = ZYLVideoDisplay::create();
  // Here the test asks just for the new display, not for the same surface, so the pointer saved
  // above is not used from this point on.
  inputs.videoDisplay = other;
  view.apply(inputs);
  settle();
  ASSERT_NE(view.card()->videoArea(), nullptr);
  EXPECT_EQ(view.card()->videoArea()->display(), other);
  EXPECT_TRUE(events_.empty()) << "the view calls nothing while it is rebuilt";
}

TEST_F(StreamingSessionView, AnEmptyNameStillGivesThePrefixAndASpace) {
  auto inputs = sessionInputs();
  inputs.deviceName = "";
  // The card uses "Receiving from " here, against "Streaming to" in the host settings case. The
  // trailing space is part of the expected text, so trimming the title would fail.
  EXPECT_EQ(make(inputs).card()->titleLabel()->text().toStdString(), "Receiving from ");
}

// A click and a drag on a 4:3 surface showing a 16:9 picture: 400 × 225
// at y 37.5; the points off the picture are passed as they are.
TEST_F(StreamingSessionView, TouchesAreNormalisedToTheLetterboxedPicture) {
  // The false after the format turns stretching off, so the picture is fitted. At 400 wide, 16:9
  // gives 400 × 9 / 16 = 225 high, and (300 − 225) / 2 = 37.5 is left above and below.
  ZYLTouchVideoSurface surface(display_, ZYLVideoFormat{1920, 1080, 0, false}, false,
                               [this](Phase phase, double x, double y) { touches_.push_back({phase, x, y}); });
  test::showAndGrab(surface, {400, 300});
  ASSERT_EQ(surface.size(), QSize(400, 300));
  // Builds the events by hand because QTest's mouse helpers take whole pixels, and the picture's
  // edges lie at 37.5 and 262.5. A move names no button as its cause, so the held button is passed
  // in the separate set of buttons.
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, surface.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(&surface, &event);
  };
  send(QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {200, 150}, Qt::NoButton);
  send(QEvent::MouseButtonPress, {100, 37.5}, Qt::LeftButton);
  send(QEvent::MouseMove, {300, 262.5}, Qt::LeftButton);
  send(QEvent::MouseMove, {200, 10}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {200, 10}, Qt::NoButton);
  send(QEvent::MouseMove, {50, 50}, Qt::NoButton);  // not pressed: nothing

  struct Expected {
    Phase phase;
    double x;
    double y;
  };
  // Fractions are x / 400 and (y − 37.5) / 225. The point (300, 262.5) gives 0.75 and 225 / 225 =
  // 1, while (200, 10) lies above the picture and gives −27.5 / 225, about −0.12, unclamped. Seven
  // events are sent but six touches are expected, since the last move comes after the release.
  const std::vector<Expected> expected{{Phase::began, 0.5, 0.5},   {Phase::ended, 0.5, 0.5},
                                       {Phase::began, 0.25, 0},    {Phase::moved, 0.75, 1},
                                       {Phase::moved, 0.5, -27.5 / 225}, {Phase::ended, 0.5, -27.5 / 225}};
  // Must stop the test on a mismatch, because the loop below indexes touches_ by the length of the
  // expected list.
  ASSERT_EQ(touches_.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(touches_[index].phase, expected[index].phase) << index;
    EXPECT_NEAR(touches_[index].x, expected[index].x, 1e-9) << index;
    EXPECT_NEAR(touches_[index].y, expected[index].y, 1e-9) << index;
  }
}

// Checks the whole path from a click on the surface inside the card to the sendTouch callback in
// the inputs, where the test above covers the arithmetic alone.
TEST_F(StreamingSessionView, AClickOnTheShownVideoReachesSendTouch) {
  auto inputs = sessionInputs();
  inputs.format = ZYLVideoFormat{1920, 1080, 0, false};
  auto& view = make(inputs);
  auto* surface = view.findChild<QWidget*>("zyl.streaming.video");
  ASSERT_NE(surface, nullptr);
  QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, surface->rect().center());
  ASSERT_EQ(touches_.size(), 2u);
  EXPECT_EQ(touches_[0].phase, Phase::began);
  EXPECT_EQ(touches_[1].phase, Phase::ended);
  // The tolerance is wide because a QRect's centre is rounded to a whole pixel: a surface 400 wide
  // has its centre at 199, and 199 / 400 is 0.4975.
  EXPECT_NEAR(touches_[0].x, 0.5, 0.01);
  EXPECT_NEAR(touches_[0].y, 0.5, 0.01);
  EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace zyl::ui
