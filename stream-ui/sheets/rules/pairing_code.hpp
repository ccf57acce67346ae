#pragma once
// What the pairing sheet keeps of what is typed into it and what it shows
// for that: the code filter, the boxes, the buttons and the field's state.
// Plain functions of their arguments; any thread.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "stream-ui/look/rules/design.hpp"

namespace zyl::ui {

// The capital letters without I and O, and the digits 2 to 9.
inline constexpr std::string_view kPairingAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kPairingCodeLength = 4;

// The field's text as a code: upper-cased (full mapping, root locale), then
// only the user-perceived characters that are exactly one character of the
// alphabet, in order, then the first four. Anything else is dropped.
std::string pairingCodeFilter(std::string_view text);

struct ZYLCodeBoxOutline {
  ZYLColor color;
  double width = 0;
  friend bool operator==(const ZYLCodeBoxOutline&, const ZYLCodeBoxOutline&) = default;
};

struct ZYLPairingSheetLook {
  std::array<std::string, kPairingCodeLength> boxTexts;  // empty past the code's end
  // The box the next character fills, while the field has focus.
  std::optional<std::size_t> outlinedBox;
  std::array<ZYLCodeBoxOutline, kPairingCodeLength> outlines;
  bool connectEnabled = false;  // four characters and not busy
  bool spinner = false;         // in the Connect button while busy
  bool fieldEditable = true;
  bool areaTappable = true;
  std::optional<std::string> errorLine;
};

// `code` as pairingCodeFilter leaves it.
ZYLPairingSheetLook pairingSheetLook(std::string_view code, bool focused, bool busy,
                                     const std::optional<std::string>& errorMessage);

struct ZYLSheetButtonLook {
  ZYLColor text;
  ZYLColor fill;
  double opacity = 1;
  friend bool operator==(const ZYLSheetButtonLook&, const ZYLSheetButtonLook&) = default;
};

struct ZYLSheetMeasures {
  static constexpr double spacing = 16;
  static constexpr double inset = 24;
  static constexpr double maximumWidth = 440;
  static constexpr double codeAreaHeight = 62;
  static constexpr double boxSpacing = 12;
  static constexpr double boxMinimumHeight = 58;
  static constexpr double boxRadius = 10;
  static constexpr double buttonSpacing = 12;
  static constexpr double buttonMinimumHeight = 46;
  static constexpr double buttonRadius = 12;
  static constexpr double errorOpacity = 0.9;
};

// The sheet's own button: ink on gold (the pressed fill while held) for the
// main action, white on the card colour otherwise; 0.86 while pressed. It
// has no disabled look.
ZYLSheetButtonLook sheetButtonLook(bool primary, bool pressed);

// Fonts of the sheet at the environment's text size.
ZYLFontSpec pairingTitleFont(ZYLTextSize textSize = kDefaultTextSize);
ZYLFontSpec pairingInstructionFont(ZYLTextSize textSize = kDefaultTextSize);
ZYLFontSpec pairingBoxFont(ZYLTextSize textSize = kDefaultTextSize);
ZYLFontSpec pairingErrorFont(ZYLTextSize textSize = kDefaultTextSize);
ZYLFontSpec sheetButtonFont(ZYLTextSize textSize = kDefaultTextSize);

// The sheet's texts in the interface language.
std::string pairingTitle(std::string_view deviceName);
std::string pairingInstruction(std::string_view deviceName);
std::string pairingFieldLabel();
inline constexpr std::string_view kPairingPlaceholder = "AB23";

}  // namespace zyl::ui
