#pragma once
// The helper's one text format: lines of a key, a tab and a value, at most
// 16384 bytes, no key twice. The release feed, feed.tsv, ready.tsv and
// state.tsv all use it.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace zyl::updates {

inline constexpr std::size_t kKeyValueLimit = 16384;

// Keys in byte order.
using Fields = std::map<std::string, std::string>;

// Reads the text: LF-separated lines, a CR before the LF (or at the very
// end) dropped, empty lines skipped, the first tab splitting key from
// value. Fails with "metadata_size", "metadata_format" or
// "metadata_duplicate".
Fields fields(std::string_view text);

// Key, tab, value and line feed for every entry in key order. Checks
// nothing; never fails.
std::string encode(const Fields& map);

}  // namespace zyl::updates
