// Pairing code values and the entry's cells: what counts as a code, what
// typed or pasted input places, refuses and selects, and what backspace does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stream-player/internet/internet_pairing_code.hpp"

namespace zyl::player {
namespace {

using Outcome = PairingCodeCells::Outcome;
using Edit = PairingCodeCells::Edit;

// A code counts as complete only in its stored form. The check normalises nothing, so lower case,
// dashes and spaces fail here although `characters` accepts them as input. I, O, 0 and 1 fail even
// at the right length, and 11 or 13 characters fail even when each one is allowed.
TEST(InternetPairingCodeTest, CompleteCodesAreTwelveBytesOfTheAlphabet) {
  const struct {
    const char* text;
    bool complete;
  } cases[] = {
      {"ABCDEFGHJKLM", true},   {"23456789NPQR", true},  {"ABCDEFGHJKL", false},  {"ABCDEFGHJKLMN", false},
      {"abcdefghjklm", false},  {"ABCDEFGHJKLm", false}, {"ABCD-EFGH-JKLM", false}, {"ABCD EFGHJKL", false},
      {"ABCDEFGHJKLI", false},  {"ABCDEFGHJKLO", false}, {"ABCDEFGHJKL0", false},  {"ABCDEFGHJKL1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(InternetPairingCode::isComplete(c.text), c.complete) << c.text;
}

TEST(InternetPairingCodeTest, ACompleteCodeIsShownInGroupsThatReadBackAsTheCode) {
  EXPECT_EQ(InternetPairingCode::grouped("HQDKTP72KWS7"), "HQDK TP72 KWS7");
  EXPECT_EQ(InternetPairingCode::characters(InternetPairingCode::grouped("HQDKTP72KWS7")), "HQDKTP72KWS7");
  // Text that is no complete code comes back unchanged instead of being grouped in part: the empty
  // string, 11 characters, and a lower-case code.
  for (const char* other : {"", "HQDKTP72KWS", "hqdktp72kws7"}) EXPECT_EQ(InternetPairingCode::grouped(other), other);
}

TEST(InternetPairingCodeTest, InputIsNormalisedOrRefused) {
  const std::string longest = "ABCD - EFGH - JKLM - NPQR - 2345";  // 32 bytes, 17 characters
  const struct {
    std::string text;
    // Empty means the input is refused as a whole; nothing is salvaged from it. Input that leaves
    // no characters, such as " - " or "", is refused too.
    std::optional<std::string> characters;
  } cases[] = {
      {"a", "A"},
      {"z9", "Z9"},
      {"abcd-efgh-jklm", "ABCDEFGHJKLM"},
      {"ABCD EFGH JKLM", "ABCDEFGHJKLM"},
      {" - ", std::nullopt},
      {"", std::nullopt},
      {"I", std::nullopt},
      {"O", std::nullopt},
      {"0", std::nullopt},
      {"1", std::nullopt},
      {"#", std::nullopt},
      {"\xc3\xa9", std::nullopt},  // é
      {"ABCDEFGHJKLMN", std::nullopt},
      {longest, std::nullopt},
      // Twelve characters, but 33 bytes before the spaces go.
      {"A B C D E F G H J K L M" + std::string(10, ' '), std::nullopt},
      {"A B C D E F G H J K L M" + std::string(9, ' '), "ABCDEFGHJKLM"},
  };
  // The length limit applies to the raw bytes, before separators are dropped. Twelve letters with
  // eleven spaces between them take 23 bytes; nine more spaces make 32, which passes, and ten make
  // 33, which is refused although the same twelve characters would remain.
  for (const auto& c : cases) EXPECT_EQ(InternetPairingCode::characters(c.text), c.characters) << c.text;
}

class PairingCodeCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered before a test makes its first edit, so `reported` collects the code from each
    // change in order. Tests that prepare cells first clear it afterwards to look at later changes
    // alone.
    cells.onChange([this](const std::string& code) { reported.push_back(code); });
  }
  PairingCodeCells cells;
  std::vector<std::string> reported;
};

TEST_F(PairingCodeCellsTest, TypingPlacesTheCharacterAndMovesOn) {
  EXPECT_EQ(cells.edit(0, "a", false), (Edit{Outcome::placed, 1}));
  EXPECT_EQ(cells.cell(0), "A");
  // A character typed behind the one the cell holds spreads over the next.
  EXPECT_EQ(cells.edit(0, "AB", false), (Edit{Outcome::placed, 2}));
  // The field of cell 0 still shows its "A" when "B" is typed behind it, so the edit arrives as
  // "AB". It is written from cell 0 on: A again, then B in cell 1, and the focus goes to cell 2.
  EXPECT_EQ(cells.code(), "AB");
  // The last cell keeps the focus.
  EXPECT_EQ(cells.edit(11, "Z", false), (Edit{Outcome::placed, 11}));
  // The code joins the filled cells and skips the gaps: with cells 0, 1 and 11 filled it reads
  // "ABZ". A short code therefore does not tell which cells are empty.
  EXPECT_EQ(reported, (std::vector<std::string>{"A", "AB", "ABZ"}));
}

TEST_F(PairingCodeCellsTest, RefusedInputLeavesTheCellsAndReportsNothing) {
  cells.edit(3, "Q", false);
  reported.clear();
  // Refused is for input that was looked at and rejected; ignored is for input not acted on at
  // all, namely text still being composed or a tag outside 0 to 11. Four characters from tag 9
  // would need cells 9 to 12, one too many, and must not be placed in part.
  const struct {
    const char* name;
    int tag;
    std::string text;
    bool composing;
    Outcome outcome;
  } cases[] = {
      {"I", 3, "QI", false, Outcome::refused},
      {"O", 3, "O", false, Outcome::refused},
      {"0", 3, "0", false, Outcome::refused},
      {"1", 3, "1", false, Outcome::refused},
      {"a symbol", 3, "Q%", false, Outcome::refused},
      {"a letter outside ASCII", 3, "\xc3\xa9", false, Outcome::refused},
      {"four into the tenth cell", 9, "ABCD", false, Outcome::refused},
      {"thirteen characters", 0, "ABCDEFGHJKLMN", false, Outcome::refused},
      {"33 bytes", 0, "ABCD    EFGH    JKLM" + std::string(13, ' '), false, Outcome::refused},
      {"composing", 3, "\xe3\x81\x8b", true, Outcome::ignored},
      {"composing an empty field", 3, "", true, Outcome::ignored},
      {"no such cell", 12, "A", false, Outcome::ignored},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cells.edit(c.tag, c.text, c.composing), (Edit{c.outcome, std::nullopt})) << c.name;
    EXPECT_EQ(cells.code(), "Q") << c.name;
    EXPECT_EQ(cells.cell(3), "Q") << c.name;
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(PairingCodeCellsTest, AWholeCodeFillsFromTheFirstCellWhereverItIsPasted) {
  for (const int tag : {0, 4, 11}) {
    reported.clear();
    EXPECT_EQ(cells.edit(tag, "abcd-efgh-jk23", false), (Edit{Outcome::placed, 11})) << tag;
    // One paste gives one report, not one for each cell. The second and third rounds paste the
    // code the cells already hold, and it is reported again.
    EXPECT_EQ(reported, std::vector<std::string>{"ABCDEFGHJK23"}) << tag;
    EXPECT_TRUE(InternetPairingCode::isComplete(cells.code()));
  }
  // Three characters fit from the ninth cell on; four into the tenth do not.
  EXPECT_EQ(cells.edit(9, "XYZ", false), (Edit{Outcome::placed, 11}));
  EXPECT_EQ(cells.code(), "ABCDEFGHJXYZ");
}

TEST_F(PairingCodeCellsTest, ClearingACellReportsTheShorterCode) {
  cells.edit(0, "ABCDEFGHJKLM", false);
  reported.clear();
  EXPECT_EQ(cells.edit(5, "", false), (Edit{Outcome::cleared, std::nullopt}));
  // Emptying cell 5 takes the F out of the joined code, which leaves eleven characters. An empty
  // text is thus a deletion here, not refused input, and the result names no cell to move to.
  EXPECT_EQ(reported, std::vector<std::string>{"ABCDEGHJKLM"});
  EXPECT_FALSE(InternetPairingCode::isComplete(reported.back()));
}

TEST_F(PairingCodeCellsTest, BackspaceInAnEmptyLaterCellClearsThePreviousOne) {
  cells.edit(0, "AB", false);
  reported.clear();
  EXPECT_FALSE(cells.backspace(0, true, false)) << "the first cell has none before it";
  EXPECT_FALSE(cells.backspace(2, false, false)) << "an editor with text deletes as usual";
  EXPECT_FALSE(cells.backspace(2, true, true)) << "composing";
  EXPECT_TRUE(reported.empty());
  // True tells the caller that the key was dealt with: cell 1 loses its B and the shorter code is
  // reported. After false, nothing has changed and the key is left to the editor.
  EXPECT_TRUE(cells.backspace(2, true, false));
  EXPECT_EQ(cells.cell(1), "");
  EXPECT_EQ(reported, std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace zyl::player
