/*
 * Checks the pairing code filter and the look and wording of the pairing sheet by calling plain
 * functions and comparing their results. Typing is imitated by feeding the filter its own result
 * plus the next key. The sheet's look is tested as a function of code, focus, busy state and error
 * text. The wording test stores a language first, because the texts follow the language set when
 * they are asked for.
 */
#include "stream-ui/sheets/rules/pairing_code.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

// Each key as the field sees it: the code so far with the key added.
std::string typed(const std::vector<std::string>& keys) {
  std::string code;
  // The filter gets its own output back with the next key, so it must leave a finished code
  // unchanged: after 2, 3, 4, 5 it sees "23456" and has to return "2345".
  for (const auto& key : keys) code = pairingCodeFilter(code + key);
  return code;
}

TEST(PairingCodeFilter, KeepsOnlyTheAlphabetUpperCasedAndAtMostFour) {
  const struct {
    std::vector<std::string> keys;
    std::string code;
  } cases[] = {
      {{"a", "b", "c", "1"}, "ABC"},
      {{"O", "I", "o", "i", "0", "1"}, ""},
      {{"x7-k9 q"}, "X7K9"},  // pasted at once
      {{"x7-k9 q", "A"}, "X7K9"},
      {{"2", "3", "4", "5", "6"}, "2345"},
      {{"\u00DF"}, "SS"},  // upper-cased before the alphabet decides
      {{"\u00E9"}, ""},
      {{"e\u0301"}, ""},   // E with a combining accent is one character, not E
      {{"\uFF21"}, ""},    // fullwidth A
      {{"\u0131"}, ""},    // dotless i upper-cases to I
      {{"\U0001F600"}, ""},
      {{"\U0001F1E9\U0001F1EA" "ab"}, "AB"},  // a flag before letters
      {{"A\u20DD" "B"}, "B"},  // A inside an enclosing circle
      {{"\xff" "z"}, "Z"},      // a broken byte is dropped, the rest kept
  };
  for (const auto& entry : cases) {
    std::string keys;
    // Brackets keep the key boundaries visible in a failure: [x7-k9 q][A] is two keys.
    for (const auto& key : entry.keys) keys += "[" + key + "]";
    EXPECT_EQ(typed(entry.keys), entry.code) << keys;
  }
}

TEST(PairingCodeFilter, EveryAlphabetCharacterInEitherCaseSurvives) {
  std::string lower;
  for (const char c : kPairingAlphabet) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // Groups of four, since the filter keeps no more than that. substr stops at the end of the
  // string, so a shorter last group would be checked too.
  for (std::size_t start = 0; start < kPairingAlphabet.size(); start += 4) {
    EXPECT_EQ(pairingCodeFilter(lower.substr(start, 4)), kPairingAlphabet.substr(start, 4));
  }
}

TEST(PairingSheetLook, BoxesOutlineButtonsAndFieldFollowCodeFocusAndBusy) {
  const ZYLCodeBoxOutline gold{ZYLDesign::gold, 2};
  const ZYLCodeBoxOutline plain{ZYLDesign::border, 1};
  const struct {
    std::string code;
    bool focused;
    bool busy;
    // The box for the next character, absent when the field has no focus or the code is full:
    // "ABC" outlines box 3. Being busy does not remove it, as "AB" shows.
    std::optional<std::size_t> outlined;
    bool connect;
  } cases[] = {
      {"", true, false, 0, false},      {"ABC", true, false, 3, false},  {"ABC", false, false, {}, false},
      {"X7K9", true, false, {}, true},  {"X7K9", true, true, {}, false}, {"AB", true, true, 2, false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.code + (entry.focused ? " focused" : "") + (entry.busy ? " busy" : ""));
    const auto look = pairingSheetLook(entry.code, entry.focused, entry.busy, std::nullopt);
    EXPECT_EQ(look.outlinedBox, entry.outlined);
    for (std::size_t index = 0; index < kPairingCodeLength; ++index) {
      EXPECT_EQ(look.boxTexts[index], index < entry.code.size() ? entry.code.substr(index, 1) : "");
      // An empty optional equals no index, so a case without an outlined box expects the plain
      // outline on the whole row.
      EXPECT_EQ(look.outlines[index], entry.outlined == index ? gold : plain);
    }
    EXPECT_EQ(look.connectEnabled, entry.connect);
    EXPECT_EQ(look.spinner, entry.busy);
    EXPECT_EQ(look.fieldEditable, !entry.busy);
    EXPECT_EQ(look.areaTappable, !entry.busy);
    EXPECT_FALSE(look.errorLine);
  }
  EXPECT_EQ(pairingSheetLook("AB", true, false, "Wrong code").errorLine, "Wrong code");
}

// The primary button changes its fill when pressed; the other keeps the card colour and shows the
// press by its opacity of 0.86 alone.
TEST(SheetButtonLook, PrimaryIsInkOnGoldAndEveryButtonDimsWhilePressed) {
  EXPECT_EQ(sheetButtonLook(true, false), (ZYLSheetButtonLook{ZYLDesign::ink, ZYLDesign::gold, 1}));
  EXPECT_EQ(sheetButtonLook(true, true), (ZYLSheetButtonLook{ZYLDesign::ink, ZYLDesign::pressed, 0.86}));
  EXPECT_EQ(sheetButtonLook(false, false), (ZYLSheetButtonLook{ZYLDesign::white, ZYLDesign::card, 1}));
  EXPECT_EQ(sheetButtonLook(false, true), (ZYLSheetButtonLook{ZYLDesign::white, ZYLDesign::card, 0.86}));
}

TEST(PairingSheetTexts, ComposedInEitherLanguage) {
  test::ClientLanguage language;
  language.store(platform::Json("english"));
  EXPECT_EQ(pairingTitle("Desk"), "Pair with Desk");
  EXPECT_EQ(pairingInstruction("Desk"), "Desk \u00B7 Enter the four characters shown on the target device.");
  EXPECT_EQ(pairingFieldLabel(), "Enter device code");
  language.store(platform::Json("indonesian"));
  EXPECT_EQ(pairingTitle("Desk"), "Pairing dengan Desk");
  EXPECT_EQ(pairingInstruction("Desk"), "Desk \u00B7 Masukkan empat karakter yang tampil pada perangkat tujuan.");
  EXPECT_EQ(pairingFieldLabel(), "Masukkan kode perangkat");
}

}  // namespace
}  // namespace zyl::ui
