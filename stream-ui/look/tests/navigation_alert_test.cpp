/*
 * Drives the navigation stack and the alert with simulated keys and clicks, then checks depth,
 * visibility, the actions that ran and the drawn colours. Escape is the common thread: on a pushed
 * page it pops, at the root it passes to the surrounding widget, and in an alert it runs the
 * cancel action if there is one. Widgets that may delete themselves are held through QPointer, and
 * deferred deletions are flushed by hand before a pointer is expected to be null.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/look/alert.hpp"
#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

using platform::Json;

// Starts each test in English. indonesian() changes the stored language, so tests call it before
// building what should appear translated.
class NavigationAndAlert : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureLookApplication();
    language_.store(Json("english"));
  }
  void indonesian() { language_.store(Json("indonesian")); }

 private:
  test::ClientLanguage language_;
};

// Forwards Escape that the stack leaves alone, as the sheet around it would.
class Sheet : public QWidget {
 public:
  int escapes = 0;

 protected:
  // A key event starts out accepted, so an Escape that arrives here is counted and goes no further
  // up.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) ++escapes;
  }
};

TEST_F(NavigationAndAlert, EscapePopsPushedPagesAndLeavesTheRootToTheSheet) {
  Sheet sheet;
  auto* root = new QWidget;
  auto* stack = new ZYLNavigationStack(root, {}, &sheet);
  test::showAndGrab(sheet, {390, 600});
  // The sheet has no layout, so the stack must be given its size by hand.
  stack->resize(390, 600);
  EXPECT_FALSE(stack->backButton()->isVisible());

  // Turns null when the page is destroyed, which is how the test sees that popping also deletes
  // it.
  QPointer<QWidget> pushed = new QWidget;
  auto* item = new QLabel("Save");
  stack->push(pushed, {item});
  EXPECT_EQ(stack->depth(), 2);
  EXPECT_TRUE(stack->backButton()->isVisible());
  EXPECT_EQ(stack->backButton()->accessibleName(), "Back");
  EXPECT_EQ(stack->currentToolbarItems(), std::vector<QWidget*>{item});
  EXPECT_TRUE(item->isVisible());

  // The key goes to the page itself and reaches the stack through Qt's passing of unhandled keys
  // to the parent.
  QTest::keyClick(pushed, Qt::Key_Escape);
  EXPECT_EQ(stack->depth(), 1);
  EXPECT_EQ(stack->currentPage(), root);
  EXPECT_EQ(sheet.escapes, 0);
  QApplication::processEvents();
  // Deferred deletions posted outside a running event loop are not carried out by processEvents,
  // so they are sent explicitly here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(pushed.isNull());

  QTest::keyClick(root, Qt::Key_Escape);
  EXPECT_EQ(stack->depth(), 1);
  EXPECT_EQ(sheet.escapes, 1);
  // The last remaining page cannot be popped, and the return value says so.
  EXPECT_FALSE(stack->pop());

  stack->push(new QWidget);
  QTest::mouseClick(stack->backButton(), Qt::LeftButton);
  EXPECT_EQ(stack->depth(), 1);

  indonesian();
  // A new stack, so its label is created after the switch to Indonesian.
  ZYLNavigationStack translated(new QWidget);
  EXPECT_EQ(translated.backButton()->accessibleName(), "Kembali");
}

TEST_F(NavigationAndAlert, AlertKeepsItsOrderAndEscapeRunsTheCancelAction) {
  QWidget window;
  test::showAndGrab(window, {390, 600});
  std::vector<std::string> ran;
  // The actions capture this pointer by reference and look at it when they run. It has to be a
  // QPointer because the alert may already be gone by then.
  QPointer<ZYLAlert> alert = ZYLAlert::present(
      &window, "Revoke device?", "It must pair again.",
      {{"Cancel", ZYLAlertRole::cancel, [&] { ran.push_back("cancel"); }},
       {"Revoke", ZYLAlertRole::destructive, [&] {
          // The dialog is closed before the action runs.
          ran.push_back(alert && alert->isVisible() ? "revoke while open" : "revoke");
        }}});
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
  ASSERT_EQ(alert->buttonWidgets().size(), 2u);
  EXPECT_EQ(alert->buttonWidgets()[0]->text(), "Cancel");
  EXPECT_EQ(alert->buttonWidgets()[1]->text(), "Revoke");
  const QImage shot = alert->grab().toImage();
  const QRect revoke = alert->buttonWidgets()[1]->geometry();
  // Some of the button's text is drawn in the destructive red.
  bool red = false;
  // right() and bottom() are the last pixels inside the rectangle, hence <=. Both loops stop at
  // the first match, and the tolerance of 40 accepts smoothed glyph edges.
  for (int y = revoke.top(); y <= revoke.bottom() && !red; ++y) {
    for (int x = revoke.left(); x <= revoke.right() && !red; ++x) {
      red = test::near(shot.pixelColor(x, y), ZYLAlert::destructiveColor(), 40);
    }
  }
  EXPECT_TRUE(red);

  QTest::keyClick(alert, Qt::Key_Escape);
  // Comparing the whole list also proves that cancel ran once and revoke not at all.
  EXPECT_EQ(ran, std::vector<std::string>{"cancel"});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alert.isNull());

  // Reuses the same pointer, so the new actions see the second alert. The log still holds the
  // first "cancel", which is why two entries are expected at the end.
  alert = ZYLAlert::present(&window, "Revoke device?", "",
                            {{"Cancel", ZYLAlertRole::cancel, [&] { ran.push_back("cancel"); }},
                             {"Revoke", ZYLAlertRole::destructive, [&] {
                                ran.push_back(alert && alert->isVisible() ? "revoke while open" : "revoke");
                              }}});
  QTest::mouseClick(alert->buttonWidgets()[1], Qt::LeftButton);
  EXPECT_EQ(ran, (std::vector<std::string>{"cancel", "revoke"}));
}

TEST_F(NavigationAndAlert, EscapeWithoutACancelButtonClosesWithNoAction) {
  QWidget window;
  test::showAndGrab(window, {390, 600});
  int runs = 0;
  QPointer<ZYLAlert> alert =
      ZYLAlert::present(&window, "Saved", "The settings apply to the next stream.",
                        {{"OK", ZYLAlertRole::defaultAction, [&] { ++runs; }}});
  QTest::keyClick(alert, Qt::Key_Escape);
  EXPECT_EQ(runs, 0);
  // No deletion is flushed here, so an alert that is hidden but still alive counts as closed, as
  // does a deleted one.
  EXPECT_FALSE(alert && alert->isVisible());
}

TEST_F(NavigationAndAlert, AlertScreenshots) {
  for (const bool indonesianText : {false, true}) {
    // The copy functions choose the language when they are called, so the switch has to come
    // before the alert's texts are built.
    if (indonesianText) indonesian();
    ZYLAlert alert(nullptr, ZYLCopy::text("Discard changes?", "Buang perubahan?"),
                   ZYLCopy::text("Your unapplied settings will be lost.", "Pengaturan yang belum diterapkan akan hilang."),
                   {{ZYLCopy::cancel(), ZYLAlertRole::cancel, {}},
                    {ZYLCopy::text("Discard", "Buang"), ZYLAlertRole::destructive, {}}});
    // This alert lives on the stack, so Qt must not delete it when it closes.
    alert.setAttribute(Qt::WA_DeleteOnClose, false);
    const QImage shot = test::showAndGrab(alert, alert.sizeHint());
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR,
                                     std::string("alert") + (indonesianText ? "-id" : "-en")));
    // The cancel title is drawn in gold, the destructive one in red, and neither in the other's.
    const QRect cancel = test::placeIn(alert, *alert.buttonWidgets()[0]);
    const QRect destructive = test::placeIn(alert, *alert.buttonWidgets()[1]);
    EXPECT_TRUE(test::shows(shot, cancel, qtColor(ZYLDesign::gold)));
    EXPECT_FALSE(test::shows(shot, cancel, ZYLAlert::destructiveColor()));
    EXPECT_TRUE(test::shows(shot, destructive, ZYLAlert::destructiveColor()));
    EXPECT_FALSE(test::shows(shot, destructive, qtColor(ZYLDesign::gold)));
    alert.hide();
  }
}

}  // namespace
}  // namespace zyl::ui
