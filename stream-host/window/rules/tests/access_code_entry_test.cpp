/*
 * Pins down the four-cell access code entry and the two text functions beside it. Text is
 * normalised on its way into the cells, edit and stepBack answer with the cell that takes the
 * focus, and code joins the cells again. Changing the cells is silent; listeners hear of it only
 * through notifyChange, and Return goes through submit. Each test builds its own entry, so no
 * state passes between them.
 */
#include "stream-host/window/rules/access_code_entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyl::host {
namespace {

using Cells = AccessCodeEntry::Cells;

TEST(AccessCode, NormalisingUpperCasesFiltersAndKeepsFour) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ab-cd", "ABCD"},
      {"abcdef", "ABCD"},
      {"0 1 I O i o", ""},
      {"\xC3\x9F", "SS"},                // ß
      {"\xEF\xAC\x80x", "FFX"},          // the ff ligature
      {"\xC4\xB1\xC3\xA9z9", "Z9"},      // dotless i upper-cases to I; é is no code character
      {"\xD0\x90\xD0\x92\xD0\xA1", ""},  // Cyrillic look-alikes
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(normalizedAccessCode(text), code) << text;
}

TEST(AccessCode, TheReceiverCodeIsTrimmedUpperCasedAndExactlyFour) {
  // Only the ends are trimmed. Five characters are refused, not cut to four, and a space inside is
  // not removed.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {" abcd ", "ABCD"},
      {"\n\tab1d\r\n", "AB1D"},
      {"abc", std::nullopt},
      {"abcde", std::nullopt},
      {"", std::nullopt},
      {"ab cd", std::nullopt},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(resolvedReceiverAccessCode(text), code) << text;
}

TEST(AccessCode, EditingACellSpreadsTheTextAndSaysWhereTheFocusGoes) {
  // The accepted characters go in from the edited cell, and the focus moves to index plus count,
  // at most 3: two into cell 1 give 3, two into cell 0 give 2. Several characters also empty the
  // cells after them. A full code starts at cell 0 whichever cell received it. A single character
  // in the last cell, a rejected one or a deletion moves no focus.
  struct Case {
    const char* what;
    Cells before;
    std::size_t index;
    std::string text;
    Cells after;
    std::optional<std::size_t> focus;
  };
  const std::vector<Case> cases = {
      {"lower case typed", {"", "", "", ""}, 0, "k", {"K", "", "", ""}, 1},
      {"typed in the last cell", {"A", "B", "C", ""}, 3, "d", {"A", "B", "C", "D"}, std::nullopt},
      {"zero", {"A", "", "C", ""}, 1, "0", {"A", "", "C", ""}, std::nullopt},
      {"one", {"A", "", "", ""}, 1, "1", {"A", "", "", ""}, std::nullopt},
      {"capital I", {"", "", "", ""}, 0, "I", {"", "", "", ""}, std::nullopt},
      {"small o", {"", "", "", ""}, 2, "o", {"", "", "", ""}, std::nullopt},
      {"space", {"", "", "", ""}, 0, " ", {"", "", "", ""}, std::nullopt},
      {"deleted", {"A", "B", "", ""}, 1, "", {"A", "", "", ""}, std::nullopt},
      {"second character in a filled cell", {"A", "B", "X", "Y"}, 1, "BC", {"A", "B", "C", ""}, 3},
      {"whole code into cell 0", {"", "", "", ""}, 0, "ab-cd", {"A", "B", "C", "D"}, 3},
      {"whole code into cell 2", {"Q", "R", "", "S"}, 2, "ab-cd", {"A", "B", "C", "D"}, 3},
      {"whole code into cell 3", {"", "", "", ""}, 3, "ab-cd", {"A", "B", "C", "D"}, 3},
      {"two into cell 1", {"A", "", "", "Q"}, 1, "xy", {"A", "X", "Y", ""}, 3},
      {"two into cell 0", {"", "", "Q", "R"}, 0, "xy", {"X", "Y", "", ""}, 2},
      {"three into cell 3", {"A", "B", "C", ""}, 3, "wxy", {"A", "B", "C", "W"}, 3},
      {"sharp s becomes two", {"", "", "", ""}, 0, "\xC3\x9F", {"S", "S", "", ""}, 2},
      {"past the cells", {"A", "", "", ""}, 4, "b", {"A", "", "", ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    AccessCodeEntry entry;
    // Filling cell by cell works because each text is empty or one character and so never spreads;
    // the ASSERT confirms the starting state before the edit under test.
    for (std::size_t i = 0; i < kAccessCodeLength; ++i) entry.edit(i, c.before[i]);
    ASSERT_EQ(entry.cells(), c.before) << c.what;
    EXPECT_EQ(entry.edit(c.index, c.text), c.focus) << c.what;
    EXPECT_EQ(entry.cells(), c.after) << c.what;
  }
}

TEST(AccessCode, WritingNormalisesAndReadingClosesGaps) {
  AccessCodeEntry entry;
  int told = 0;
  entry.onChange = [&](const std::string&) { ++told; };
  entry.setCode("abcdef");
  EXPECT_EQ(entry.cells(), (Cells{"A", "B", "C", "D"}));
  entry.edit(1, "");
  // The emptied second cell leaves A, C and D, which read as one text without a gap.
  EXPECT_EQ(entry.code(), "ACD");
  entry.setCode("");
  EXPECT_EQ(entry.cells(), (Cells{"", "", "", ""}));
  EXPECT_EQ(told, 0);
}

TEST(AccessCode, StepBackEmptiesThePreviousCell) {
  AccessCodeEntry entry;
  entry.setCode("ABC");
  // The argument is the cell the user is in; the one before it is emptied and returned. Cell 0 has
  // none before it, so nothing changes.
  EXPECT_EQ(entry.stepBack(3), 2u);
  EXPECT_EQ(entry.cells(), (Cells{"A", "B", "", ""}));
  EXPECT_EQ(entry.stepBack(2), 1u);
  EXPECT_EQ(entry.cells(), (Cells{"A", "", "", ""}));
  EXPECT_EQ(entry.stepBack(0), std::nullopt);
  EXPECT_EQ(entry.cells(), (Cells{"A", "", "", ""}));
}

TEST(AccessCode, AChangeTellsTheCodeFirstThenTheAction) {
  AccessCodeEntry entry;
  std::vector<std::string> told;
  entry.notifyChange();  // nobody listening
  entry.onChange = [&](const std::string& code) { told.push_back("change " + code); };
  entry.action = [&] { told.push_back("action"); };
  entry.setCode("AB");
  entry.notifyChange();
  // The exact list also shows that setCode told nobody: a call from it would add an entry.
  EXPECT_EQ(told, (std::vector<std::string>{"change AB", "action"}));
}

TEST(AccessCode, ReturnIsConsumedOnlyWithASubmitterAndNoComposition) {
  AccessCodeEntry entry;
  EXPECT_FALSE(entry.submit(false));
  int submitted = 0;
  entry.onSubmit = [&] { ++submitted; };
  // True means an input method is still composing, so Return belongs to it and the submitter must
  // not run.
  EXPECT_FALSE(entry.submit(true));
  EXPECT_EQ(submitted, 0);
  EXPECT_TRUE(entry.submit(false));
  EXPECT_EQ(submitted, 1);
}

}  // namespace
}  // namespace zyl::host
