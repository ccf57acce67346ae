/*
 * Implements the text operations by converting UTF-8 to ICU's UTF-16 strings, working there and
 * converting back. Positions inside the functions are thus UTF-16 units, and loops step by whole
 * code points so that a surrogate pair is not split. isUTF8 is the exception: it looks at the raw
 * bytes, because the conversion would replace malformed input with U+FFFD and hide it.
 */
#include "platform/text.hpp"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace zyl::platform {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The White_Space property takes in U+00A0 and U+3000 but not U+200B.
bool isWhitespaceOrNewline(UChar32 c) {
  return u_isUWhiteSpace(c) || c == 0x85 || (c >= 0x09 && c <= 0x0D);
}

// The iterator keeps a reference to the text, so the caller's string must outlive it and stay
// unchanged. It starts at position 0.
std::unique_ptr<icu::BreakIterator> graphemes(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) throw std::runtime_error("grapheme iterator unavailable");
  iterator->setText(text);
  return iterator;
}

}  // namespace

// For U+3000, "AB" and a line feed, start moves to 1 and end from 4 to 3, which leaves two units.
// If everything is white space, start meets end and the result is empty.
std::string trimWhitespace(std::string_view text) {
  const icu::UnicodeString unicode = fromUtf8(text);
  int32_t start = 0;
  int32_t end = unicode.length();
  while (start < end && isWhitespaceOrNewline(unicode.char32At(start))) start = unicode.moveIndex32(start, 1);
  while (end > start) {
    const int32_t previous = unicode.moveIndex32(end, -1);
    if (!isWhitespaceOrNewline(unicode.char32At(previous))) break;
    end = previous;
  }
  return toUtf8(icu::UnicodeString(unicode, start, end - start));
}

// The root locale keeps the mapping the same whatever the user's language: "i" becomes "I" under a
// Turkish locale too.
std::string toUpper(std::string_view text) { return toUtf8(fromUtf8(text).toUpper(icu::Locale::getRoot())); }

std::string toLower(std::string_view text) { return toUtf8(fromUtf8(text).toLower(icu::Locale::getRoot())); }

std::size_t graphemeCount(std::string_view text) {
  const icu::UnicodeString unicode = fromUtf8(text);
  auto iterator = graphemes(unicode);
  std::size_t count = 0;
  // Each next() returns the end of one cluster, so the calls before DONE are the count; empty text
  // gives DONE at once.
  for (int32_t position = iterator->next(); position != icu::BreakIterator::DONE; position = iterator->next()) ++count;
  return count;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
  const icu::UnicodeString unicode = fromUtf8(text);
  auto iterator = graphemes(unicode);
  int32_t end = 0;
  // With "ab" and a count of 5, end goes to 1 and then 2, DONE stops the loop, and the whole text
  // is returned.
  for (std::size_t taken = 0; taken < count; ++taken) {
    const int32_t next = iterator->next();
    if (next == icu::BreakIterator::DONE) break;
    end = next;
  }
  return toUtf8(icu::UnicodeString(unicode, 0, end));
}

int compareCaseInsensitive(std::string_view a, std::string_view b) {
  // One collator for the process; ICU collators are not thread-safe for
  // configuration but compare() on a const instance is.
  static const std::unique_ptr<icu::Collator> collator = [] {
    // Runs once, on the first comparison, so a later change of the default locale has no effect.
    // If it throws, the next call tries again.
    UErrorCode status = U_ZERO_ERROR;
    // The C/POSIX locale collates by code point, upper case first: use the
    // root order there instead.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getName()) == "en_US_POSIX" || std::string_view(locale.getLanguage()).empty())
      locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) throw std::runtime_error("collator unavailable");
    // Secondary strength still tells accents apart but ignores case: "ABC" equals "abc", while "a"
    // and "á" differ.
    made->setStrength(icu::Collator::SECONDARY);
    return made;
  }();
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = collator->compare(fromUtf8(a), fromUtf8(b), status);
  if (U_FAILURE(status)) return a.compare(b);
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

bool hasControlCharacters(std::string_view text) {
  const icu::UnicodeString unicode = fromUtf8(text);
  for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
    // Tabs and line breaks are control characters, so text of several lines gives true.
    const int8_t type = u_charType(unicode.char32At(i));
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return true;
  }
  return false;
}

std::string removeControlCharacters(std::string_view text) {
  const icu::UnicodeString unicode = fromUtf8(text);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
    const UChar32 c = unicode.char32At(i);
    const int8_t type = u_charType(c);
    // The zero-width joiner U+200D is a format character, so emoji joined by it come apart into
    // separate ones.
    if (type != U_CONTROL_CHAR && type != U_FORMAT_CHAR) kept.append(c);
  }
  return toUtf8(kept);
}

bool isUTF8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    // Bounds for the second byte only; some lead bytes narrow them. After 0xE0 it must be at least
    // 0xA0, so E0 80 AF, an overlong "/", fails. After 0xED it must be at most 0x9F, which shuts
    // out the surrogates.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Since i is below the size, the subtraction cannot wrap. A lone 0xC3 leaves 1 byte where 2
    // are needed.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

std::string transliterate(std::string_view text, std::string_view rules) {
  UErrorCode status = U_ZERO_ERROR;
  // The text is taken as a transform ID, not as rule syntax, and the transform is built anew on
  // each call.
  const std::unique_ptr<icu::Transliterator> transliterator(
      icu::Transliterator::createInstance(fromUtf8(rules), UTRANS_FORWARD, status));
  if (U_FAILURE(status) || !transliterator) throw std::invalid_argument("transliteration rules refused");
  icu::UnicodeString unicode = fromUtf8(text);
  transliterator->transliterate(unicode);
  return toUtf8(unicode);
}

}  // namespace zyl::platform
