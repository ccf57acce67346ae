#include "stream-ui/sheets/pairing_sheet.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream-ui/look/alert.hpp"
#include "stream-ui/look/spinner.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/sheets/sheet_button.hpp"

namespace zyl::ui {
namespace {

using Completions = std::vector<std::optional<std::string>>;

ZYLDevicePresentation desk(std::string name = "Studio Desk") {
  return ZYLDevicePresentation("desk-1", std::move(name), "192.168.1.20", ZYLDevicePlatform::windows,
                               ZYLDeviceState::online, false, false);
}

class PairingSheet : public test::LookFixture {
 protected:
  std::unique_ptr<ZYLPairingSheet> sheet(std::optional<std::string> error = std::nullopt, bool busy = false,
                                         std::string name = "Studio Desk") {
    return std::make_unique<ZYLPairingSheet>(desk(std::move(name)), std::move(error), busy,
                                             [this](const std::optional<std::string>& code) {
                                               completions_.push_back(code);
                                             });
  }
  static QImage show(ZYLPairingSheet& sheet, QSize size = QSize(480, 330)) { return test::showAndGrab(sheet, size); }
  // Made the active window, so focus changes reach the field.
  static void activate(ZYLPairingSheet& sheet) {
    sheet.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet, 30000));
    QApplication::processEvents();
  }
  static void typeText(ZYLPairingSheet& sheet, const QString& keys) { QTest::keyClicks(sheet.field(), keys); }
  static QRect inSheet(const ZYLPairingSheet& sheet, const QWidget* widget) {
    return QRect(widget->mapTo(&sheet, QPoint(0, 0)), widget->size());
  }
  Completions completions_;
};

TEST_F(PairingSheet, TypingKeepsOnlyTheAlphabetAndConnectSendsTheFourCharacters) {
  auto shown = sheet();
  show(*shown);
  EXPECT_TRUE(shown->focused()) << "the field takes the focus on show";
  EXPECT_EQ(shown->boxes()->look().outlinedBox, 0u);
  typeText(*shown, "abc1");
  EXPECT_EQ(shown->code(), "ABC");
  EXPECT_EQ(shown->field()->text(), "ABC");
  EXPECT_EQ(shown->boxes()->look().outlinedBox, 3u);
  EXPECT_FALSE(shown->connectButton()->isEnabled());
  QTest::mouseClick(shown->connectButton(), Qt::LeftButton);
  EXPECT_TRUE(completions_.empty()) << "a partial code never leaves the sheet";
  typeText(*shown, "oi0");
  EXPECT_EQ(shown->code(), "ABC");
  shown->field()->clear();
  QApplication::clipboard()->setText("x7-k9 q");
  shown->field()->paste();
  EXPECT_EQ(shown->code(), "X7K9");
  typeText(*shown, "Z");
  EXPECT_EQ(shown->code(), "X7K9");
  EXPECT_FALSE(shown->boxes()->look().outlinedBox);
  QTest::keyClick(shown->field(), Qt::Key_Return);
  EXPECT_TRUE(completions_.empty()) << "Return submits nothing";
  QTest::mouseClick(shown->connectButton(), Qt::LeftButton);
  EXPECT_EQ(completions_, (Completions{std::string("X7K9")}));
}

TEST_F(PairingSheet, CancelSendsNothingOfAPartialCode) {
  auto shown = sheet();
  show(*shown);
  typeText(*shown, "ab");
  QTest::mouseClick(shown->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(completions_, (Completions{std::nullopt}));
}

TEST_F(PairingSheet, ReturnInsideADialogPressesNoButton) {
  QDialog dialog;
  auto* inside = new ZYLPairingSheet(desk(), std::nullopt, false, [this](const std::optional<std::string>& code) {
    completions_.push_back(code);
  });
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(inside);
  test::showAndGrab(dialog, QSize(480, 330));
  QTest::keyClicks(inside->field(), "X7K9");
  QTest::keyClick(inside->field(), Qt::Key_Return);
  QTest::keyClick(inside->field(), Qt::Key_Enter);
  EXPECT_TRUE(completions_.empty());
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(PairingSheet, WhileBusyOnlyCancelActsAndTheCodeStaysForLater) {
  auto shown = sheet();
  show(*shown);
  typeText(*shown, "X7K9");
  shown->apply(std::nullopt, true);
  QApplication::processEvents();
  EXPECT_TRUE(shown->connectButton()->busy());
  EXPECT_TRUE(shown->connectButton()->spinner()->isVisible());
  QTest::mouseClick(shown->connectButton(), Qt::LeftButton);
  typeText(*shown, "\b\b");
  EXPECT_EQ(shown->code(), "X7K9") << "the field takes no input while busy";
  EXPECT_FALSE(shown->field()->isEnabled());
  shown->cancelButton()->setFocus();
  QTest::mouseClick(shown->codeArea(), Qt::LeftButton, {}, shown->boxes()->geometry().center());
  EXPECT_FALSE(shown->focused()) << "a tap on the boxes moves no focus while busy";
  EXPECT_TRUE(completions_.empty());
  QTest::mouseClick(shown->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(completions_, (Completions{std::nullopt}));

  shown->apply(std::nullopt, false);
  EXPECT_EQ(shown->code(), "X7K9");
  EXPECT_TRUE(shown->connectButton()->isEnabled());
  EXPECT_FALSE(shown->connectButton()->spinner()->isVisible());
  EXPECT_TRUE(sheet()->code().empty()) << "a sheet presented again starts empty";
}

TEST_F(PairingSheet, FocusLostHidesTheOutlineAndOneClickBringsItBack) {
  auto shown = sheet();
  const QImage focusedShot = show(*shown);
  activate(*shown);
  typeText(*shown, "AB");
  const auto boxes = shown->boxes()->boxRects();
  const QPoint boxOrigin = shown->boxes()->mapTo(shown.get(), QPoint(0, 0));
  const auto outlineAt = [&](const QImage& image, std::size_t index) {
    return test::pixelAt(image, QPointF(boxOrigin) + QPointF(boxes[index].center().x(), boxes[index].top() + 0.5));
  };
  QImage shot = shown->grab().toImage();
  EXPECT_TRUE(test::near(outlineAt(shot, 2), qtColor(ZYLDesign::gold), 40));
  EXPECT_TRUE(test::near(outlineAt(focusedShot, 0), qtColor(ZYLDesign::gold), 40));
  shown->cancelButton()->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_FALSE(shown->focused());
  EXPECT_FALSE(shown->boxes()->look().outlinedBox);
  shot = shown->grab().toImage();
  EXPECT_FALSE(test::near(outlineAt(shot, 2), qtColor(ZYLDesign::gold), 40));
  QTest::mouseClick(shown->codeArea(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(shown->focused());
  EXPECT_TRUE(shown->field()->hasFocus());
  EXPECT_EQ(shown->boxes()->look().outlinedBox, 2u);
  typeText(*shown, "c");
  EXPECT_EQ(shown->code(), "ABC") << "typing goes on at the end";
}

TEST_F(PairingSheet, TheErrorLineSitsBetweenBoxesAndButtons) {
  for (const bool withError : {false, true}) {
    SCOPED_TRACE(withError ? "error" : "none");
    auto shown = sheet(withError ? std::optional<std::string>("That code was not accepted.") : std::nullopt);
    show(*shown);
    const QRect area = inSheet(*shown, shown->codeArea());
    const QRect buttons = inSheet(*shown, shown->cancelButton());
    EXPECT_EQ(area.height(), 62);
    EXPECT_GE(shown->boxes()->height(), 58);
    EXPECT_GE(buttons.height(), 46);
    EXPECT_EQ(inSheet(*shown, shown->connectButton()).left() - buttons.right() - 1, 12);
    EXPECT_EQ(shown->errorLabel()->isVisible(), withError);
    if (withError) {
      const QRect error = inSheet(*shown, shown->errorLabel());
      EXPECT_EQ(error.top() - area.bottom() - 1, 16);
      EXPECT_EQ(buttons.top() - error.bottom() - 1, 16);
      const QColor red = shown->errorLabel()->palette().color(QPalette::WindowText);
      EXPECT_EQ(red.rgb(), ZYLAlert::destructiveColor().rgb());
      EXPECT_NEAR(red.alphaF(), 0.9, 0.01);
      EXPECT_EQ(shown->errorLabel()->font().pixelSize(), 12);
    } else {
      EXPECT_EQ(buttons.top() - area.bottom() - 1, 16);
    }
  }
}

TEST_F(PairingSheet, ALongNameWrapsWithin440) {
  const std::string name = "The Quite Extraordinarily Long Name Of The Workstation Upstairs In The Studio";
  auto shown = sheet(std::nullopt, false, name);
  show(*shown, QSize(900, 420));
  EXPECT_EQ(shown->column()->width(), 440);
  EXPECT_EQ(shown->column()->x(), (900 - 440) / 2);
  const int line = QFontMetrics(shown->titleLabel()->font()).height();
  EXPECT_GT(shown->titleLabel()->height(), line) << "wrapped";
  EXPECT_LE(shown->titleLabel()->width(), 440 - 48);
  EXPECT_EQ(shown->titleLabel()->text().toStdString(), "Pair with " + name);
  EXPECT_EQ(shown->titleLabel()->font().pixelSize(), 22);
  EXPECT_EQ(shown->instructionLabel()->font().pixelSize(), 14);
  EXPECT_EQ(shown->field()->accessibleName(), "Enter device code");
  EXPECT_EQ(shown->field()->placeholderText(), "AB23");
}

TEST_F(PairingSheet, ButtonsKeepTheirLookWhenDisabledAndDimWhilePressed) {
  auto shown = sheet();
  QImage shot = show(*shown);
  const QPoint connect = inSheet(*shown, shown->connectButton()).topLeft() + QPoint(6, 23);
  const QPoint cancel = inSheet(*shown, shown->cancelButton()).topLeft() + QPoint(6, 23);
  EXPECT_FALSE(shown->connectButton()->isEnabled());
  EXPECT_TRUE(test::near(test::pixelAt(shot, connect), qtColor(ZYLDesign::gold), 3)) << "no disabled look";
  EXPECT_TRUE(test::near(test::pixelAt(shot, cancel), qtColor(ZYLDesign::card), 3));
  // Pressed: the pressed colour at 0.86 over the gradient just beside it.
  const QColor behind = test::pixelAt(shot, connect + QPoint(0, -30));
  shown->connectButton()->setDown(true);
  shot = shown->grab().toImage();
  const QColor pressed = qtColor(ZYLDesign::pressed);
  const auto mix = [](int top, int bottom) { return static_cast<int>(top * 0.86 + bottom * 0.14 + 0.5); };
  const QColor expected(mix(pressed.red(), behind.red()), mix(pressed.green(), behind.green()),
                        mix(pressed.blue(), behind.blue()));
  EXPECT_TRUE(test::near(test::pixelAt(shot, connect), expected, 4))
      << test::pixelAt(shot, connect).name().toStdString() << " " << expected.name().toStdString();
}

TEST_F(PairingSheet, Screenshots) {
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    const struct {
      std::string name;
      QString keys;
      bool busy;
      std::optional<std::string> error;
    } states[] = {
        {"empty", "", false, std::nullopt},
        {"three", "X7K", false, std::nullopt},
        {"four", "X7K9", false, std::nullopt},
        {"busy", "X7K9", true, std::nullopt},
        {"error", "", false,
         indonesian ? "Kode tidak cocok. Coba lagi." : std::optional<std::string>("The code did not match. Try again.")},
    };
    for (const auto& state : states) {
      auto shown = sheet(state.error);
      show(*shown);
      typeText(*shown, state.keys);
      shown->apply(state.error, state.busy);
      QApplication::processEvents();
      const QImage shot = shown->grab().toImage();
      EXPECT_EQ(shown->cancelButton()->text().toStdString(), indonesian ? "Batal" : "Cancel");
      EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "pairing-sheet-" + state.name + suffix()));
    }
  }
}

}  // namespace
}  // namespace zyl::ui
