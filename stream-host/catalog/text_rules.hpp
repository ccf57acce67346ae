#pragma once
// The grammar of catalog texts, shared by the formatter and by the build
// step that checks every row before the catalog is compiled in.
//
// A conversion is "%%" or "%" [flags "-+0 "] [width] ["." precision] and one
// of "@" (text), "d" "i" (integer), "u" (unsigned), "f" (fixed decimals).
// A named placeholder is a word of letters, digits or underscores in braces.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::host {

struct PrintfConversion {
  std::size_t length = 0;  // bytes from the '%' through the conversion letter
  bool leftAlign = false;
  bool forceSign = false;
  bool zeroPad = false;
  bool spaceSign = false;
  std::optional<int> width;      // at most kMaxConversionWidth
  std::optional<int> precision;  // at most kMaxConversionPrecision
  char type = '%';               // '@', 'd', 'i', 'u', 'f' or '%'
};

// Larger widths and precisions are read as these: no text needs more.
inline constexpr int kMaxConversionWidth = 1024;
inline constexpr int kMaxConversionPrecision = 64;

// The conversion that starts at text[at] (a '%'), or nothing when the text
// there is not one.
std::optional<PrintfConversion> readConversion(std::string_view text, std::size_t at);
// Every conversion as written ("%.1f", "%@", "%%"), in order.
std::vector<std::string> conversionsOf(std::string_view text);
// Every named placeholder ("{name}"), sorted.
std::vector<std::string> placeholdersOf(std::string_view text);
// The number of code points, or nothing when the text is not valid UTF-8.
std::optional<std::size_t> codePointCount(std::string_view text);

struct CatalogRowText {
  std::string key;
  std::string id;
  std::string en;
};

// What is wrong with the rows, one sentence per fault naming the key; empty
// when they may be compiled in.
std::vector<std::string> catalogProblems(const std::vector<CatalogRowText>& rows);

}  // namespace zyl::host
