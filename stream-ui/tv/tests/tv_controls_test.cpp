/*
 * Checks single television buttons, host cards and a step row by sending them synthetic input and
 * reading back painted pixels. Apart from the step, a control goes through place(), which puts it
 * on a dark stage with a focus scope; the tests then send keys to the stage or mouse events to the
 * control and count the calls in actions_. Painted colours are compared with design colours, mixed
 * by blend() where the plate is translucent. A second place() deletes the earlier stage with its
 * control and replaces scope_, so pointers from before it must not be used again.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>

#include <memory>
#include <string>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/tv/impl/tv_button.hpp"
#include "stream-ui/tv/impl/tv_focus_scope.hpp"
#include "stream-ui/tv/impl/tv_host_card.hpp"
#include "stream-ui/tv/impl/tv_text.hpp"

namespace zyl::ui {
namespace {

const QColor kBackground = qtColor(ZYLDesign::backgroundEnd);

// `over` at `opacity` on the page's background.
QColor blend(const ZYLColor& over, double opacity) {
  // Mixes channel by channel and rounds to the nearest integer: 255 over 0 at 0.48 gives 122.4, so
  // 122. The result holds only where the control lies directly on kBackground.
  const QColor top = qtColor(over);
  auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a * opacity + b * (1 - opacity))); };
  return QColor(mix(top.red(), kBackground.red()), mix(top.green(), kBackground.green()),
                mix(top.blue(), kBackground.blue()));
}

// One button (or card) placed by frame on a dark stage that carries a focus scope.
class TVControls : public test::LookFixture {
 protected:
  // Ownership passes from the unique_ptr to the stage through setParent, and the returned pointer
  // is only borrowed.
  template <class Button>
  Button* place(std::unique_ptr<Button> owned, QRect frame) {
    stage_ = std::make_unique<QWidget>();
    stage_->setAutoFillBackground(true);
    QPalette dark = stage_->palette();
    dark.setColor(QPalette::Window, kBackground);
    stage_->setPalette(dark);
    // QRect::right() is the last column inside the rectangle, so kFrame ends at 261 and 94 and the
    // stage becomes 301 by 134. The border this leaves is where a focus ring can be painted and
    // grabbed.
    stage_->setFixedSize(frame.right() + 40, frame.bottom() + 40);
    Button* button = owned.release();
    button->setParent(stage_.get());
    placeTVButton(*button, frame);
    scope_ = new ZYLTVFocusScope(stage_.get());
    scope_->setElements({button});
    test::showAndGrab(*stage_, stage_->size());
    stage_->setFocus();
    return button;
  }
  QImage grab() const { return stage_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QColor at(QPoint point) const { return grab().pixelColor(point); }

  std::unique_ptr<QWidget> stage_;
  ZYLTVFocusScope* scope_ = nullptr;
  // Raised by the callbacks that tests hand to their controls. GoogleTest builds a new fixture
  // object per test, so it starts at zero there.
  int actions_ = 0;
};

const QRect kFrame{20, 20, 242, 75};
const QPoint kPlateInside{30, 60};  // inside the plate, clear of its corners and of any content

TEST_F(TVControls, FocusingAGoldButtonChangesOnlyTheRingsPixels) {
  // With true as the second argument the plate is gold before it has focus as well, which is why
  // focusing may alter nothing inside it.
  auto* button = place(std::make_unique<ZYLTVButton>([this] { ++actions_; }, true, nullptr), kFrame);
  const QImage before = grab();
  scope_->focus(button);
  ASSERT_TRUE(button->focused());
  const QImage after = grab();
  const QRectF plate = QRectF(kFrame);
  // The plate's own shape, less its antialiased edge.
  const QPainterPath inside = continuousRoundedRect(plate.adjusted(1, 1, -1, -1), kTVPlateRadius - 1);
  const QRectF outer = plate.adjusted(-kTVButtonMargin, -kTVButtonMargin, kTVButtonMargin, kTVButtonMargin);
  int changed = 0;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y)) continue;
      ++changed;
      // A pixel covers a whole unit square, so its centre is tested: pixel 20 stands for 20.5. Its
      // corner would lie right on the plate's edge in the first row and column.
      const QPointF centre(x + 0.5, y + 0.5);
      EXPECT_FALSE(inside.contains(centre)) << x << "," << y;
      EXPECT_TRUE(outer.contains(centre)) << x << "," << y;
    }
  }
  // The straight-sided outline comes to 634 pixels. Without this lower bound the loop above would
  // also pass when focusing repainted nothing.
  EXPECT_GT(changed, 2 * (242 + 75));  // the ring all round
  // The ring's straight run, 4 points out from the plate's top edge.
  EXPECT_TRUE(test::near(after.pixelColor(140, 20 - 5), Qt::white, 40));
  EXPECT_TRUE(test::near(after.pixelColor(kPlateInside), qtColor(ZYLDesign::gold)));
}

TEST_F(TVControls, SpaceHeldPressesAndTheReleaseActsOnce) {
  auto* button = place(std::make_unique<ZYLTVButton>([this] { ++actions_; }, false, nullptr), kFrame);
  scope_->shown();
  ASSERT_EQ(scope_->focused(), button);
  QTest::keyPress(stage_.get(), Qt::Key_Space);
  EXPECT_TRUE(button->pressed());
  EXPECT_EQ(actions_, 0);
  EXPECT_TRUE(test::near(at(kPlateInside), blend(ZYLDesign::pressed, 0.95)));
  QTest::keyRelease(stage_.get(), Qt::Key_Space);
  EXPECT_FALSE(button->pressed());
  EXPECT_EQ(actions_, 1);
  // Focused again, gold plate at full opacity.
  EXPECT_TRUE(test::near(at(kPlateInside), qtColor(ZYLDesign::gold)));
  // keyClick is a press followed by a release, so the two keys add one action each to the one from
  // Space: 1 + 2 = 3.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(stage_.get(), key);
  }
  EXPECT_EQ(actions_, 3);
}

TEST_F(TVControls, TheMouseFocusesPressesAndActsOnRelease) {
  auto* button = place(std::make_unique<ZYLTVButton>([this] { ++actions_; }, false, nullptr), kFrame);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(100, 40));
  EXPECT_TRUE(button->focused());
  EXPECT_TRUE(button->pressed());
  EXPECT_EQ(actions_, 0);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(100, 40));
  EXPECT_EQ(actions_, 1);
  // Released outside: no action.
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(100, 40));
  // Positions are in the button's own coordinates, and x = 400 lies beyond the whole stage, which
  // is 301 wide. The count therefore stays at 1.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(400, 40));
  EXPECT_FALSE(button->pressed());
  EXPECT_EQ(actions_, 1);
}

TEST_F(TVControls, ADisabledButtonIsWhiteOnCardAtAThirdDownAndNeverActs) {
  auto* label = new ZYLTVText("Go", qtFont(ZYLDesign::font(30, ZYLFontWeight::medium)));
  auto* button = place(std::make_unique<ZYLTVButton>([this] { ++actions_; }, true, label), kFrame);
  scope_->focus(button);
  // Qt takes keyboard focus away from a widget that is disabled, but the scope keeps its own
  // record of the focused element, and that must survive.
  button->setEnabled(false);
  // Focus stays, and with it the ring.
  EXPECT_EQ(scope_->focused(), button);
  EXPECT_EQ(button->look(), (ZYLTVButtonLook{ZYLDesign::white, ZYLDesign::card, ZYLDesign::white, 0.48}));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_TRUE(test::near(at(kPlateInside), blend(ZYLDesign::card, 0.48)));
  // The click goes to the disabled button, while the keys go to the stage, which is still enabled,
  // so there the button's state has to stop them.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(100, 40));
  QTest::keyClick(stage_.get(), Qt::Key_Return);
  QTest::keyClick(stage_.get(), Qt::Key_Space);
  EXPECT_EQ(actions_, 0);
  // Enabled and focused: the label turns ink.
  button->setEnabled(true);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), qtColor(ZYLDesign::ink));
}

ZYLDevicePresentation device(ZYLDevicePlatform platform, ZYLDeviceState state = ZYLDeviceState::online,
                             bool steam = false, bool gamepad = false, std::string name = "Studio PC") {
  return {"id-1", std::move(name), "Windows 11 \u2022 192.168.1.20", platform, state, steam, gamepad};
}

const QRect kCardFrame{20, 20, 781, 126};

TEST_F(TVControls, TheTileShowsThePlatformsImageOrTheSymbolForUnknown) {
  const struct {
    ZYLDevicePlatform platform;
    const char* mark;
    bool symbol;
  } cases[] = {
      {ZYLDevicePlatform::windows, "tv_windows", false}, {ZYLDevicePlatform::macOS, "tv_apple", false},
      {ZYLDevicePlatform::linux, "tv_linux", false},     {ZYLDevicePlatform::android, "tv_android", false},
      {ZYLDevicePlatform::unknown, "desktopcomputer", true},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.mark);
    auto* card = place(std::make_unique<ZYLTVHostCard>(device(entry.platform), false, [] {}), kCardFrame);
    EXPECT_EQ(card->markName(), entry.mark);
    EXPECT_EQ(card->markIsSymbol(), entry.symbol);
    // The tile: 85 × 85, blue at its corner band, a mark in its middle.
    ASSERT_EQ(card->tile()->size(), QSize(85, 85));
    const QImage shot = grab();
    const QPoint tile = card->tile()->mapTo(stage_.get(), QPoint(0, 0));
    EXPECT_TRUE(test::near(shot.pixelColor(tile + QPoint(42, 6)), QColor(36, 124, 255)));
    // Counts the pixels in the middle 45 by 45 that differ from the tile's blue by more than the
    // tolerance of 8. Of these 2025 more than 50 must differ, which shows that something is drawn
    // there but not that it is the right mark.
    int marked = 0;
    for (int y = 20; y < 65; ++y) {
      for (int x = 20; x < 65; ++x) marked += test::near(shot.pixelColor(tile + QPoint(x, y)), QColor(36, 124, 255), 8) ? 0 : 1;
    }
    EXPECT_GT(marked, 50);
  }
}

TEST_F(TVControls, OnlyAnOnlineHostActsAndAnOfflineOneIsDimmedTwice) {
  // Disabled states are drawn at 0.48, and offline multiplies its own 0.55 by that, giving 0.264.
  // Busy and connecting hosts are disabled but not dimmed a second time.
  const struct {
    ZYLDeviceState state;
    bool enabled;
    double opacity;
  } cases[] = {
      {ZYLDeviceState::online, true, 1.0},
      {ZYLDeviceState::busy, false, 0.48},
      {ZYLDeviceState::connecting, false, 0.48},
      {ZYLDeviceState::offline, false, 0.55 * 0.48},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(static_cast<int>(entry.state));
    // The rows share one fixture object, so the previous row's actions would otherwise be carried
    // over.
    actions_ = 0;
    auto* card = place(
        std::make_unique<ZYLTVHostCard>(device(ZYLDevicePlatform::windows, entry.state), false, [this] { ++actions_; }),
        kCardFrame);
    EXPECT_EQ(card->isEnabled(), entry.enabled);
    EXPECT_DOUBLE_EQ(card->paintedOpacity(), entry.opacity);
    // The plate at its bottom-right, clear of the row's content.
    EXPECT_TRUE(test::near(at(QPoint(kCardFrame.right() - 30, kCardFrame.bottom() - 8)),
                           blend(ZYLDesign::card, entry.opacity)));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(300, 60));
    scope_->focus(card);
    QTest::keyClick(stage_.get(), Qt::Key_Return);
    // An enabled card acts once for the click and once for Return, which makes 2.
    EXPECT_EQ(actions_, entry.enabled ? 2 : 0);
  }
}

TEST_F(TVControls, TheCheckMarkSitsAtTheTrailingEdgeOnlyWhenSelected) {
  for (const bool selected : {false, true}) {
    auto* card = place(std::make_unique<ZYLTVHostCard>(device(ZYLDevicePlatform::linux), selected, [] {}), kCardFrame);
    ASSERT_EQ(card->checkmark() != nullptr, selected);
    if (selected) {
      // Mapped into the card because plateRect() is in card coordinates. QRect::right() is the
      // last column inside, one less than the edge that QRectF::right() gives, hence the + 1 in
      // the comparison.
      const QRect check(card->checkmark()->mapTo(card, QPoint(0, 0)), card->checkmark()->size());
      // 20 of padding inside the plate's trailing edge.
      EXPECT_EQ(check.right() + 1, static_cast<int>(card->plateRect().right()) - 20);
      EXPECT_EQ(check.width(), 34);
    }
  }
}

TEST_F(TVControls, TheSteamBadgeComesBeforeTheControllerAfterTheName) {
  const struct {
    bool steam, gamepad;
    std::vector<std::string> badges;
  } cases[] = {
      {true, true, {"tv_steam", "gamecontroller"}},
      {true, false, {"tv_steam"}},
      {false, true, {"gamecontroller"}},
      {false, false, {}},
  };
  for (const auto& entry : cases) {
    auto* card = place(std::make_unique<ZYLTVHostCard>(
                           device(ZYLDevicePlatform::windows, ZYLDeviceState::online, entry.steam, entry.gamepad), false,
                           [] {}),
                       kCardFrame);
    EXPECT_EQ(card->badges(), entry.badges);
    if (entry.steam) {
      EXPECT_EQ(card->steamBadge()->size(), QSize(28, 28));
      EXPECT_EQ(card->steamBadge()->x(), card->nameText()->geometry().right() + 1 + 10);
    }
    if (entry.steam && entry.gamepad) {
      EXPECT_LT(card->steamBadge()->x(), card->gamepadBadge()->x());
    }
  }
}

TEST_F(TVControls, ALongNameIsCutOnOneLineAtItsOwnSize) {
  // 120 letters on a card 781 wide would leave about 6.5 pixels for each, far too little at size
  // 36, so the name has to be cut.
  const std::string name(120, 'W');
  auto* card = place(std::make_unique<ZYLTVHostCard>(
                         device(ZYLDevicePlatform::windows, ZYLDeviceState::online, true, true, name), true, [] {}),
                     kCardFrame);
  const auto lines = card->nameText()->shownLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(QChar(0x2026)));
  EXPECT_EQ(card->nameText()->font().pixelSize(), qtFont(ZYLDesign::font(36, ZYLFontWeight::bold)).pixelSize());
  // The badges and check mark stay inside the plate.
  EXPECT_LE(card->checkmark()->mapTo(card, QPoint(card->checkmark()->width(), 0)).x(), card->plateRect().right());
  EXPECT_LE(card->gamepadBadge()->mapTo(card, QPoint(card->gamepadBadge()->width(), 0)).x(),
            card->checkmark()->mapTo(card, QPoint(0, 0)).x());
}

TEST_F(TVControls, AStepDetailOfThreeLinesShowsTwo) {
  auto step = std::make_unique<ZYLTVStep>(
      "02", "One network",
      "Connect the television and the computer to the same Wi-Fi or wired network, then keep both awake while "
      "the host looks for this screen and offers it in its list of active devices on the network.");
  // release() below hands the step to the page, so a plain pointer is kept to reach it afterwards,
  // valid while root lives.
  QWidget* raw = step.get();
  auto root = test::darkPage(step.release(), 0, true);
  test::showAndGrab(*root, QSize(443, 200));
  auto* shown = static_cast<ZYLTVStep*>(raw);
  const auto lines = shown->detailText()->shownLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
  EXPECT_EQ(shown->badge()->size(), QSize(52, 52));
  EXPECT_EQ(shown->detailText()->x() - shown->badge()->geometry().right() - 1, 16);
  // The number's ring is gold.
  const QImage shot = root->grab().toImage();
  // The badge is 52 wide, so x = 26 is its middle, and y = 2 falls on the ring at the top.
  const QPoint ring = shown->badge()->mapTo(root.get(), QPoint(26, 2));
  EXPECT_TRUE(test::near(shot.pixelColor(ring), qtColor(ZYLDesign::gold), 40));
}

}  // namespace
}  // namespace zyl::ui
