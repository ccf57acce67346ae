// The pairing code entry in a real window under the tests' Xvfb: a code on
// the display's clipboard, pasted into a middle cell with the keyboard,
// fills every cell; a picture of the empty and the filled entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/window/internet_pairing_code_entry.hpp"

namespace zyl::player {
namespace {

constexpr int kWait = 30000;  // ms: generous for a loaded machine

TEST(InternetPairingCodeEntryWindowTest, ACodeOnTheClipboardPastedIntoTheFifthCellFillsTheEntry) {
  host::test::testApplication();
  InternetPairingCodeEntry entry("Pairing code");
  std::vector<std::string> reported;
  entry.onChange([&reported](const std::string& code) { reported.push_back(code); });
  entry.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&entry, kWait));
  entry.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&entry, kWait));
  EXPECT_EQ(QApplication::focusWidget(), entry.cell(0));
  host::test::saveScreenshot(entry.grab().toImage(), "internet-pairing-code-entry-empty");

  QApplication::clipboard()->setText("abcd-efgh-jk23");
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text() == "abcd-efgh-jk23"; }, kWait));
  QTest::mouseClick(entry.cell(4), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == entry.cell(4); }, kWait));
  QTest::keyClick(entry.cell(4), Qt::Key_V, Qt::ControlModifier);
  std::vector<std::string> shown;
  for (int tag = 0; tag < PairingCodeCells::kCount; ++tag) shown.push_back(entry.cell(tag)->text().toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "J", "K", "2", "3"}));
  EXPECT_EQ(reported, std::vector<std::string>{"ABCDEFGHJK23"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == entry.cell(11); }, kWait));
  host::test::saveScreenshot(entry.grab().toImage(), "internet-pairing-code-entry-pasted");
}

}  // namespace
}  // namespace zyl::player
