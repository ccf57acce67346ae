#pragma once
// The update helper's key and value files ("state.tsv", "feed.tsv"): at
// most 16,384 bytes of UTF-8, one key TAB value per line. Anything else
// reads as empty: the whole file, never a part of it. Blocking; any thread.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace zyl::player {

using HelperFields = std::map<std::string, std::string>;

inline constexpr std::size_t kMaximumHelperFile = 16'384;

// Empty for a file that is missing, unreadable, too long, not UTF-8, has a
// line without exactly one TAB, or repeats a key.
HelperFields readHelperFields(const std::filesystem::path& file);
HelperFields parseHelperFields(std::string_view text);

}  // namespace zyl::player
