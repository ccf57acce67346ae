/*
 * Decides what the pairing sheet keeps and shows, without touching a widget. The filter turns
 * typed text into a code of at most four ASCII characters, and the look function relies on that
 * form, giving each byte its own box. The remaining functions supply the fonts, button colours and
 * texts that go with that look.
 */
#include "stream-ui/sheets/rules/pairing_code.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "platform/text.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

std::string pairingCodeFilter(std::string_view text) {
  // Upper-casing comes before the split because it can change the number of characters: a sharp s
  // becomes "SS" and fills two boxes.
  const icu::UnicodeString upper = icu::UnicodeString::fromUTF8(platform::toUpper(text));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::string code;
  // Without an iterator the code stays empty, so Connect cannot be enabled.
  if (U_FAILURE(status)) return code;
  clusters->setText(upper);
  // A cluster of one UTF-16 unit in the alphabet is that character alone:
  // "E" with a combining accent after it is one cluster of two units.
  for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
       start = end, end = clusters->next()) {
    if (end - start != 1) continue;
    const char16_t unit = upper.charAt(start);
    // The range test comes first because the cast keeps only the low byte: U+0141 would otherwise
    // pass as "A".
    if (unit >= 0x80 || kPairingAlphabet.find(static_cast<char>(unit)) == std::string_view::npos) continue;
    code.push_back(static_cast<char>(unit));
    // For "ab-2o3cd" the hyphen and the O are dropped and the loop stops here with "AB23", before
    // it reaches C.
    if (code.size() == kPairingCodeLength) break;
  }
  return code;
}

ZYLPairingSheetLook pairingSheetLook(std::string_view code, bool focused, bool busy,
                                     const std::optional<std::string>& errorMessage) {
  ZYLPairingSheetLook look;
  for (std::size_t index = 0; index < kPairingCodeLength && index < code.size(); ++index) {
    look.boxTexts[index] = std::string(1, code[index]);
  }
  // The code's length is the index of the next empty box: after "AB" it is 2, the third box. A
  // full code outlines none.
  if (focused && code.size() < kPairingCodeLength) look.outlinedBox = code.size();
  for (std::size_t index = 0; index < kPairingCodeLength; ++index) {
    // An empty optional equals no index, so without focus every box gets the plain border.
    look.outlines[index] = look.outlinedBox == index ? ZYLCodeBoxOutline{ZYLDesign::gold, 2}
                                                     : ZYLCodeBoxOutline{ZYLDesign::border, 1};
  }
  look.connectEnabled = code.size() == kPairingCodeLength && !busy;
  look.spinner = busy;
  look.fieldEditable = !busy;
  look.areaTappable = !busy;
  look.errorLine = errorMessage;
  return look;
}

ZYLSheetButtonLook sheetButtonLook(bool primary, bool pressed) {
  const double opacity = pressed ? 0.86 : 1;
  if (primary) return {ZYLDesign::ink, pressed ? ZYLDesign::pressed : ZYLDesign::gold, opacity};
  return {ZYLDesign::white, ZYLDesign::card, opacity};
}

ZYLFontSpec pairingTitleFont(ZYLTextSize textSize) { return ZYLDesign::font(22, ZYLFontWeight::bold, textSize); }
ZYLFontSpec pairingInstructionFont(ZYLTextSize textSize) {
  return ZYLDesign::font(14, ZYLFontWeight::regular, textSize);
}
ZYLFontSpec pairingBoxFont(ZYLTextSize textSize) { return ZYLDesign::font(26, ZYLFontWeight::bold, textSize); }
ZYLFontSpec pairingErrorFont(ZYLTextSize textSize) { return ZYLDesign::font(12, ZYLFontWeight::medium, textSize); }
ZYLFontSpec sheetButtonFont(ZYLTextSize textSize) { return ZYLDesign::font(15, ZYLFontWeight::bold, textSize); }

std::string pairingTitle(std::string_view deviceName) {
  // Both prefixes end in a space, so the name follows directly.
  return ZYLCopy::text("Pair with ", "Pairing dengan ") + std::string(deviceName);
}

std::string pairingInstruction(std::string_view deviceName) {
  // Composed directly: there is no localisation table to look the line up in.
  const std::string_view instruction = ZYLCopy::indonesian()
                                           ? "Masukkan empat karakter yang tampil pada perangkat tujuan."
                                           : "Enter the four characters shown on the target device.";
  return std::string(deviceName) + " \u00B7 " + std::string(instruction);
}

std::string pairingFieldLabel() { return ZYLCopy::text("Enter device code", "Masukkan kode perangkat"); }

}  // namespace zyl::ui
