// The pairing code entry on Qt's offscreen platform: its twelve cells and
// their names, typing, refusing, a paste of a whole code into a middle
// cell, backspace in an empty cell, an input method's composition, and a
// picture of a filled entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/window/internet_pairing_code_entry.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "tests/support/offscreen_application.hpp"

namespace zyl::player {
namespace {

class InternetPairingCodeEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entry = std::make_unique<InternetPairingCodeEntry>("Pairing code");
    entry->onChange([this](const std::string& code) { reported.push_back(code); });
    entry->show();
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> texts;
    for (int tag = 0; tag < PairingCodeCells::kCount; ++tag) texts.push_back(entry->cell(tag)->text().toStdString());
    return texts;
  }
  QWidget* focused() const { return entry->focusWidget(); }

  [[maybe_unused]] const bool offscreen = (zyl::test::OffscreenApplication::ensure(), true);
  std::unique_ptr<InternetPairingCodeEntry> entry;
  std::vector<std::string> reported;
};

TEST_F(InternetPairingCodeEntryTest, TwelveNamedCellsInThreeGroups) {
  EXPECT_EQ(entry->size(), QSize(562, 40));
  EXPECT_EQ(entry->cell(2)->accessibleName(), "Pairing code 3/12");
  EXPECT_EQ(entry->cell(11)->accessibleName(), "Pairing code 12/12");
  for (int tag = 0; tag < PairingCodeCells::kCount; ++tag) EXPECT_EQ(entry->cell(tag)->size(), QSize(40, 40)) << tag;
  // The wider gaps follow the fourth and the eighth cell.
  EXPECT_EQ(entry->cell(1)->x() - entry->cell(0)->x(), 46);
  EXPECT_EQ(entry->cell(4)->x() - entry->cell(3)->x(), 54);
  EXPECT_EQ(entry->cell(8)->x() - entry->cell(7)->x(), 54);
  EXPECT_TRUE(QFontInfo(entry->cell(0)->font()).fixedPitch());
  EXPECT_EQ(focused(), entry->cell(0)) << "the first cell takes the focus";
  entry->setEnabled(false);
  EXPECT_FALSE(entry->cell(7)->isEnabled());

  // The cells' own name is the internet text of the user's language.
  for (const auto& [language, name] : {std::pair{host::HostLanguagePreference::english, "Pairing code 1/12"},
                                       std::pair{host::HostLanguagePreference::indonesian, "Kode pasangan 1/12"}}) {
    host::HostLocalization::select(language);
    EXPECT_EQ(InternetPairingCodeEntry().cell(0)->accessibleName().toStdString(), name);
  }
}

TEST_F(InternetPairingCodeEntryTest, TypingStoresUpperCaseAndRefusesWhatNoCodeHolds) {
  QTest::keyClicks(entry->cell(0), "a");
  EXPECT_EQ(entry->cell(0)->text(), "A");
  EXPECT_EQ(focused(), entry->cell(1));
  for (const char* refused : {"I", "O", "0", "1", "%"}) QTest::keyClicks(entry->cell(1), refused);
  EXPECT_EQ(entry->cell(1)->text(), "");
  EXPECT_EQ(reported, std::vector<std::string>{"A"}) << "a refused character reports nothing";
  QTest::keyClicks(entry->cell(1), "b");
  EXPECT_EQ(focused(), entry->cell(2));

  // Backspace in the empty third cell clears the second and moves there.
  QTest::keyClick(entry->cell(2), Qt::Key_Backspace);
  EXPECT_EQ(entry->cell(1)->text(), "");
  EXPECT_EQ(focused(), entry->cell(1));
  EXPECT_EQ(reported, (std::vector<std::string>{"A", "AB", "A"}));
}

TEST_F(InternetPairingCodeEntryTest, AWholeCodePastedIntoTheFifthCellFillsEveryCell) {
  QApplication::clipboard()->setText("abcd-efgh-jk23");
  entry->cell(4)->setFocus();
  entry->cell(4)->paste();
  EXPECT_EQ(shown(), (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "J", "K", "2", "3"}));
  EXPECT_EQ(focused(), entry->cell(11));
  EXPECT_EQ(reported, std::vector<std::string>{"ABCDEFGHJK23"});
  window_test::saveScreenshot(*entry, "internet-pairing-code-entry");

  // Four characters into the tenth cell would need a thirteenth.
  QApplication::clipboard()->setText("WXYZ");
  entry->cell(9)->selectAll();
  entry->cell(9)->paste();
  EXPECT_EQ(entry->cell(9)->text(), "K");
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(InternetPairingCodeEntryTest, NothingIsFilteredWhileAnInputMethodComposes) {
  QInputMethodEvent composing("k", {});
  QApplication::sendEvent(entry->cell(0), &composing);
  EXPECT_TRUE(reported.empty());
  QInputMethodEvent committed;
  committed.setCommitString("q");
  QApplication::sendEvent(entry->cell(0), &committed);
  EXPECT_EQ(entry->cell(0)->text(), "Q");
  EXPECT_EQ(reported, std::vector<std::string>{"Q"});
}

}  // namespace
}  // namespace zyl::player
