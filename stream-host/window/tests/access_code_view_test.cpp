/*
 * Drives the access code view with real key, clipboard and input method events and checks the
 * cells, the focus and what the view reports. The fixture shows the view in an active window and
 * writes each callback into told_, so a test can compare the order of reports as well as their
 * content. An edit is expected to leave two entries, first the change with the code, then the
 * action. Tests clear told_ when earlier steps would blur the count.
 */
#include "stream-host/window/access_code_view.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/style_views.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

// Gives each test a fresh window with one view in it, and restores the interface language
// afterwards because that choice is shared by the whole process.
class AccessCodeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made, so this comes first.
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::english);
    window_ = std::make_unique<QWidget>();
    window_->resize(260, 90);
    auto* layout = new QVBoxLayout(window_.get());
    view_ = new ZYLAccessCodeView;
    layout->addWidget(view_);
    view_->target = &target_;
    view_->onChange = [this](const QString& code) { told_.push_back("change " + code.toStdString()); };
    view_->action = [this](QObject* target, ZYLAccessCodeView& sender) {
      EXPECT_EQ(&sender, view_);
      told_.push_back(target == &target_ ? "action" : "action without target");
    };
    window_->show();
    window_->activateWindow();
    // Focus follows the active window; without this wait key events could be sent while no cell
    // has the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override { HostLocalization::select(HostLanguagePreference::english); }

  QLineEdit* cell(int index) const { return view_->digitFields()[static_cast<std::size_t>(index)]; }
  QWidget* focused() const { return QApplication::focusWidget(); }
  std::vector<std::string> cellTexts() const {
    std::vector<std::string> texts;
    for (auto* field : view_->digitFields()) texts.push_back(field->text().toStdString());
    return texts;
  }
  // A failed ASSERT in a helper leaves just the helper: the test is marked as failed but goes on
  // running.
  void focus(int index) {
    cell(index)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(index)->hasFocus(); }));
  }

  QObject target_;
  std::unique_ptr<QWidget> window_;
  // Belongs to window_, which became its parent when the layout took it in.
  ZYLAccessCodeView* view_ = nullptr;
  std::vector<std::string> told_;
};

using Texts = std::vector<std::string>;

TEST_F(AccessCodeViewTest, TypedKeysAreUpperCasedMoveOnAndTellTheChange) {
  focus(0);
  QTest::keyClicks(focused(), "k");
  EXPECT_EQ(cellTexts(), (Texts{"K", "", "", ""}));
  EXPECT_EQ(focused(), cell(1));
  EXPECT_EQ(told_, (Texts{"change K", "action"}));

  // Characters outside the alphabet leave the cell empty and still tell.
  told_.clear();
  for (const char* rejected : {"0", "1", "I", "o", " "}) QTest::keyClicks(focused(), rejected);
  EXPECT_EQ(cellTexts(), (Texts{"K", "", "", ""}));
  EXPECT_EQ(focused(), cell(1));
  // Five rejected keys with two entries each make 10, and the code told is still K.
  EXPECT_EQ(told_.size(), 10u);
  EXPECT_EQ(told_.front(), "change K");

  // The three keys fill the remaining cells. After the last one the focus stays on cell 3, as
  // there is no cell to move to.
  QTest::keyClicks(focused(), "m");
  QTest::keyClicks(focused(), "n");
  QTest::keyClicks(focused(), "p");
  EXPECT_EQ(view_->stringValue(), "KMNP");
  EXPECT_EQ(focused(), cell(3));

  // A second character in a filled cell goes on to the next one.
  focus(1);
  // Puts the cursor behind the M, so the z arrives as a second character. It replaces the N in the
  // next cell, and the P after it is cleared as well.
  cell(1)->end(false);
  QTest::keyClicks(focused(), "z");
  EXPECT_EQ(cellTexts(), (Texts{"K", "M", "Z", ""}));
  EXPECT_EQ(focused(), cell(3));
}

// The dash in ab-cd is dropped, and its four characters fill the view from the first cell even
// when pasted into cell 2. A shorter text starts at the cell it is pasted into and clears what
// follows: xy in cell 1 of QRST gives Q, X, Y and an empty cell. What does not fit is lost: wxy in
// the last cell leaves just W.
TEST_F(AccessCodeViewTest, APastedCodeSpreadsOverTheCells) {
  struct Case {
    int cell;
    const char* clipboard;
    Texts cells;
    int focus;
  };
  const std::vector<Case> cases = {
      {0, "ab-cd", {"A", "B", "C", "D"}, 3},
      {2, "ab-cd", {"A", "B", "C", "D"}, 3},
      {1, "xy", {"Q", "X", "Y", ""}, 3},
      {3, "wxy", {"Q", "R", "S", "W"}, 3},
  };
  for (const auto& c : cases) {
    view_->setStringValue("QRST");
    focus(c.cell);
    // Empties the cell so that the paste meets no old character. This edit is reported too, which
    // is why told_ is cleared before the paste.
    QTest::keyClick(focused(), Qt::Key_Backspace);
    ASSERT_TRUE(cell(c.cell)->text().isEmpty());
    QApplication::clipboard()->setText(c.clipboard);
    told_.clear();
    QTest::keyClick(focused(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cellTexts(), c.cells) << c.cell << " " << c.clipboard;
    EXPECT_EQ(focused(), cell(c.focus)) << c.cell << " " << c.clipboard;
    // The whole paste counts as one edit: one change and one action, not a pair for each cell.
    EXPECT_EQ(told_.size(), 2u);
  }
}

TEST_F(AccessCodeViewTest, BackspaceInAnEmptyCellStepsBack) {
  view_->setStringValue("AB");
  focus(2);
  // Cell 2 is empty, so the key acts on cell 1: it removes the B and takes the focus there,
  // leaving A.
  QTest::keyClick(focused(), Qt::Key_Backspace);
  EXPECT_EQ(cellTexts(), (Texts{"A", "", "", ""}));
  EXPECT_EQ(focused(), cell(1));
  EXPECT_EQ(told_, (Texts{"change A", "action"}));

  // With Control held the field's own handling runs: nothing steps back.
  told_.clear();
  view_->setStringValue("AB");
  focus(2);
  QTest::keyClick(focused(), Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(cellTexts(), (Texts{"A", "B", "", ""}));
  EXPECT_EQ(focused(), cell(2));

  // In the first cell there is nowhere to step back to, so the focus stays and nothing is told.
  // The empty told_ also covers the Control case and the codes written since it was cleared.
  view_->setStringValue("");
  focus(0);
  QTest::keyClick(focused(), Qt::Key_Backspace);
  EXPECT_EQ(focused(), cell(0));
  EXPECT_TRUE(told_.empty());
}

TEST_F(AccessCodeViewTest, AComposingInputMethodHoldsBackNormalisingAndReturn) {
  int submitted = 0;
  view_->onSubmit = [&] { ++submitted; };
  focus(0);
  // Preedit text is still being composed and not yet part of the field, so neither the change nor
  // Return may be acted on.
  QInputMethodEvent preedit("k", {});
  QApplication::sendEvent(cell(0), &preedit);
  EXPECT_TRUE(view_->isComposing());
  QTest::keyClick(focused(), Qt::Key_Return);
  EXPECT_EQ(submitted, 0);
  EXPECT_TRUE(told_.empty());

  // The commit event carries no preedit text, which ends the composition. The held back steps now
  // run: the k becomes K, the focus moves on and the change is told.
  QInputMethodEvent commit;
  commit.setCommitString("k");
  QApplication::sendEvent(cell(0), &commit);
  EXPECT_FALSE(view_->isComposing());
  EXPECT_EQ(cellTexts(), (Texts{"K", "", "", ""}));
  EXPECT_EQ(focused(), cell(1));
  EXPECT_EQ(told_, (Texts{"change K", "action"}));

  // Return submits with one of four characters entered; the view leaves it to the receiver to
  // judge whether the code is complete.
  QTest::keyClick(focused(), Qt::Key_Return);
  EXPECT_EQ(submitted, 1);
}

TEST_F(AccessCodeViewTest, WritingTheCodeTellsNobodyAndAGoneTargetIsNull) {
  // Written codes go through the same rules as typed ones: upper case, and cut to four characters.
  view_->setStringValue("abcdef");
  EXPECT_EQ(view_->stringValue(), "ABCD");
  view_->setStringValue("");
  EXPECT_EQ(view_->stringValue(), "");
  EXPECT_TRUE(told_.empty());

  auto target = std::make_unique<QObject>();
  view_->target = target.get();
  // Destroys the target while the view still refers to it. The action must still run, with null in
  // place of the dead object.
  target.reset();
  view_->focusFirst();
  ASSERT_TRUE(QTest::qWaitFor([&] { return cell(0)->hasFocus(); }));
  QTest::keyClicks(focused(), "a");
  EXPECT_EQ(told_, (Texts{"change A", "action without target"}));
}

TEST_F(AccessCodeViewTest, TextsFollowTheLanguageAndThePolicy) {
  EXPECT_EQ(view_->toolTip(), "Enter the four characters shown on Android TV");
  EXPECT_EQ(view_->accessibleName(), "Access code");
  EXPECT_EQ(cell(2)->toolTip(), "Character 3 of 4");

  HostLocalization::select(HostLanguagePreference::indonesian);
  view_->localize();
  EXPECT_EQ(cell(2)->toolTip(), "Karakter 3 dari 4");
  EXPECT_EQ(cell(0)->accessibleName(), "Karakter kode akses 1 dari 4");
  // No localize() follows this switch, so the English texts expected below have to appear without
  // one.
  HostLocalization::select(HostLanguagePreference::english);

  view_->setRequiresCode(false);
  EXPECT_FALSE(view_->fieldsStack()->isVisible());
  EXPECT_TRUE(view_->policyLabel()->isVisible());
  EXPECT_EQ(view_->policyLabel()->text(), "Code not required");
  EXPECT_EQ(view_->toolTip(), "The Receiver policy does not require a pairing code");
  EXPECT_EQ(view_->accessibleDescription(), view_->toolTip());
  EXPECT_EQ(view_->accessibleName(), "Code not required");

  // With no policy known the view behaves as if a code were required.
  view_->setRequiresCode(std::nullopt);
  EXPECT_TRUE(view_->fieldsStack()->isVisible());
  EXPECT_FALSE(view_->policyLabel()->isVisible());
  EXPECT_EQ(view_->toolTip(), "Enter the four characters shown on Android TV");
}

TEST_F(AccessCodeViewTest, TheFieldAsAPersonSeesIt) {
  const auto opacity = [](QWidget* widget) {
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    // A widget without an opacity effect is drawn in full, so it counts as 1.0.
    return effect ? effect->opacity() : 1.0;
  };
  window_->hide();
  for (const auto appearance : {HostAppearancePreference::light, HostAppearancePreference::dark}) {
    apply(appearance);
    // Made anew for each appearance. The layout makes the four views children of the panel, so
    // they go with it at the end of the pass.
    ZYLBackgroundView panel;
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    std::vector<ZYLAccessCodeView*> views;
    for (int i = 0; i < 4; ++i) {
      views.push_back(new ZYLAccessCodeView);
      layout->addWidget(views.back());
    }
    // The four views show the states side by side: empty, filled, disabled with part of a code,
    // and no code required.
    views[1]->setStringValue("K7PX");
    views[2]->setStringValue("AB");
    views[2]->setEnabled(false);
    views[3]->setRequiresCode(false);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::qWait(50);

    // Four cells of 44 with three gaps of 12 make 212, so each cell starts 56 after the one
    // before.
    EXPECT_EQ(views[0]->size(), QSize(212, 44));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(views[0]->digitFields()[std::size_t(i)]->geometry(), QRect(56 * i, 0, 44, 44)) << i;
    }
    EXPECT_EQ(views[0]->digitFields()[0]->placeholderText(), QString(QChar(0x2013)));
    EXPECT_FALSE(views[2]->digitFields()[0]->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(views[2]->digitFields()[0]), 0.55);
    EXPECT_DOUBLE_EQ(opacity(views[1]->digitFields()[0]), 1.0);
    test::saveScreenshot(panel.grab().toImage(), std::string("access-code-field-") +
                                                     (appearance == HostAppearancePreference::dark ? "dark" : "light"));
    // Enabling again must undo the dimming and keep the code that was entered before.
    views[2]->setEnabled(true);
    EXPECT_TRUE(views[2]->digitFields()[0]->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(views[2]->digitFields()[0]), 1.0);
    EXPECT_EQ(views[2]->stringValue(), "AB");
  }
  // The appearance is applied without naming a widget, so it outlasts the panel; light is put back
  // for the tests that follow.
  apply(HostAppearancePreference::light);
}

}  // namespace
}  // namespace zyl::host
