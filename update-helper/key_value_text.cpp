/*
 * Splits text into a sorted map of keys and values and joins such a map back into text. Reading
 * stops at the first broken rule with a Failure, so a caller gets the whole map or none of it.
 */
#include "update-helper/key_value_text.hpp"

#include "update-helper/failure.hpp"

namespace zyl::updates {
namespace {

bool controlByte(char byte) {
  // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative and
  // count as below 0x20.
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7F;
}

}  // namespace

Fields fields(std::string_view text) {
  if (text.size() > kKeyValueLimit) throw Failure("metadata_size");
  Fields map;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const auto tab = line.find('\t');
    // An empty key is refused, an empty value is not: "status" without a tab fails, while "error"
    // and a tab give an empty string.
    if (tab == std::string_view::npos || tab == 0) throw Failure("metadata_format");
    const auto value = line.substr(tab + 1);
    for (const char byte : value)
      if (byte == '\t' || controlByte(byte)) throw Failure("metadata_format");
    if (!map.emplace(std::string(line.substr(0, tab)), std::string(value)).second)
      throw Failure("metadata_duplicate");
  }
  return map;
}

std::string encode(const Fields& map) {
  std::string text;
  for (const auto& [key, value] : map) {
    text += key;
    text += '\t';
    text += value;
    text += '\n';
  }
  return text;
}

}  // namespace zyl::updates
