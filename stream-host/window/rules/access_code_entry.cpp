/*
 * Turns typed or pasted text into the cells of an access code and says where the focus goes next.
 * Text for the cells passes through normalizedAccessCode, so a cell holds one allowed character or
 * nothing. Changing the cells never calls the callbacks; the view does that through notifyChange
 * once it has caught up. The receiver's code is resolved separately, by length alone.
 */
#include "stream-host/window/rules/access_code_entry.hpp"

#include <algorithm>
#include <bitset>

#include "platform/text.hpp"

namespace zyl::host {
namespace {

const std::bitset<128>& allowedCharacters() {
  static const std::bitset<128> allowed = [] {
    std::bitset<128> set;
    for (const char c : kAccessCodeAlphabet) set.set(static_cast<unsigned char>(c));
    return set;
  }();
  return allowed;
}

}  // namespace

std::optional<std::string> resolvedReceiverAccessCode(std::string_view text) {
  std::string code = platform::toUpper(platform::trimWhitespace(text));
  // Counts user-visible characters, not bytes, and does not consult the alphabet: " ab1o " gives
  // "AB1O", although 1 and O could not be typed into the cells.
  if (platform::graphemeCount(code) != kAccessCodeLength) return std::nullopt;
  return code;
}

bool isAccessCodeCharacter(char character) {
  const auto byte = static_cast<unsigned char>(character);
  // The range test comes first because bitset::test throws for a position of 128 or more.
  return byte < 128 && allowedCharacters().test(byte);
}

std::string normalizedAccessCode(std::string_view text) {
  // Every allowed character is ASCII, so the bytes of longer UTF-8
  // sequences never pass the filter.
  std::string code;
  for (const char c : platform::toUpper(text)) {
    if (code.size() == kAccessCodeLength) break;
    if (isAccessCodeCharacter(c)) code.push_back(c);
  }
  return code;
}

std::string AccessCodeEntry::code() const {
  std::string joined;
  for (const auto& cell : cells_) joined += cell;
  return joined;
}

void AccessCodeEntry::setCode(std::string_view text) {
  const auto code = normalizedAccessCode(text);
  for (std::size_t i = 0; i < kAccessCodeLength; ++i) cells_[i] = i < code.size() ? code.substr(i, 1) : "";
}

std::optional<std::size_t> AccessCodeEntry::edit(std::size_t index, std::string_view text) {
  if (index >= kAccessCodeLength) return std::nullopt;
  const auto code = normalizedAccessCode(text);
  const auto n = code.size();
  if (n == 0) {
    cells_[index].clear();
    return std::nullopt;
  }
  if (n == 1) {
    cells_[index] = code;
    if (index + 1 < kAccessCodeLength) return index + 1;
    return std::nullopt;
  }
  // A whole code lands in all cells wherever it was pasted; a shorter one
  // fills onwards from its cell and clears the cells behind it.
  const std::size_t start = n == kAccessCodeLength ? 0 : index;
  // Pasting "AB" into cell 1 sets cells 1 and 2, empties cell 3, leaves cell 0 alone and returns
  // min(3, 1 + 2) = 3. A full code always returns 3, the last cell.
  for (std::size_t cell = start; cell < kAccessCodeLength; ++cell) {
    const auto offset = cell - start;
    cells_[cell] = offset < n ? code.substr(offset, 1) : "";
  }
  return std::min(kAccessCodeLength - 1, start + n);
}

std::optional<std::size_t> AccessCodeEntry::stepBack(std::size_t index) {
  if (index == 0 || index >= kAccessCodeLength) return std::nullopt;
  cells_[index - 1].clear();
  return index - 1;
}

bool AccessCodeEntry::submit(bool composing) const {
  if (!onSubmit || composing) return false;
  onSubmit();
  return true;
}

void AccessCodeEntry::notifyChange() const {
  if (onChange) onChange(code());
  if (action) action();
}

}  // namespace zyl::host
