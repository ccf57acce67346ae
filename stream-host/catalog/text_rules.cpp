/*
 * Defines what counts as a conversion, a placeholder and an acceptable catalog row. readConversion
 * is the common parser: the formatter calls it while writing text, and conversionsOf calls it to
 * list a text's conversions, so checks and output agree on the grammar. catalogProblems applies
 * the key and text rules to a row first and compares its two languages once both texts have
 * passed. The functions keep no state between calls.
 */
#include "stream-host/catalog/text_rules.hpp"

#include <algorithm>
#include <set>

namespace zyl::host {
namespace {

// The messages in keyProblem and textProblem repeat these limits as written text, so both places
// must change together.
constexpr std::size_t kMinKeyLength = 4;
constexpr std::size_t kMaxKeyLength = 163;
constexpr std::size_t kMaxTextCodePoints = 503;
// The only keys that carry capitals.
constexpr std::string_view kMixedCaseKeys[] = {"video_help_ShowCursor_title", "video_help_ShowCursor_body"};

// Plain ASCII comparisons keep these tests independent of the locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordCharacter(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Reads a run of digits, saturating at `limit`.
int readNumber(std::string_view text, std::size_t& at, int limit) {
  int value = 0;
  while (at < text.size() && isDigit(text[at])) {
    // Clamping at each digit keeps the product far from int overflow: with limit 64, 999 runs 9,
    // 64, 64. The remaining digits are still consumed, so parsing resumes behind them.
    value = std::min(limit, value * 10 + (text[at] - '0'));
    ++at;
  }
  return value;
}

std::optional<std::string> keyProblem(const std::string& key) {
  if (key.size() < kMinKeyLength || key.size() > kMaxKeyLength) return "key length outside 4 to 163";
  // Listed keys are excused from the ban on capitals but from nothing else.
  const bool mixedCase = std::find(std::begin(kMixedCaseKeys), std::end(kMixedCaseKeys), key) != std::end(kMixedCaseKeys);
  for (char c : key) {
    const bool lower = isDigit(c) || (c >= 'a' && c <= 'z') || c == '_';
    if (!lower && !(mixedCase && c >= 'A' && c <= 'Z')) return "key character outside [a-z0-9_]";
  }
  return std::nullopt;
}

std::optional<std::string> textProblem(std::string_view text) {
  // There is no count for invalid UTF-8, so that is tested before the count is read. The message
  // names no language; catalogProblems puts id or en in front.
  const auto count = codePointCount(text);
  if (!count) return "text is not valid UTF-8";
  if (*count == 0) return "empty text";
  if (*count > kMaxTextCodePoints) return "text over 503 code points";
  return std::nullopt;
}

}  // namespace

std::optional<PrintfConversion> readConversion(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '%') return std::nullopt;
  PrintfConversion conversion;
  std::size_t index = at + 1;
  // %% is recognised just when the two signs are adjacent, and type keeps its default '%'. With a
  // width between them, as in %5%, the text is no conversion.
  if (index < text.size() && text[index] == '%') {
    conversion.length = 2;
    return conversion;
  }
  // Flags may come in any order and may repeat. A leading 0 is taken here, so %05d reads as zero
  // padding with width 5, and the width itself never starts with 0.
  for (; index < text.size(); ++index) {
    const char flag = text[index];
    if (flag == '-') conversion.leftAlign = true;
    else if (flag == '+') conversion.forceSign = true;
    else if (flag == '0') conversion.zeroPad = true;
    else if (flag == ' ') conversion.spaceSign = true;
    else break;
  }
  if (index < text.size() && isDigit(text[index])) conversion.width = readNumber(text, index, kMaxConversionWidth);
  if (index < text.size() && text[index] == '.') {
    ++index;
    // A dot without digits gives precision 0, as in C.
    conversion.precision = readNumber(text, index, kMaxConversionPrecision);
  }
  if (index >= text.size()) return std::nullopt;
  const char type = text[index];
  if (type != '@' && type != 'd' && type != 'i' && type != 'u' && type != 'f') return std::nullopt;
  conversion.type = type;
  conversion.length = index + 1 - at;
  return conversion;
}

std::vector<std::string> conversionsOf(std::string_view text) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') continue;
    if (const auto conversion = readConversion(text, at)) {
      found.emplace_back(text.substr(at, conversion->length));
      // Jumps to the conversion's last character, so %%d yields %% and its second sign does not
      // start a %d.
      at += conversion->length - 1;
    }
  }
  return found;
}

std::vector<std::string> placeholdersOf(std::string_view text) {
  std::vector<std::string> found;
  // The search resumes one character after the brace, so {{name} still yields {name}; {} holds no
  // word and is passed over.
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() && isWordCharacter(text[end])) ++end;
    if (end > open + 1 && end < text.size() && text[end] == '}') found.emplace_back(text.substr(open, end + 1 - open));
  }
  // Sorting lets a translation reorder its placeholders. Repeats are kept, so {name} {name}
  // differs from {name} {count}.
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<std::size_t> codePointCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    char32_t value;
    // C0 and C1 could begin nothing but overlong forms, and F5 upward would exceed 10FFFF, so
    // neither range is accepted as a lead byte.
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t next = 1; next < length; ++next) {
      const auto byte = static_cast<unsigned char>(text[at + next]);
      if ((byte & 0xC0) != 0x80) return std::nullopt;
      // A continuation byte adds six bits: C3 A9 starts at 3 and becomes E9.
      value = (value << 6) | (byte & 0x3F);
    }
    // Overlong two-byte forms are already ruled out by the lead byte. ED A0 80 decodes to D800, a
    // surrogate, and is refused here.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    at += length;
  }
  return count;
}

std::vector<std::string> catalogProblems(const std::vector<CatalogRowText>& rows) {
  std::vector<std::string> problems;
  // Views into the keys of rows, which must stay alive and unchanged for the whole call.
  std::set<std::string_view> seen;
  for (const auto& row : rows) {
    const auto report = [&](std::string_view what) { problems.push_back(row.key + ": " + std::string(what)); };
    if (!seen.insert(row.key).second) report("duplicate key");
    if (const auto problem = keyProblem(row.key)) report(*problem);
    const auto idProblem = textProblem(row.id);
    const auto enProblem = textProblem(row.en);
    if (idProblem) report("id " + *idProblem);
    if (enProblem) report("en " + *enProblem);
    // A text that is empty, too long or invalid ends the row here; its conversions and
    // placeholders are not compared.
    if (idProblem || enProblem) continue;
    const auto conversions = conversionsOf(row.id);
    const auto placeholders = placeholdersOf(row.id);
    // Order matters here, because arguments are matched by position.
    if (conversions != conversionsOf(row.en)) report("conversions differ between id and en");
    if (placeholders != placeholdersOf(row.en)) report("placeholders differ between id and en");
    // Looking at id is enough, since a difference in en has been reported above. %% counts as a
    // conversion, so {name} together with %% is refused while {percent}% passes.
    if (!conversions.empty() && !placeholders.empty()) report("placeholders and conversions in one row");
  }
  return problems;
}

}  // namespace zyl::host
