/*
 * Reads a helper file through the size-bounded reader and splits it line by line into a map,
 * returning an empty map at the first fault.
 */
#include "stream-player/update/helper_fields.hpp"

#include "platform/text.hpp"
#include "stream-player/update/private_files.hpp"

namespace zyl::player {

HelperFields readHelperFields(const std::filesystem::path& file) {
  const SmallFile read = readSmallFile(file, kMaximumHelperFile);
  if (read.outcome != SmallFile::Outcome::read) return {};
  return parseHelperFields(read.bytes);
}

HelperFields parseHelperFields(std::string_view text) {
  if (text.size() > kMaximumHelperFile || !platform::isUTF8(text)) return {};
  HelperFields fields;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A last line without a newline counts too: with end at npos, substr takes the rest.
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) return {};
    // emplace refuses a repeated key, which rejects the file.
    if (!fields.emplace(line.substr(0, tab), line.substr(tab + 1)).second) return {};
  }
  return fields;
}

}  // namespace zyl::player
