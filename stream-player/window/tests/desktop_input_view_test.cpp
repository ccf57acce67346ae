// The input surface on Qt's offscreen platform, in this process: Qt's
// events in, the mapper's records and releases out. There the pointer grab
// always fails, so relative mode keeps a visible cursor.
#include "stream-player/window/desktop_input_view.hpp"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>
#include <memory>
#include <vector>

#include "stream-player/window/desktop_input_capture.hpp"
#include "tests/support/offscreen_application.hpp"

namespace zyl::player {
namespace {

using platform::Json;

using test::OffscreenApplication;

// X11 keycodes are the kernel's evdev codes plus 8, so KEY_A, 30, is sent as 38. The expected scan
// code 0x1E is 30 again.
constexpr std::uint32_t x(int evdev) { return static_cast<std::uint32_t>(evdev + 8); }
Json key(int scan, bool extended, bool down) {
  return Json{{"kind", "key"}, {"scan", scan}, {"extended", extended}, {"down", down}};
}
Json button(int number, bool down) { return Json{{"kind", "button"}, {"button", number}, {"down", down}}; }
Json wheel(int delta, bool horizontal) { return Json{{"kind", "wheel"}, {"delta", delta}, {"horizontal", horizontal}}; }

// Made before the fixture's widgets.
struct WithApplication {
  WithApplication() { OffscreenApplication::ensure(); }
};

// Base classes are constructed before data members, so the application exists by the time window
// and edit are made. Qt aborts when a QWidget is created without one.
class InputView : public ::testing::Test, private WithApplication {
 protected:

  // A 1000 x 1000 surface on the left of the window, a line edit right of it.
  std::unique_ptr<DesktopInputView> place(bool relative) {
    // The description is a local that ends with this function, while the view it makes lives on in
    // the test.
    const DesktopInputCapture capture{features, {1920, 1080}, relative};
    // The caller owns the view although window is its parent. It is destroyed at the end of the
    // test body, before the fixture's window, and so is not deleted twice.
    auto view = capture.make(&window, sink());
    view->setGeometry(0, 0, 1000, 1000);
    edit.setGeometry(1000, 0, 200, 40);
    window.resize(1200, 1000);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    return view;
  }
  DesktopInputMapper::Sink sink() {
    return {[this](DesktopExtensions&, const Json& record) { records.push_back(record); },
            [this](DesktopExtensions&) {
              ++releases;
              // Samples the cursor at the moment of the release, because looking afterwards could
              // not show whether the cursor was restored before or after it.
              releasedWithCursorShown = !QGuiApplication::overrideCursor();
            }};
  }
  // Empties the list while returning it, so a second call gives only what has arrived since the
  // first.
  std::vector<Json> take() { return std::exchange(records, {}); }

  static void sendKey(QWidget& to, QEvent::Type type, std::uint32_t keycode, bool autoRepeat = false,
                      int qtKey = Qt::Key_A) {
    // The keycode goes in as the native scan code, with the native virtual key and modifiers left
    // at 0. The Qt key defaults to Key_A even when KEY_B is sent, so a correct record can only
    // come from the scan code.
    QKeyEvent event(type, qtKey, Qt::NoModifier, keycode, 0, 0, QString(), autoRepeat);
    QApplication::sendEvent(&to, &event);
  }
  static void sendMouse(QWidget& to, QEvent::Type type, QPointF at, Qt::MouseButton which) {
    // Qt's buttons() no longer includes the button being released but does include the one being
    // pressed; the events copy that.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(which);
    QMouseEvent event(type, at, to.mapToGlobal(at), which, held, Qt::NoModifier);
    QApplication::sendEvent(&to, &event);
  }
  static void sendWheel(QWidget& to, QPoint pixels, QPoint angle) {
    QWheelEvent event(QPointF(10, 10), to.mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&to, &event);
  }

  std::shared_ptr<DesktopExtensions> features = DesktopExtensions::make({});
  QWidget window;
  // Declared after window so that it is destroyed first and leaves its parent. In the other order,
  // window would try to delete a member that is not on the heap.
  QLineEdit edit{&window};
  std::vector<Json> records;
  int releases = 0;
  bool releasedWithCursorShown = false;
};

TEST_F(InputView, KeysGoByTheirNativeScanCodesAndStayHere) {
  auto view = place(false);
  EXPECT_TRUE(view->hasFocus());
  sendKey(*view, QEvent::KeyPress, x(KEY_A));
  sendKey(*view, QEvent::KeyRelease, x(KEY_A));
  sendKey(*view, QEvent::KeyPress, x(KEY_KPENTER), false, Qt::Key_Enter);
  sendKey(*view, QEvent::KeyPress, x(KEY_TAB), false, Qt::Key_Tab);
  // F17 produces no record, so the five events give four.
  sendKey(*view, QEvent::KeyPress, x(KEY_F17), false, Qt::Key_F17);
  EXPECT_EQ(take(), (std::vector<Json>{key(0x1E, false, true), key(0x1E, false, false), key(0x1C, true, true),
                                       key(0x0F, false, true)}));
  EXPECT_TRUE(view->hasFocus()) << "Tab moved the focus on";
}

TEST_F(InputView, AHeldKeyGivesRepeatedPressesAndOneRelease) {
  auto view = place(false);
  sendKey(*view, QEvent::KeyPress, x(KEY_B));
  // Auto-repeat arrives as pairs of release and press, both flagged. The flagged releases are
  // dropped and the presses kept: 1 + 3 presses, then the one real release.
  for (int i = 0; i < 3; ++i) {
    sendKey(*view, QEvent::KeyRelease, x(KEY_B), true);
    sendKey(*view, QEvent::KeyPress, x(KEY_B), true);
  }
  sendKey(*view, QEvent::KeyRelease, x(KEY_B));
  const auto press = key(0x30, false, true);
  EXPECT_EQ(take(), (std::vector<Json>{press, press, press, press, key(0x30, false, false)}));
}

TEST_F(InputView, AbsoluteButtonsPressOnlyOverThePicture) {
  auto view = place(false);
  sendMouse(*view, QEvent::MouseMove, {500, 500}, Qt::NoButton);
  // The press in the band leaves no record, but the release does, without a position. A button
  // pressed over the picture can thus still be let go outside it.
  sendMouse(*view, QEvent::MouseButtonPress, {500, 100}, Qt::LeftButton);  // letterbox band
  sendMouse(*view, QEvent::MouseButtonRelease, {500, 100}, Qt::LeftButton);
  // A 1920 x 1080 picture fitted to 1000 wide is 562.5 high, leaving bands of 218.75, so it spans
  // 218.75 to 781.25. Its edges count as inside and map to 0 and 65535; the centre, 32767.5,
  // rounds to 32768.
  sendMouse(*view, QEvent::MouseButtonPress, {1000, 781.25}, Qt::BackButton);
  sendMouse(*view, QEvent::MouseButtonPress, {0, 218.75}, Qt::ForwardButton);
  // This button has no number in the records, so neither its press nor its release sends anything,
  // not even a position.
  sendMouse(*view, QEvent::MouseButtonPress, {500, 500}, Qt::ExtraButton3);
  sendMouse(*view, QEvent::MouseButtonRelease, {500, 500}, Qt::ExtraButton3);
  EXPECT_EQ(take(), (std::vector<Json>{Json{{"kind", "absolute"}, {"x", 32768}, {"y", 32768}}, button(0, false),
                                       Json{{"kind", "absolute"}, {"x", 65535}, {"y", 65535}}, button(3, true),
                                       Json{{"kind", "absolute"}, {"x", 0}, {"y", 0}}, button(4, true)}));
}

TEST_F(InputView, WheelTakesPixelsAsPreciseAndAnglesAsNotches) {
  auto view = place(false);
  sendWheel(*view, {}, {0, -120});
  // Three pixels give 30, and the angle of 360 is ignored.
  sendWheel(*view, {0, 3}, {0, 360});  // pixels win when present
  // One event with both axes gives two records, the vertical one first.
  sendWheel(*view, {}, {240, 60});
  EXPECT_EQ(take(), (std::vector<Json>{wheel(-120, false), wheel(30, false), wheel(60, false), wheel(240, true)}));
}

TEST_F(InputView, WithoutAGrabRelativeMotionComesFromSuccessivePositions) {
  auto view = place(true);
  EXPECT_FALSE(view->detached());
  EXPECT_FALSE(view->cursorHidden());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The first position only sets the starting point and sends nothing. The next move gives 103 -
  // 100 = 3 and 98 - 100 = -2.
  sendMouse(*view, QEvent::MouseMove, {100, 100}, Qt::NoButton);
  sendMouse(*view, QEvent::MouseMove, {103, 98}, Qt::NoButton);
  // A press at a new position sends the remaining motion first, here 1 and 0, and then the button.
  sendMouse(*view, QEvent::MouseButtonPress, {104, 98}, Qt::RightButton);
  EXPECT_EQ(take(), (std::vector<Json>{Json{{"kind", "relative"}, {"x", 3}, {"y", -2}},
                                       Json{{"kind", "relative"}, {"x", 1}, {"y", 0}}, button(1, true)}));
}

TEST_F(InputView, FocusOutRestoresThenReleasesOnce) {
  auto view = place(false);
  ASSERT_TRUE(view->hasFocus());
  edit.setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(edit.hasFocus());
  EXPECT_EQ(releases, 1);
  EXPECT_TRUE(releasedWithCursorShown);
}

TEST_F(InputView, LeavingTheViewReleasesOncePerExit) {
  auto view = place(false);
  // The second move outside must not release again, and the second round shows that coming back in
  // arms the release once more.
  for (int exit = 1; exit <= 2; ++exit) {
    QTest::mouseMove(&window, QPoint(500, 500));
    QTest::mouseMove(&window, QPoint(600, 500));
    QTest::mouseMove(&window, QPoint(1100, 500));
    QTest::mouseMove(&window, QPoint(1150, 500));
    QCoreApplication::processEvents();
    EXPECT_EQ(releases, exit);
  }
}

TEST_F(InputView, CaptureFixesTheModeWhenItMakesTheView) {
  const DesktopInputCapture made{features, {1920, 1080}, true};
  auto view = made.make(nullptr, sink());
  EXPECT_EQ(view->mapper().features.lock(), features);
  EXPECT_TRUE(view->mapper().relative);

  auto other = DesktopExtensions::make({});
  {
    // The inner block ends this description, and with it its share of the extensions. Otherwise
    // the reset below would not be the last release, and the key would still be recorded.
    const DesktopInputCapture updated{other, {1280, 720}, false};
    updated.update(*view);
  }
  EXPECT_EQ(view->mapper().features.lock(), other);
  EXPECT_EQ(view->mapper().source.width, 1280);
  EXPECT_EQ(view->mapper().source.height, 720);
  EXPECT_TRUE(view->mapper().relative) << "the mode changed after make";

  // Held weakly by the view: once the session's extensions go (and no
  // description holds them), events are dropped.
  other.reset();
  sendKey(*view, QEvent::KeyPress, x(KEY_A));
  EXPECT_TRUE(take().empty());
  DesktopInputCapture::dismantle(*view);
  EXPECT_FALSE(view->cursorHidden());
}

}  // namespace
}  // namespace zyl::player
