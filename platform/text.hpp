#pragma once
// Unicode text operations over ICU. All text is UTF-8; invalid sequences are
// treated as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace zyl::platform {

// Removes Unicode white space and line breaks at both ends.
std::string trimWhitespace(std::string_view text);
// Full case mapping ("ß" upper-cases to "SS"), locale-independent.
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);
// Number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters, never cutting one apart.
std::string graphemePrefix(std::string_view text, std::size_t count);
// Locale-aware comparison ignoring case: negative, zero or positive.
int compareCaseInsensitive(std::string_view a, std::string_view b);
// True when any code point is a control (Cc) or format (Cf) character.
bool hasControlCharacters(std::string_view text);
// The text without its control (Cc) and format (Cf) code points.
std::string removeControlCharacters(std::string_view text);
// Well-formed UTF-8: no stray or missing continuation bytes, overlong forms,
// surrogates or code points past U+10FFFF. The empty text is well formed.
bool isUTF8(std::string_view text);
// The text through an ICU transform ID such as "NFD; [:Nonspacing Mark:]
// Remove; NFC". Throws std::invalid_argument for an ID ICU does not know.
std::string transliterate(std::string_view text, std::string_view rules);

}  // namespace zyl::platform
